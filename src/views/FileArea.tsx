// The file area: the loading line, the empty state or the table of the listing.
import { HardDrive } from "lucide-react";
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import type { DriveItem } from "../api/types";
import { useField, usePageContext } from "../context";
import { emptyMessage, fileAreaContent, placeName } from "../derived";
import { deleteForever, moveToTrash } from "../operations/files";
import { openItem, openParentFolder } from "../operations/listing";
import type { ActiveRow, PageContext } from "../state";
import { headerCellStyle, palette, rule, visuallyHidden, textColour } from "../styles";
import { FileRow } from "./FileRow";
import { keyAction, nextByTypedText, type TypeAhead } from "./keys";
import { bodyParts, ROW_HEIGHT_GUESS, rowKeys, visibleRows, type RowWindow } from "./rowWindow";

const Row = memo(FileRow);

export function FileArea() {
  const ctx = usePageContext();
  const items = useField("items");
  const listLoading = useField("listLoading");
  const trashMode = useField("trashMode");
  const activeRow = useField("activeRow");
  const place = placeName({
    trashMode,
    searchText: useField("searchText"),
    currentFolderId: useField("currentFolderId"),
    crumbs: useField("crumbs"),
  });
  const listingResult = useField("listingResult");
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const content = fileAreaContent({ listLoading, items });
  // A listing that leaves no rows takes the focus lost with the last one to the file area.
  useLayoutEffect(() => {
    if (content !== "empty" || scroller === null) return;
    if (document.activeElement === null || document.activeElement === document.body) {
      scroller.focus();
    }
  }, [content, scroller]);
  return (
    <main
      ref={setScroller}
      // Reachable by the page's own focus moves (an empty folder), never a Tab stop of its own.
      tabIndex={-1}
      style={{ flex: 1, overflow: "auto", outline: "none" }}
      onKeyDown={(e) => {
        if (keyAction(e, "fileArea", trashMode) !== "parent") return;
        e.preventDefault();
        openParentFolder(ctx);
      }}
    >
      {content === "loading" && (
        <p style={{ textAlign: "center", padding: 60, color: textColour.muted }}>Caricamento...</p>
      )}
      {content === "empty" && (
        <div style={{ textAlign: "center", padding: 80 }}>
          <HardDrive size={40} color={palette.border} />
          <p style={{ color: textColour.muted, fontSize: 14, marginTop: 12 }}>
            {emptyMessage(trashMode)}
          </p>
          <p style={{ color: textColour.faint, fontSize: 12, marginTop: 4 }}>
            Trascina file qui o clicca Carica
          </p>
        </div>
      )}
      {/* Read as the description of the row that a listing gives the focus. */}
      <span id={LISTING_RESULT} hidden>
        {listingResult?.text}
      </span>
      {content === "table" && (
        <FileTable
          place={place}
          items={items}
          trashMode={trashMode}
          scroller={scroller}
          activeRow={activeRow}
          ctx={ctx}
        />
      )}
    </main>
  );
}

/** The element that says how the last listing ended. */
const LISTING_RESULT = "listing-result";

interface TableProps {
  /** Where the listing is: the table's name. */
  place: string;
  items: DriveItem[];
  trashMode: boolean;
  /** The file area, whose scrolling and size decide which rows are drawn. */
  scroller: HTMLElement | null;
  activeRow: ActiveRow;
  ctx: PageContext;
}

/** The row's place in the listing: its item's when listed, else the kept place within the list. */
function activeIndex(items: readonly DriveItem[], active: ActiveRow): number {
  if (items.length === 0) return -1;
  if (active.uid !== null) {
    const found = items.findIndex((item) => item.uid === active.uid);
    if (found >= 0) return found;
  }
  return Math.max(0, Math.min(active.index, items.length - 1));
}

/**
 * The table of the listing. Only the rows in view and a few around them are drawn, and the
 * active row wherever it is; the table tells assistive technology its full number of rows and
 * each row its place.
 *
 * The list is one Tab stop: the active row alone is in the Tab order, with its buttons after
 * it. The keys of `KEYS` for a row move between rows, open, move to the trash or delete for
 * ever, and typed letters go to the next name that starts with them.
 */
function FileTable({ place, items, trashMode, scroller, activeRow, ctx }: TableProps) {
  const body = useRef<HTMLTableSectionElement>(null);
  const count = items.length;
  const [shown, setShown] = useState<RowWindow & { rowHeight: number }>(() => ({
    ...visibleRows({ scrollTop: 0, viewport: 0, bodyTop: 0, rowHeight: ROW_HEIGHT_GUESS, count }),
    rowHeight: ROW_HEIGHT_GUESS,
  }));
  const keys = useMemo(() => rowKeys(items), [items]);
  // The rows of the window as last drawn: the run that measures the row height.
  const drawnWindow = useRef<RowWindow>({ start: 0, end: 0 });

  // Measures the rows drawn, then draws the rows the file area shows now.
  const follow = useCallback(() => {
    const tbody = body.current;
    if (tbody === null || scroller === null) return;
    const { start, end } = drawnWindow.current;
    const rowAt = (index: number) =>
      tbody.querySelector<HTMLElement>(`:scope > tr[aria-rowindex="${index + 2}"]`);
    const first = end > start ? rowAt(start) : null;
    const last = end > start ? rowAt(end - 1) : null;
    setShown((now) => {
      let rowHeight = now.rowHeight;
      if (first !== null && last !== null) {
        const height = (last.offsetTop + last.offsetHeight - first.offsetTop) / (end - start);
        // Sub-pixel differences would draw the table again at every scroll for nothing.
        if (height > 0 && Math.abs(height - rowHeight) >= 0.5) rowHeight = height;
      }
      const next = visibleRows({
        scrollTop: scroller.scrollTop,
        viewport: scroller.clientHeight,
        bodyTop: tbody.offsetTop,
        rowHeight,
        count,
      });
      return now.start === next.start && now.end === next.end && now.rowHeight === rowHeight
        ? now
        : { ...next, rowHeight };
    });
  }, [scroller, count]);

  const start = Math.min(shown.start, count);
  const end = Math.min(shown.end, count);
  useLayoutEffect(() => {
    drawnWindow.current = { start, end };
    follow();
  });

  const active = activeIndex(items, activeRow);
  // A row to move the focus to once it is drawn.
  const focusWanted = useRef<number | null>(null);
  // Set while the wanted row is where a new listing lands; each focus move takes a new number.
  const landing = useRef(false);
  const focusMoves = useRef(0);
  const typed = useRef<TypeAhead>({ text: "", at: 0 });
  // Each listing draws the table anew; the row it gives the focus says how the listing ended
  // (a reader hears it as the row's description when the focus lands). The row keeps it while
  // the listing is shown: readers keep a description as first read, and the engine does not
  // tell them of its change, so one taken away would still be heard on coming back.
  const [landedOn] = useState(active);

  // A fresh listing takes the focus to the active row when the focus was on a row or lost with
  // the rows it was in (the page's body); a field or button elsewhere keeps it.
  useLayoutEffect(() => {
    const at = document.activeElement;
    if (at === null || at === document.body || body.current?.contains(at) === true) {
      focusWanted.current = active;
      landing.current = true;
    }
    // Only a new listing asks; moves within one ask through the keys.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items]);

  // Focuses the wanted row and brings it into the file area's view: a row next to the view by
  // the least scroll, a row far from it (drawn alone, or not yet) to the middle of the view.
  useLayoutEffect(() => {
    const wanted = focusWanted.current;
    const tbody = body.current;
    if (wanted === null || tbody === null || scroller === null) return;
    const row = tbody.querySelector<HTMLElement>(`:scope > tr[aria-rowindex="${wanted + 2}"]`);
    if (row === null || wanted < start || wanted >= end) {
      const top = tbody.offsetTop + wanted * shown.rowHeight;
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
    const target = Math.max(0, Math.min(index, count - 1));
    focusWanted.current = target;
    landing.current = false;
    const item = items[target];
    ctx.set({ activeRow: { uid: String(item.uid), index: target } });
    // The same row again draws nothing; focus it now.
    if (target === active) {
      focusMoves.current++;
      body.current
        ?.querySelector<HTMLElement>(`:scope > tr[aria-rowindex="${target + 2}"]`)
        ?.focus();
      focusWanted.current = null;
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTableSectionElement>) => {
    // Keys pressed on a row's buttons are the buttons'.
    if (!(e.target instanceof HTMLTableRowElement) || active < 0) return;
    const action = keyAction(e, "row", trashMode);
    if (action === null) return;
    if (action === "typeAhead") {
      // The page's clock, which a test can run on; an event's time stamp is the browser's own.
      const found = nextByTypedText(items, active, typed.current, e.key, performance.now());
      if (found === null) return;
      e.preventDefault();
      return moveTo(found);
    }
    // Any other key ends a run of typed letters.
    typed.current.text = "";
    e.preventDefault();
    const item = items[active];
    const page = Math.max(1, Math.floor((scroller?.clientHeight ?? 0) / shown.rowHeight) - 1);
    switch (action) {
      case "next":
        return moveTo(active + 1);
      case "previous":
        return moveTo(active - 1);
      case "first":
        return moveTo(0);
      case "last":
        return moveTo(count - 1);
      case "pageDown":
        return moveTo(active + page);
      case "pageUp":
        return moveTo(active - page);
      case "open":
        return openItem(ctx, item);
      case "trash":
        return void moveToTrash(ctx, item.uid);
      case "deleteForever":
        return void deleteForever(ctx, item.uid);
    }
  };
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

  // One keyed list, so that the active row keeps its element (and the focus) as it passes
  // between the window and its own place outside it.
  const parts = [];
  for (const part of bodyParts({ start, end }, active, count)) {
    if (part.kind === "gap") {
      parts.push(<Spacer key={`\u0000${part.key}`} height={part.rows * shown.rowHeight} />);
      continue;
    }
    for (let index = part.start; index < part.end; index++) {
      parts.push(
        <Row
          key={keys[index]}
          item={items[index]}
          trashMode={trashMode}
          rowIndex={index + 2}
          active={index === active}
          describedBy={index === landedOn ? LISTING_RESULT : undefined}
        />,
      );
    }
  }
  return (
    <table
      role="grid"
      aria-label={place}
      aria-rowcount={count + 1}
      style={{ width: "100%", borderCollapse: "collapse" }}
    >
      <thead>
        <tr aria-rowindex={1} style={{ borderBottom: rule }}>
          <th scope="col" style={headerCellStyle}>
            Nome
          </th>
          <th scope="col" style={{ ...headerCellStyle, width: 80 }}>
            Dim.
          </th>
          <th scope="col" style={{ ...headerCellStyle, width: 120 }}>
            Modificato
          </th>
          <th scope="col" style={{ ...headerCellStyle, width: 80 }}>
            {/* Not in capitals: a reader would spell the word out. */}
            <span style={{ ...visuallyHidden, textTransform: "none" }}>Azioni</span>
          </th>
        </tr>
      </thead>
      <tbody
        ref={body}
        onKeyDown={onKeyDown}
        onFocus={(e) => {
          // A click or Tab onto a row or its buttons makes that row the list's row.
          const row = (e.target as HTMLElement).closest("tr[aria-rowindex]");
          const place = Number(row?.getAttribute("aria-rowindex")) - 2;
          if (row === null || !(place >= 0) || place === active) return;
          ctx.set({ activeRow: { uid: String(items[place].uid), index: place } });
        }}
      >
        {parts}
      </tbody>
    </table>
  );
}

/** Scrolls the file area, so that rows about `top` are drawn. */
function scrollAreaTo(area: HTMLElement, top: number) {
  area.scrollTop = top;
}

/** Stands for rows that are not drawn. */
function Spacer({ height }: { height: number }) {
  return (
    <tr aria-hidden="true">
      <td colSpan={4} style={{ height, padding: 0 }} />
    </tr>
  );
}
