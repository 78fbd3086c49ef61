// What the page tells assistive technology: a polite notice, or an alert for a failure.
import type { PageContext } from "../state";

/** Says `text` after what is being said now; the same text again is said again. */
export function announce(ctx: PageContext, text: string): void {
  ctx.set({ notice: { text } });
}

/** Says at once that a main-view action failed. */
export function announceFailure(ctx: PageContext, text: string): void {
  ctx.set({ alert: { text } });
}
