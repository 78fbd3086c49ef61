import { describe, expect, it } from "vitest";
import {
  keyAction,
  KEYS,
  nextByTypedText,
  type KeyAction,
  type KeyPlace,
  type TypeAhead,
} from "./keys";

const press = (key: string, mods: { shift?: boolean; alt?: boolean; ctrl?: boolean } = {}) => ({
  key,
  shiftKey: mods.shift ?? false,
  altKey: mods.alt ?? false,
  ctrlKey: mods.ctrl ?? false,
  metaKey: false,
});

describe("the key table", () => {
  it.each<[string, ReturnType<typeof press>, KeyPlace, boolean, KeyAction | null]>([
    ["Down on a row", press("ArrowDown"), "row", false, "next"],
    ["Shift+End on a row", press("End", { shift: true }), "row", false, "last"],
    ["Delete outside the trash", press("Delete"), "row", false, "trash"],
    ["Shift+Delete outside the trash", press("Delete", { shift: true }), "row", false, null],
    ["Delete in the trash", press("Delete"), "row", true, null],
    ["Shift+Delete in the trash", press("Delete", { shift: true }), "row", true, "deleteForever"],
    ["Enter", press("Enter"), "row", false, "open"],
    ["Enter in the trash", press("Enter"), "row", true, "open"],
    ["Shift+Enter", press("Enter", { shift: true }), "row", false, null],
    ["Ctrl+End, the browser's", press("End", { ctrl: true }), "row", false, null],
    ["a letter", press("a"), "row", false, "typeAhead"],
    ["a capital", press("A", { shift: true }), "row", false, "typeAhead"],
    ["a space", press(" "), "row", false, null],
    ["Ctrl+A, the browser's", press("a", { ctrl: true }), "row", false, null],
    ["Alt+Up on a row, the file area's", press("ArrowUp", { alt: true }), "row", false, null],
    ["Alt+Up in the file area", press("ArrowUp", { alt: true }), "fileArea", false, "parent"],
    ["Ctrl+Alt+Up", press("ArrowUp", { alt: true, ctrl: true }), "fileArea", false, null],
    ["Up in the file area, a row's", press("ArrowUp"), "fileArea", false, null],
    ["F5", press("F5"), "mainView", false, "refresh"],
    ["Shift+F5", press("F5", { shift: true }), "mainView", false, "refresh"],
    ["Ctrl+F5", press("F5", { ctrl: true }), "mainView", false, "refresh"],
    ["Ctrl+R", press("r", { ctrl: true }), "mainView", false, "refresh"],
    ["Ctrl+Shift+R", press("R", { ctrl: true, shift: true }), "mainView", false, "refresh"],
    ["R alone, a typed letter", press("r"), "mainView", false, null],
    ["Alt+R", press("r", { alt: true }), "mainView", false, null],
    ["Ctrl+Alt+R", press("r", { ctrl: true, alt: true }), "mainView", false, null],
    ["F5 on a row, the main view's", press("F5"), "row", false, null],
  ])("%s", (_, event, place, trashMode, expected) => {
    expect(keyAction(event, place, trashMode)).toBe(expected);
  });

  it("never answers a key with Meta held", () => {
    for (const binding of KEYS) {
      const key = binding.keys === "letter" ? "a" : binding.keys[0];
      const event = {
        key,
        shiftKey: binding.shift === true,
        ctrlKey: binding.ctrl === true,
        altKey: binding.alt === true,
        metaKey: true,
      };
      expect(keyAction(event, binding.place, binding.trash === true)).toBeNull();
      expect(keyAction({ ...event, metaKey: false }, binding.place, binding.trash === true)).toBe(
        binding.action,
      );
    }
  });
});

describe("typing a name's first letters", () => {
  const items = ["Documenti", "Foto", "Progetti", "Benvenuto.txt", "Buste.pdf", "foglio.ods"].map(
    (name) => ({ name }),
  );

  it("moves to the next name with the letter, round to the top, ignoring case", () => {
    const typed: TypeAhead = { text: "", at: 0 };
    const steps = [
      { letter: "f", at: 1000, from: 0, to: 1 },
      { letter: "f", at: 3000, from: 1, to: 5 },
      { letter: "F", at: 5000, from: 5, to: 1 },
      { letter: "z", at: 7000, from: 1, to: null },
    ];
    for (const { letter, at, from, to } of steps) {
      expect(nextByTypedText(items, from, typed, letter, at)).toBe(to);
    }
  });

  it("joins letters typed quickly into one name, and runs through repeats of one letter", () => {
    const typed: TypeAhead = { text: "", at: 0 };
    expect(nextByTypedText(items, 0, typed, "b", 1000)).toBe(3);
    expect(nextByTypedText(items, 3, typed, "u", 1100)).toBe(4);
    const again: TypeAhead = { text: "", at: 0 };
    expect(nextByTypedText(items, 0, again, "b", 1000)).toBe(3);
    expect(nextByTypedText(items, 3, again, "b", 1100)).toBe(4);
  });

  it("reads names that are not text as empty", () => {
    const odd = [{ name: null }, { name: 42 }, { name: "4 stagioni" }];
    expect(nextByTypedText(odd, 0, { text: "", at: 0 }, "4", 1000)).toBe(1);
  });
});
