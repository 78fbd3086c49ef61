// "Sincronizza ora" of the tray: the host emits "sync-now" to the page, which lists again.
import type { PageContext } from "../state";
import { loadListing } from "./listing";

/** The window event that the host's "sync-now" arrives as. */
export const SYNC_NOW_EVENT = "orvella:sync-now";

/**
 * While the main view is shown and no sync runs, runs one listing of the current mode with the
 * title bar's indicator on, and turns the indicator off when that listing ends, ok or not.
 */
export async function syncNow(ctx: PageContext): Promise<void> {
  const { view, syncing } = ctx.get();
  if (view !== "main" || syncing) return;
  ctx.set({ syncing: true });
  try {
    await loadListing(ctx);
  } finally {
    ctx.set({ syncing: false });
  }
}

/** Answers every "sync-now" that reaches `target`; returns what stops listening. */
export function listenForSyncNow(
  ctx: PageContext,
  target: Pick<EventTarget, "addEventListener" | "removeEventListener"> = window,
): () => void {
  const onSync = () => void syncNow(ctx);
  target.addEventListener(SYNC_NOW_EVENT, onSync);
  return () => target.removeEventListener(SYNC_NOW_EVENT, onSync);
}
