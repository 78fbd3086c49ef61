// The automatic triggers: what the page starts by itself as its record changes. They are one
// subscription of the page's store, which sees every record the store publishes.
import type { PageStore } from "../context";
import type { PageContext, PageState } from "../state";
import { loadListing } from "./listing";
import { validateStoredToken } from "./session";
import { checkForUpdate } from "./update";

/** What is listed: a change of any of them while the main view is shown lists again. */
const LISTING_FIELDS = ["view", "currentFolderId", "searchText", "trashMode", "authToken"] as const;

/**
 * Starts the operations that a change of the record calls for, in order: the probe of a kept
 * token on first display, the update check on entering the main view, and a listing whenever
 * what is to be listed changes while the main view is shown. `before` is null on first display.
 */
export function runTriggers(ctx: PageContext, before: PageState | null, now: PageState): void {
  if (before === null && now.authToken !== "") void validateStoredToken(ctx);
  if (now.view !== "main") return;
  if (before === null || before.view !== now.view) void checkForUpdate(ctx);
  if (before === null || LISTING_FIELDS.some((key) => before[key] !== now[key]))
    void loadListing(ctx);
}

/**
 * Runs the triggers for the store's record as on first display, then for each record it
 * publishes, against the record they saw before. A trigger's own changes of the record are seen
 * in turn, while it runs. Returns what ends the subscription.
 */
export function watchRecord(store: PageStore): () => void {
  let seen: PageState | null = null;
  const see = () => {
    const before = seen;
    const now = store.ctx.get();
    if (now === before) return;
    seen = now;
    runTriggers(store.ctx, before, now);
  };
  see();
  return store.subscribe(see);
}
