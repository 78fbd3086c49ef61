// The file table's hooks: which rows are drawn (windowing), the rows' height as drawn
// (measuring) and where the keyboard's focus goes among the rows. Every row index here is the
// entry's place in the listing, from 0; only `ariaRowIndex` knows the table's own numbering.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { DriveItem } from "../api/types";
import type { PageContext } from "../state";
import { rowElement, ROW_HEIGHT_GUESS, visibleRows, type RowWindow } from "./rowWindow";

/** The table's body, once drawn. */
type Body = HTMLTableSectionElement | null;

/**
 * Measuring: the rows' height, the guess until rows are drawn. `measure` reads the height of
 * the window's rows as drawn, from the top of the first to the bottom of the last.
 */
export function useRowHeight(body: Body): [number, (drawn: RowWindow) => void] {
  const [rowHeight, setRowHeight] = useState(ROW_HEIGHT_GUESS);
  const measure = useCallback(
    ({ start, end }: RowWindow) => {
      if (body === null || end <= start) return;
      const first = rowElement(body, start);
      const last = rowElement(body, end - 1);
      if (first === null || last === null) return;
      const height = (last.offsetTop + last.offsetHeight - first.offsetTop) / (end - start);
      // Sub-pixel differences would draw the table again at every scroll for nothing.
      setRowHeight((now) => (height > 0 && Math.abs(height - now) >= 0.5 ? height : now));
    },
    [body],
  );
  return [rowHeight, measure];
}

/**
 * Windowing: the rows in the file area's view and a few on each side, followed at every scroll,
 * resize and draw. After each draw the rows drawn are measured first.
 */
export function useRowWindow(
  scroller: HTMLElement | null,
  body: Body,
  count: number,
  rowHeight: number,
  measure: (drawn: RowWindow) => void,
): RowWindow & { follow: () => void } {
  const [shown, setShown] = useState<RowWindow>(() =>
    visibleRows({ scrollTop: 0, viewport: 0, bodyTop: 0, rowHeight, count }),
  );
  // Draws the rows the file area shows now.
  const follow = useCallback(() => {
    if (body === null || scroller === null) return;
    const next = visibleRows({
      scrollTop: scroller.scrollTop,
      viewport: scroller.clientHeight,
      bodyTop: body.offsetTop,
      rowHeight,
      count,
    });
    setShown((now) => (now.start === next.start && now.end === next.end ? now : next));
  }, [scroller, body, rowHeight, count]);

  const start = Math.min(shown.start, count);
  const end = Math.min(shown.end, count);
  // Reads the layout just drawn before it is painted, which is what a layout effect is for.
  useLayoutEffect(() => {
    measure({ start, end });
    // eslint-disable-next-line react-hooks/set-state-in-effect
    follow();
  });
  useEffect(() => {
    if (scroller === null) return;
    scroller.addEventListener("scroll", follow, { passive: true });
    const resizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(follow);
    resizes?.observe(scroller);
    return () => {
      scroller.removeEventListener("scroll", follow);
      resizes?.disconnect();
    };
  }, [scroller, follow]);
  return { start, end, follow };
}

interface FocusView extends RowWindow {
  body: Body;
  scroller: HTMLElement | null;
  rowHeight: number;
  follow: () => void;
}

/**
 * Focus control. A fresh listing takes the focus to the active row when the focus was on a row
 * or lost with the rows it was in (the page's body); a field or button elsewhere keeps it.
 * `moveTo` makes another row the active one and focuses it once drawn. Returns also the row a
 * listing landed on, which keeps telling how the listing ended while the listing is shown.
 */
export function useRowFocus(
  ctx: PageContext,
  items: readonly DriveItem[],
  active: number,
  view: FocusView,
): { moveTo: (index: number) => void; landedOn: number } {
  const { body, scroller, start, end, rowHeight, follow } = view;
  // A row to move the focus to once it is drawn.
  const focusWanted = useRef<number | null>(null);
  // Set while the wanted row is where a new listing lands; each focus move takes a new number.
  const landing = useRef(false);
  const focusMoves = useRef(0);
  // Each listing draws the table anew; the row it gives the focus says how the listing ended
  // (a reader hears it as the row's description when the focus lands). The row keeps it while
  // the listing is shown: readers keep a description as first read, and the engine does not
  // tell them of its change, so one taken away would still be heard on coming back.
  const [landedOn] = useState(active);

  useLayoutEffect(() => {
    const at = document.activeElement;
    if (at === null || at === document.body || body?.contains(at) === true) {
      focusWanted.current = active;
      landing.current = true;
    }
    // Only a new listing asks; moves within one ask through `moveTo`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items]);

  // Focuses the wanted row and brings it into the file area's view: a row next to the view by
  // the least scroll, a row far from it (drawn alone, or not yet) to the middle of the view.
  useLayoutEffect(() => {
    const wanted = focusWanted.current;
    if (wanted === null || body === null || scroller === null) return;
    const row = rowElement(body, wanted);
    if (row === null || wanted < start || wanted >= end) {
      const top = body.offsetTop + wanted * rowHeight;
      scrollAreaTo(scroller, Math.max(0, top - scroller.clientHeight / 2));
      follow();
      if (row === null) return;
    }
    focusWanted.current = null;
    const move = ++focusMoves.current;
    const focusRow = () => {
      // A later move, or a listing gone, has the last word.
      if (move !== focusMoves.current || !row.isConnected) return;
      row.focus({ preventScroll: true });
      row.scrollIntoView?.({ block: "nearest" });
    };
    if (!landing.current) return focusRow();
    // A new listing's row takes the focus once the frame that draws it is out: a reader asked
    // of it at once would find the engine's accessible objects for the new rows and for the
    // listing's result not yet made, and say the row without its description, or nothing.
    landing.current = false;
    requestAnimationFrame(() => setTimeout(focusRow, 0));
  });

  const moveTo = (index: number) => {
    const target = Math.max(0, Math.min(index, items.length - 1));
    focusWanted.current = target;
    landing.current = false;
    ctx.set({ activeRow: { uid: String(items[target].uid), index: target } });
    // The same row again draws nothing; focus it now.
    if (target === active) {
      focusMoves.current++;
      if (body !== null) rowElement(body, target)?.focus();
      focusWanted.current = null;
    }
  };
  return { moveTo, landedOn };
}

/** Scrolls the file area, so that rows about `top` are drawn. */
function scrollAreaTo(area: HTMLElement, top: number) {
  area.scrollTop = top;
}
