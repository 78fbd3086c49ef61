// The page's one component: it owns the record, draws the view it names and runs the
// automatic triggers after each redraw.
import { useEffect, useRef } from "react";
import { usePageContext } from "./context";
import { loadListing } from "./operations/listing";
import { validateStoredToken } from "./operations/session";
import { listenForSyncNow } from "./operations/sync";
import { checkForUpdate } from "./operations/update";
import type { PageContext, PageState } from "./state";
import { MainView } from "./views/MainView";
import { SignInView } from "./views/SignInView";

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

export function App() {
  const [state, ctx] = usePageContext();
  // The record the triggers saw last. An effect that runs again without a new record (as under
  // StrictMode) compares the record with itself and starts nothing.
  const seen = useRef<PageState | null>(null);
  useEffect(() => {
    const before = seen.current;
    seen.current = state;
    runTriggers(ctx, before, state);
  }, [ctx, state]);
  // The tray's "Sincronizza ora" arrives as the host's "sync-now".
  useEffect(() => listenForSyncNow(ctx), [ctx]);
  return state.view === "login" ? (
    <SignInView state={state} ctx={ctx} />
  ) : (
    <MainView state={state} ctx={ctx} />
  );
}
