// The keys of the file list and the search by typed letters.
import { textOf } from "../format";

export type ListKey =
  | "next"
  | "previous"
  | "first"
  | "last"
  | "pageDown"
  | "pageUp"
  | "open"
  | "trash"
  | "deleteForever";

interface KeyPress {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  preventDefault(): void;
}

/**
 * What a key pressed on a row asks of the list; null for a key the list leaves alone. Outside
 * the trash Delete moves the item there; in the trash only Shift+Delete deletes, for ever.
 */
export function listKey(e: KeyPress, trashMode: boolean): ListKey | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  const key = ((): ListKey | null => {
    switch (e.key) {
      case "ArrowDown":
        return "next";
      case "ArrowUp":
        return "previous";
      case "Home":
        return "first";
      case "End":
        return "last";
      case "PageDown":
        return "pageDown";
      case "PageUp":
        return "pageUp";
      case "Enter":
        return e.shiftKey ? null : "open";
      case "Delete":
        if (trashMode) return e.shiftKey ? "deleteForever" : null;
        return e.shiftKey ? null : "trash";
      default:
        return null;
    }
  })();
  if (key !== null) e.preventDefault();
  return key;
}

/** Letters typed in quick succession, and when the last came. */
export interface TypeAhead {
  text: string;
  at: number;
}

/** Letters further apart than this start a new search. */
export const TYPE_AHEAD_PAUSE_MS = 800;

/**
 * The row the typed letters lead to: the next name after the active row (round to the top)
 * that starts with them, ignoring case. The same letter again moves on to the next such name.
 */
export function nextByTypedText(
  items: readonly { name: unknown }[],
  active: number,
  typed: TypeAhead,
  letter: string,
  now: number,
): number | null {
  const fresh = now - typed.at > TYPE_AHEAD_PAUSE_MS;
  typed.text = fresh ? letter : typed.text + letter;
  typed.at = now;
  let text = typed.text.toLocaleLowerCase("it");
  // One letter typed again and again runs through the names that start with it.
  const repeated = text.length > 1 && [...text].every((c) => c === text[0]);
  if (repeated) text = text[0];
  const from = text.length > 1 && !repeated ? active : active + 1;
  for (let step = 0; step < items.length; step++) {
    const index = (from + step) % items.length;
    if (textOf(items[index].name).toLocaleLowerCase("it").startsWith(text)) return index;
  }
  return null;
}

/** F5 and Ctrl+R refresh the listing, as in desktop file managers. */
export function isRefreshKey(e: Pick<KeyPress, "key" | "altKey" | "ctrlKey" | "metaKey">): boolean {
  if (e.altKey || e.metaKey) return false;
  if (e.key === "F5") return true;
  return e.ctrlKey && (e.key === "r" || e.key === "R");
}
