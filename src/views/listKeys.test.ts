import { describe, expect, it } from "vitest";
import { isRefreshKey, listKey, nextByTypedText, type TypeAhead } from "./listKeys";

const press = (key: string, mods: { shift?: boolean; alt?: boolean; ctrl?: boolean } = {}) => ({
  key,
  shiftKey: mods.shift ?? false,
  altKey: mods.alt ?? false,
  ctrlKey: mods.ctrl ?? false,
  metaKey: false,
  preventDefault() {},
});

describe("the list's keys", () => {
  it.each<[string, ReturnType<typeof press>, boolean, string | null]>([
    ["Delete outside the trash", press("Delete"), false, "trash"],
    ["Shift+Delete outside the trash", press("Delete", { shift: true }), false, null],
    ["Delete in the trash", press("Delete"), true, null],
    ["Shift+Delete in the trash", press("Delete", { shift: true }), true, "deleteForever"],
    ["Enter", press("Enter"), false, "open"],
    ["Enter in the trash", press("Enter"), true, "open"],
    ["Alt+Up, the file area's", press("ArrowUp", { alt: true }), false, null],
    ["Ctrl+End, the browser's", press("End", { ctrl: true }), false, null],
    ["a letter", press("a"), false, null],
  ])("%s", (_, event, trashMode, expected) => {
    expect(listKey(event, trashMode)).toBe(expected);
  });
});

describe("the refresh keys", () => {
  it.each<[string, ReturnType<typeof press>, boolean]>([
    ["F5", press("F5"), true],
    ["Shift+F5", press("F5", { shift: true }), true],
    ["Ctrl+R", press("r", { ctrl: true }), true],
    ["Ctrl+Shift+R", press("R", { ctrl: true, shift: true }), true],
    ["R alone, a typed letter", press("r"), false],
    ["Alt+R", press("r", { alt: true }), false],
    ["Ctrl+F5", press("F5", { ctrl: true }), true],
    ["Ctrl+Alt+R", press("r", { ctrl: true, alt: true }), false],
  ])("%s", (_, event, refreshes) => {
    expect(isRefreshKey(event)).toBe(refreshes);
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
