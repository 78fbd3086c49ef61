// The file area: the loading line, the empty state or the table of the listing.
import { HardDrive } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { DriveItem } from "../api/types";
import { useField } from "../context";
import { emptyMessage, fileAreaContent } from "../derived";
import { headerCellStyle, palette, rule } from "../styles";
import { FileRow } from "./FileRow";
import { ROW_HEIGHT_GUESS, rowKeys, visibleRows, type RowWindow } from "./rowWindow";

const Row = memo(FileRow);

export function FileArea() {
  const items = useField("items");
  const listLoading = useField("listLoading");
  const trashMode = useField("trashMode");
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const content = fileAreaContent({ listLoading, items });
  return (
    <main ref={setScroller} style={{ flex: 1, overflow: "auto" }}>
      {content === "loading" && (
        <p style={{ textAlign: "center", padding: 60, color: palette.muted }}>Caricamento...</p>
      )}
      {content === "empty" && (
        <div style={{ textAlign: "center", padding: 80 }}>
          <HardDrive size={40} color={palette.border} />
          <p style={{ color: palette.muted, fontSize: 14, marginTop: 12 }}>
            {emptyMessage(trashMode)}
          </p>
          <p style={{ color: palette.faint, fontSize: 12, marginTop: 4 }}>
            Trascina file qui o clicca Carica
          </p>
        </div>
      )}
      {content === "table" && <FileTable items={items} trashMode={trashMode} scroller={scroller} />}
    </main>
  );
}

interface TableProps {
  items: DriveItem[];
  trashMode: boolean;
  /** The file area, whose scrolling and size decide which rows are drawn. */
  scroller: HTMLElement | null;
}

/**
 * The table of the listing. Only the rows in view and a few around them are drawn; the table
 * tells assistive technology its full number of rows and each row its place.
 */
function FileTable({ items, trashMode, scroller }: TableProps) {
  const body = useRef<HTMLTableSectionElement>(null);
  const count = items.length;
  const [shown, setShown] = useState<RowWindow & { rowHeight: number }>(() => ({
    ...visibleRows({ scrollTop: 0, viewport: 0, bodyTop: 0, rowHeight: ROW_HEIGHT_GUESS, count }),
    rowHeight: ROW_HEIGHT_GUESS,
  }));
  const keys = useMemo(() => rowKeys(items), [items]);

  // Measures the rows drawn, then draws the rows the file area shows now.
  const follow = useCallback(() => {
    const tbody = body.current;
    if (tbody === null || scroller === null) return;
    const drawn = tbody.querySelectorAll<HTMLElement>(":scope > tr[aria-rowindex]");
    setShown((now) => {
      let rowHeight = now.rowHeight;
      if (drawn.length > 0) {
        const first = drawn[0];
        const last = drawn[drawn.length - 1];
        const height = (last.offsetTop + last.offsetHeight - first.offsetTop) / drawn.length;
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

  useLayoutEffect(follow);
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

  const start = Math.min(shown.start, count);
  const end = Math.min(shown.end, count);
  const rows = [];
  for (let index = start; index < end; index++) {
    rows.push(
      <Row key={keys[index]} item={items[index]} trashMode={trashMode} rowIndex={index + 2} />,
    );
  }
  return (
    <table aria-rowcount={count + 1} style={{ width: "100%", borderCollapse: "collapse" }}>
      <thead>
        <tr aria-rowindex={1} style={{ borderBottom: rule }}>
          <th style={headerCellStyle}>Nome</th>
          <th style={{ ...headerCellStyle, width: 80 }}>Dim.</th>
          <th style={{ ...headerCellStyle, width: 120 }}>Modificato</th>
          <th style={{ ...headerCellStyle, width: 80 }} />
        </tr>
      </thead>
      <tbody ref={body}>
        <Spacer height={start * shown.rowHeight} />
        {rows}
        <Spacer height={(count - end) * shown.rowHeight} />
      </tbody>
    </table>
  );
}

/** Stands for rows that are not drawn; never present with no height. */
function Spacer({ height }: { height: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden="true">
      <td colSpan={4} style={{ height, padding: 0 }} />
    </tr>
  );
}
