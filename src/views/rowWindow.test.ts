import { describe, expect, it } from "vitest";
import {
  bodyParts,
  indexOfRow,
  OVERSCAN,
  rowElement,
  rowKeys,
  visibleRows,
  type BodyPart,
} from "./rowWindow";

const view = { scrollTop: 0, viewport: 350, bodyTop: 30, rowHeight: 35, count: 10_000 };

describe("visibleRows", () => {
  it.each([
    ["the top", {}, { start: 0, end: 10 + OVERSCAN }],
    ["the middle", { scrollTop: 30 + 35 * 100 }, { start: 100 - OVERSCAN, end: 110 + OVERSCAN }],
    [
      "half a row in",
      { scrollTop: 30 + 35 * 100 + 17 },
      { start: 100 - OVERSCAN, end: 111 + OVERSCAN },
    ],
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

describe("bodyParts", () => {
  const rows = (start: number, end: number): BodyPart => ({ kind: "rows", start, end });
  const gap = (key: "above" | "between" | "below", n: number): BodyPart => ({
    kind: "gap",
    key,
    rows: n,
  });

  it.each<[string, number, BodyPart[]]>([
    ["in the window", 150, [gap("above", 100), rows(100, 200), gap("below", 800)]],
    [
      "above it",
      3,
      [gap("above", 3), rows(3, 4), gap("between", 96), rows(100, 200), gap("below", 800)],
    ],
    ["just above it", 99, [gap("above", 99), rows(99, 100), rows(100, 200), gap("below", 800)]],
    ["the first row", 0, [rows(0, 1), gap("between", 99), rows(100, 200), gap("below", 800)]],
    [
      "below it",
      500,
      [gap("above", 100), rows(100, 200), gap("between", 300), rows(500, 501), gap("below", 499)],
    ],
    [
      "the last row",
      999,
      [gap("above", 100), rows(100, 200), gap("between", 799), rows(999, 1000)],
    ],
    ["none", -1, [gap("above", 100), rows(100, 200), gap("below", 800)]],
  ])("keeps the active row drawn when it is %s", (_, keep, parts) => {
    expect(bodyParts({ start: 100, end: 200 }, keep, 1000)).toEqual(parts);
  });

  it("covers every row once, in order, drawing the window and the kept row", () => {
    const count = 12;
    for (let start = 0; start <= count; start++) {
      for (let end = start; end <= count; end++) {
        for (let keep = -1; keep <= count; keep++) {
          const parts = bodyParts({ start, end }, keep, count);
          const drawn: number[] = [];
          let covered = 0;
          for (const part of parts) {
            if (part.kind === "gap") {
              expect(part.rows).toBeGreaterThan(0);
              covered += part.rows;
            } else {
              expect(part.start).toBe(covered);
              for (let i = part.start; i < part.end; i++) drawn.push(i);
              covered = part.end;
            }
          }
          expect(covered).toBe(count);
          const wanted = Array.from({ length: end - start }, (_, i) => start + i);
          if (keep >= 0 && keep < count && !wanted.includes(keep)) wanted.push(keep);
          expect(drawn.sort((a, b) => a - b)).toEqual(wanted.sort((a, b) => a - b));
          // One spacer of each kind at most: React keys them by kind.
          const keys = parts.flatMap((p) => (p.kind === "gap" ? [p.key] : []));
          expect(new Set(keys).size).toBe(keys.length);
        }
      }
    }
  });
});

describe("the rows' numbering", () => {
  it("finds an entry's row by its index, and the index from anything in the row", () => {
    const table = document.createElement("table");
    table.innerHTML =
      '<thead><tr aria-rowindex="1"><th>Nome</th></tr></thead>' +
      '<tbody><tr aria-rowindex="2"><td>a</td></tr><tr aria-hidden="true"><td></td></tr>' +
      '<tr aria-rowindex="42"><td><button>Cestina</button></td></tr></tbody>';
    const body = table.tBodies[0];
    expect(rowElement(body, 0)?.textContent).toBe("a");
    expect(rowElement(body, 40)?.textContent).toBe("Cestina");
    expect(rowElement(body, 1)).toBeNull();
    expect(indexOfRow(table.querySelector("button")!)).toBe(40);
    expect(indexOfRow(body.rows[0])).toBe(0);
    // The header and the spacers are no entry's.
    expect(indexOfRow(table.querySelector("th")!)).toBeNull();
    expect(indexOfRow(body.rows[1])).toBeNull();
  });
});
