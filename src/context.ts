// The page record kept in a store outside React, the PageContext that operations work through,
// and the hooks by which each view reads only the fields it draws.
import { createContext, useContext, useSyncExternalStore } from "react";
import type { PageContext, PageState } from "./state";

/** What a page needs of its surroundings: web storage, new windows and the platform name. */
export type Environment = Omit<PageContext, "get" | "set">;

/** Applies a patch to a record; returns the same record when no field takes a new value. */
function applyPatch(state: PageState, patch: Partial<PageState>): PageState {
  for (const key of Object.keys(patch) as (keyof PageState)[]) {
    if (!Object.is(state[key], patch[key])) return { ...state, ...patch };
  }
  return state;
}

/**
 * Creates a context whose `get` sees every earlier `set` at once. `publish` is told of each new
 * record; React batches the records of one handler, or of one stretch between two awaits, into
 * a single redraw.
 */
export function createPageContext(
  initial: PageState,
  publish: (state: PageState) => void,
  env: Environment,
): PageContext {
  let current = initial;
  return {
    ...env,
    get: () => current,
    set(patch) {
      const next = applyPatch(current, patch);
      if (next === current) return;
      current = next;
      publish(next);
    },
  };
}

/** The page's record with the context that changes it and the views' subscription to it. */
export interface PageStore {
  ctx: PageContext;
  subscribe(listener: () => void): () => void;
}

export function createPageStore(initial: PageState, env: Environment): PageStore {
  const listeners = new Set<() => void>();
  const ctx = createPageContext(initial, () => listeners.forEach((listener) => listener()), env);
  return {
    ctx,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/**
 * The page's web storage. Every call reaches `window.localStorage` afresh, so that a storage
 * the web view refuses (even to name) throws inside the operation that uses it, where it is
 * caught, rather than at start.
 */
export const browserStorage: PageContext["storage"] = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
  removeItem: (key) => window.localStorage.removeItem(key),
};

/** The browser's facilities for a context: web storage, new windows and the platform name. */
export function browserEnvironment(): Environment {
  return {
    storage: browserStorage,
    // The page keeps no hold on the new window.
    openWindow: (url) => {
      window.open(url, "_blank", "noopener");
    },
    platform: () => navigator.platform,
  };
}

export const PageStoreContext = createContext<PageStore | null>(null);

function usePageStore(): PageStore {
  const store = useContext(PageStoreContext);
  if (store === null) throw new Error("a view is drawn outside the page's store");
  return store;
}

/** The context the views hand to operations; the same for the page's whole life. */
export function usePageContext(): PageContext {
  return usePageStore().ctx;
}

/** One field of the record; the calling view is drawn again only when that field changes. */
export function useField<K extends keyof PageState>(key: K): PageState[K] {
  const { ctx, subscribe } = usePageStore();
  return useSyncExternalStore(subscribe, () => ctx.get()[key]);
}
