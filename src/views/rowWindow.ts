// Which rows of a long table are drawn: those in the file area's view and a few on each side.
// The rows outside are stood for by two spacer rows of their estimated height, so that the
// scroll bar and the scroll position stay those of the whole table. A row's index is its
// entry's place in the listing, from 0; the table's own numbering is known here alone.

/** Rows drawn beyond each edge of the view, so that scrolling and tabbing find them ready. */
export const OVERSCAN = 3;
/** A row's height before one has been measured: one line of text in its padding. */
export const ROW_HEIGHT_GUESS = 35;
/** The view's height while it has none laid out (before the first layout, or without layout). */
export const VIEWPORT_GUESS = 1000;

export interface RowWindow {
  /** Index of the first row drawn. */
  start: number;
  /** Index after the last row drawn. */
  end: number;
}

export interface ViewGeometry {
  /** The file area's scroll offset. */
  scrollTop: number;
  /** The file area's visible height. */
  viewport: number;
  /** Where the first row starts in the file area's content (below the header). */
  bodyTop: number;
  rowHeight: number;
  count: number;
}

export function visibleRows(view: ViewGeometry, overscan = OVERSCAN): RowWindow {
  const viewport = view.viewport > 0 ? view.viewport : VIEWPORT_GUESS;
  const rowHeight = view.rowHeight > 0 ? view.rowHeight : ROW_HEIGHT_GUESS;
  const first = Math.floor(Math.max(0, view.scrollTop - view.bodyTop) / rowHeight);
  const last = Math.ceil(Math.max(0, view.scrollTop + viewport - view.bodyTop) / rowHeight);
  const start = Math.min(Math.max(0, first - overscan), view.count);
  return { start, end: Math.min(Math.max(start, last + overscan), view.count) };
}

/**
 * Keys for the rows: the item's uid, with the number of its earlier repeats after it when a
 * reply lists a uid more than once, so that every row keeps one key while the listing stays.
 */
export function rowKeys(items: readonly { uid: unknown }[]): string[] {
  const seen = new Map<string, number>();
  return items.map((item) => {
    const uid = String(item.uid);
    const repeats = seen.get(uid) ?? 0;
    seen.set(uid, repeats + 1);
    return repeats === 0 ? uid : `${uid}\u0000${repeats}`;
  });
}

/** A stretch of the table body: rows drawn, or a gap of rows stood for by one spacer row. */
export type BodyPart =
  | { kind: "rows"; start: number; end: number }
  | { kind: "gap"; key: "above" | "between" | "below"; rows: number };

/**
 * The table body from top to bottom: the rows of the window and the row to keep, the active
 * row, drawn in its place wherever the window is, so that the focus it holds and the list's Tab
 * stop outlive any scroll. Gaps of no rows are left out.
 */
export function bodyParts({ start, end }: RowWindow, keep: number, count: number): BodyPart[] {
  const gap = (key: "above" | "between" | "below", rows: number): BodyPart[] =>
    rows > 0 ? [{ kind: "gap", key, rows }] : [];
  const run = (from: number, to: number): BodyPart[] =>
    to > from ? [{ kind: "rows", start: from, end: to }] : [];
  if (keep < 0 || keep >= count || (keep >= start && keep < end)) {
    return [...gap("above", start), ...run(start, end), ...gap("below", count - end)];
  }
  if (keep < start) {
    return [
      ...gap("above", keep),
      ...run(keep, keep + 1),
      ...gap("between", start - keep - 1),
      ...run(start, end),
      ...gap("below", count - end),
    ];
  }
  return [
    ...gap("above", start),
    ...run(start, end),
    ...gap("between", keep - end),
    ...run(keep, keep + 1),
    ...gap("below", count - keep - 1),
  ];
}

/** The table's rows are numbered from 1, the header's, for assistive technology. */
const FIRST_ENTRY_ROW = 2;

/** The table's number of the entry's row at `index`. */
export function ariaRowIndex(index: number): number {
  return index + FIRST_ENTRY_ROW;
}

/** The row of the entry at `index` among the body's rows, when it is drawn. */
export function rowElement(body: HTMLElement, index: number): HTMLElement | null {
  return body.querySelector<HTMLElement>(`:scope > tr[aria-rowindex="${ariaRowIndex(index)}"]`);
}

/** The index of the entry whose row holds `element`; null outside the entries' rows. */
export function indexOfRow(element: Element): number | null {
  const row = element.closest("tr[aria-rowindex]");
  const index = Number(row?.getAttribute("aria-rowindex")) - FIRST_ENTRY_ROW;
  return row !== null && index >= 0 ? index : null;
}
