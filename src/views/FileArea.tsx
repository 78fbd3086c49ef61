// The file area: the loading line, the empty state or the table of the listing.
import { HardDrive } from "lucide-react";
import { memo, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import type { DriveItem } from "../api/types";
import { useField, usePageContext } from "../context";
import { emptyMessage, fileAreaContent, placeName } from "../derived";
import { deleteForever, moveToTrash } from "../operations/files";
import { openItem, openParentFolder } from "../operations/listing";
import type { ActiveRow, PageContext } from "../state";
import { headerCellStyle, palette, rule, visuallyHidden, textColour } from "../styles";
import { keyOf } from "./announcementKeys";
import { FileRow } from "./FileRow";
import { keyAction, nextByTypedText, type TypeAhead } from "./keys";
import { useRowFocus, useRowHeight, useRowWindow } from "./rowHooks";
import { bodyParts, indexOfRow, rowKeys } from "./rowWindow";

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
      {/* Read as the description of the row that a listing gives the focus. Drawn anew with
          each listing: WebKitGTK learns which element describes which when an element with an
          id comes or goes, and a new row described by the same element as before would have
          no description for a screen reader that asked while the listing was being drawn. */}
      <span key={listingResult === null ? 0 : keyOf(listingResult)} id={LISTING_RESULT} hidden>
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
  const [body, setBody] = useState<HTMLTableSectionElement | null>(null);
  const count = items.length;
  const keys = useMemo(() => rowKeys(items), [items]);
  const [rowHeight, measure] = useRowHeight(body);
  const { start, end, follow } = useRowWindow(scroller, body, count, rowHeight, measure);
  const active = activeIndex(items, activeRow);
  const { moveTo, landedOn } = useRowFocus(ctx, items, active, {
    body,
    scroller,
    start,
    end,
    rowHeight,
    follow,
  });
  const typed = useRef<TypeAhead>({ text: "", at: 0 });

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
    const page = Math.max(1, Math.floor((scroller?.clientHeight ?? 0) / rowHeight) - 1);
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

  // One keyed list, so that the active row keeps its element (and the focus) as it passes
  // between the window and its own place outside it.
  const parts = [];
  for (const part of bodyParts({ start, end }, active, count)) {
    if (part.kind === "gap") {
      parts.push(<Spacer key={`\u0000${part.key}`} height={part.rows * rowHeight} />);
      continue;
    }
    for (let index = part.start; index < part.end; index++) {
      parts.push(
        <Row
          key={keys[index]}
          item={items[index]}
          trashMode={trashMode}
          index={index}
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
        ref={setBody}
        onKeyDown={onKeyDown}
        onFocus={(e) => {
          // A click or Tab onto a row or its buttons makes that row the list's row.
          const index = indexOfRow(e.target);
          if (index === null || index === active) return;
          ctx.set({ activeRow: { uid: String(items[index].uid), index } });
        }}
      >
        {parts}
      </tbody>
    </table>
  );
}

/** Stands for rows that are not drawn. */
function Spacer({ height }: { height: number }) {
  return (
    <tr aria-hidden="true">
      <td colSpan={4} style={{ height, padding: 0 }} />
    </tr>
  );
}
