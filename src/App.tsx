// The page's root: opening the page (its store, the automatic triggers and the host's
// "sync-now") and drawing the view the record names.
import {
  browserEnvironment,
  createPageStore,
  PageStoreContext,
  useField,
  type Environment,
  type PageStore,
} from "./context";
import { listenForSyncNow } from "./operations/sync";
import { watchRecord } from "./operations/triggers";
import { initialState } from "./state";
import { MainView } from "./views/MainView";
import { SignInView } from "./views/SignInView";

/** A page that is open: its store, and what closes it. */
export interface OpenPage extends PageStore {
  /** Ends the automatic triggers and the listening for "sync-now". */
  close(): void;
}

/**
 * Opens a page over the record kept in `env`'s storage: the automatic triggers watch every
 * record from the first (whose kept token they probe), and the tray's "Sincronizza ora", which
 * arrives as the host's "sync-now", lists again. The document's page stays open for its life.
 */
export function openPage(env: Environment = browserEnvironment()): OpenPage {
  const store = createPageStore(initialState(env.storage), env);
  const stops = [watchRecord(store), listenForSyncNow(store.ctx)];
  return { ...store, close: () => stops.forEach((stop) => stop()) };
}

/** Draws a page. */
export function Page({ store }: { store: PageStore }) {
  return (
    <PageStoreContext.Provider value={store}>
      <ShownView />
    </PageStoreContext.Provider>
  );
}

function ShownView() {
  return useField("view") === "login" ? <SignInView /> : <MainView />;
}
