// The page record held in React state, and the PageContext that operations work through.
import { useState } from "react";
import { initialState, type PageContext, type PageState } from "./state";

type Environment = Omit<PageContext, "get" | "set">;

/** Applies a patch to a record; returns the same record when no field takes a new value. */
function applyPatch(state: PageState, patch: Partial<PageState>): PageState {
  for (const key of Object.keys(patch) as (keyof PageState)[]) {
    if (!Object.is(state[key], patch[key])) return { ...state, ...patch };
  }
  return state;
}

/**
 * Creates a context whose `get` sees every earlier `set` at once, through a mirror of the record
 * kept outside React. `publish` hands each new record to React, which batches the records of one
 * handler, or of one stretch between two awaits, into a single redraw.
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

/** The browser's facilities for a context: web storage, new windows and the platform name. */
export function browserEnvironment(): Environment {
  return {
    storage: window.localStorage,
    // The page keeps no hold on the new window.
    openWindow: (url) => {
      window.open(url, "_blank", "noopener");
    },
    platform: () => navigator.platform,
  };
}

/** Holds the page record for one component; the context is created once and stays the same. */
export function usePageContext(): [PageState, PageContext] {
  const [initial] = useState(() => initialState(window.localStorage));
  const [state, setState] = useState(initial);
  const [ctx] = useState(() => createPageContext(initial, setState, browserEnvironment()));
  return [state, ctx];
}
