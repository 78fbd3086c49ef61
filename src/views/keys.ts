// The keys of the main view: one table of every key it answers, where and with what, and the
// search by typed letters.
import { textOf } from "../format";

/** What a key asks for. */
export type KeyAction =
  | "next"
  | "previous"
  | "first"
  | "last"
  | "pageDown"
  | "pageUp"
  | "open"
  | "trash"
  | "deleteForever"
  /** A letter: the next name that starts with the letters typed. */
  | "typeAhead"
  /** The folder above the open one. */
  | "parent"
  /** The listing again. */
  | "refresh";

/**
 * Where a key is answered: on the list's row (not on its buttons), anywhere in the file area,
 * or anywhere in the main view.
 */
export type KeyPlace = "row" | "fileArea" | "mainView";

/** A modifier that must be held, must not be, or may be either. */
type Held = boolean | "either";

interface Binding {
  /** The key names, or any one character but a space. */
  keys: readonly string[] | "letter";
  place: KeyPlace;
  action: KeyAction;
  /** Either, unless given. */
  shift?: Held;
  /** Not held, unless given. */
  ctrl?: Held;
  /** Not held, unless given. */
  alt?: Held;
  /** Only in the trash, or only outside it; anywhere unless given. */
  trash?: boolean;
}

/**
 * Every key of the main view. Meta is never held. Outside the trash Delete moves the item there;
 * in the trash only Shift+Delete deletes, for ever. F5 and Ctrl+R refresh, as in desktop file
 * managers.
 */
export const KEYS: readonly Binding[] = [
  { keys: ["ArrowDown"], place: "row", action: "next" },
  { keys: ["ArrowUp"], place: "row", action: "previous" },
  { keys: ["Home"], place: "row", action: "first" },
  { keys: ["End"], place: "row", action: "last" },
  { keys: ["PageDown"], place: "row", action: "pageDown" },
  { keys: ["PageUp"], place: "row", action: "pageUp" },
  { keys: ["Enter"], shift: false, place: "row", action: "open" },
  { keys: ["Delete"], shift: false, trash: false, place: "row", action: "trash" },
  { keys: ["Delete"], shift: true, trash: true, place: "row", action: "deleteForever" },
  { keys: "letter", place: "row", action: "typeAhead" },
  { keys: ["ArrowUp"], alt: true, place: "fileArea", action: "parent" },
  { keys: ["F5"], ctrl: "either", place: "mainView", action: "refresh" },
  { keys: ["r", "R"], ctrl: true, place: "mainView", action: "refresh" },
];

export interface KeyPress {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

const held = (rule: Held, down: boolean) => rule === "either" || rule === down;

function matches(binding: Binding, e: KeyPress, trashMode: boolean): boolean {
  const key =
    binding.keys === "letter" ? e.key.length === 1 && e.key !== " " : binding.keys.includes(e.key);
  return (
    key &&
    !e.metaKey &&
    held(binding.shift ?? "either", e.shiftKey) &&
    held(binding.ctrl ?? false, e.ctrlKey) &&
    held(binding.alt ?? false, e.altKey) &&
    (binding.trash === undefined || binding.trash === trashMode)
  );
}

/** What a key pressed at `place` asks for; null for a key left to the browser. */
export function keyAction(e: KeyPress, place: KeyPlace, trashMode: boolean): KeyAction | null {
  return KEYS.find((b) => b.place === place && matches(b, e, trashMode))?.action ?? null;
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
