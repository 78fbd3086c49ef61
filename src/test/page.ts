// A page context over the real record and patch rules, with web storage kept in a map.
import { createPageContext } from "../context";
import { initialState, type PageContext, type PageState } from "../state";

export interface TestPage {
  ctx: PageContext;
  storage: Map<string, string>;
  /** How many records were handed on for drawing. */
  published: () => number;
}

export function makePage(
  overrides: Partial<PageState> = {},
  stored: Record<string, string> = {},
): TestPage {
  const storage = new Map(Object.entries(stored));
  const webStorage = {
    getItem: (key: string) => storage.get(key) ?? null,
    setItem: (key: string, value: string) => void storage.set(key, value),
    removeItem: (key: string) => void storage.delete(key),
  };
  let published = 0;
  const ctx = createPageContext(
    { ...initialState(webStorage), ...overrides },
    () => void published++,
    { storage: webStorage, openWindow: () => {}, platform: () => "Linux x86_64" },
  );
  return { ctx, storage, published: () => published };
}

/** A promise with its resolver, to hold a reply back until the test lets it go. */
export function gate(): { promise: Promise<void>; open: () => void } {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
}
