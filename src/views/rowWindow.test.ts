import { describe, expect, it } from "vitest";
import { OVERSCAN, rowKeys, visibleRows } from "./rowWindow";

const view = { scrollTop: 0, viewport: 350, bodyTop: 30, rowHeight: 35, count: 10_000 };

describe("visibleRows", () => {
  it.each([
    ["the top", {}, { start: 0, end: 10 + OVERSCAN }],
    ["the middle", { scrollTop: 30 + 35 * 100 }, { start: 100 - OVERSCAN, end: 110 + OVERSCAN }],
    ["half a row in", { scrollTop: 30 + 35 * 100 + 17 }, { start: 92, end: 119 }],
    ["the end", { scrollTop: 30 + 35 * 9990 }, { start: 9990 - OVERSCAN, end: 10_000 }],
    ["beyond the end", { scrollTop: 1e9 }, { start: 10_000, end: 10_000 }],
    ["a short listing", { count: 3 }, { start: 0, end: 3 }],
    ["an empty listing", { count: 0 }, { start: 0, end: 0 }],
    ["no layout yet", { viewport: 0, rowHeight: 0 }, { start: 0, end: 28 + OVERSCAN }],
  ])("at %s", (_, change, rows) => {
    expect(visibleRows({ ...view, ...change })).toEqual(rows);
  });
});

describe("rowKeys", () => {
  it("keys rows by uid, and repeats of a uid by their rank", () => {
    expect(rowKeys([{ uid: "a" }, { uid: "b" }, { uid: "a" }, { uid: 7 }, { uid: "a" }])).toEqual([
      "a",
      "b",
      "a\u00001",
      "7",
      "a\u00002",
    ]);
  });
});
