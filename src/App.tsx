// The page's root: it owns the record's store, draws the view the record names and runs the
// automatic triggers after each redraw.
import { useEffect, useRef, useState } from "react";
import {
  browserEnvironment,
  browserStorage,
  createPageStore,
  PageStoreContext,
  useField,
  usePageContext,
  useRecord,
  type PageStore,
} from "./context";
import { loadListing } from "./operations/listing";
import { validateStoredToken } from "./operations/session";
import { listenForSyncNow } from "./operations/sync";
import { checkForUpdate } from "./operations/update";
import { initialState, type PageContext, type PageState } from "./state";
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
  const [store] = useState(() =>
    createPageStore(initialState(browserStorage), browserEnvironment()),
  );
  return <Page store={store} />;
}

/** The page over a given store. */
export function Page({ store }: { store: PageStore }) {
  return (
    <PageStoreContext.Provider value={store}>
      <AutomaticTriggers />
      <ShownView />
    </PageStoreContext.Provider>
  );
}

/** Sees every record and draws nothing, so that no view is drawn again for the triggers. */
function AutomaticTriggers() {
  const ctx = usePageContext();
  const state = useRecord();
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
  return null;
}

function ShownView() {
  return useField("view") === "login" ? <SignInView /> : <MainView />;
}
