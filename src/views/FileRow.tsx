// One row of the file table: icon, name, marks, size, modification time and action buttons.
import { Download, RefreshCw, Share2, Star, StarOff, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { DriveItem } from "../api/types";
import { usePageContext } from "../context";
import { rowActions, type RowAction } from "../derived";
import { formatModified, iconForItem, rowName, sizeColumn, textOf } from "../format";
import {
  deleteForever,
  downloadItem,
  moveToTrash,
  restoreItem,
  toggleFavorite,
} from "../operations/files";
import { openItem } from "../operations/listing";
import type { PageContext } from "../state";
import {
  fileRowStyles,
  palette,
  rowButtonStyle,
  rowStyle,
  visuallyHidden,
  textColour,
} from "../styles";

export interface FileRowProps {
  item: DriveItem;
  trashMode: boolean;
  /** The row's place among the table's rows for assistive technology; the header is row 1. */
  rowIndex: number;
  /** The list's row: the one Tab stop of the list, with its buttons after it. */
  active: boolean;
  /** The element that describes the row: how the listing that gave it the focus ended. */
  describedBy?: string;
}

/** Drawn again only when its props change: the table memoises it. */
export function FileRow({ item, trashMode, rowIndex, active, describedBy }: FileRowProps) {
  const ctx = usePageContext();
  const [hover, setHover] = useState(false);
  const { Icon, color } = iconForItem(item.mimeType, item.type);
  const shares: unknown = (item.en as Partial<DriveItem["en"]> | null | undefined)?.shares;
  return (
    <tr
      aria-rowindex={rowIndex}
      aria-label={rowName(item)}
      aria-describedby={describedBy}
      tabIndex={active ? 0 : -1}
      style={{ ...fileRowStyles.row, background: hover ? palette.background : "transparent" }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onDoubleClick={() => openItem(ctx, item)}
    >
      <td style={fileRowStyles.nameCell}>
        <span style={rowStyle(8)}>
          <Icon size={18} color={color} aria-hidden="true" />
          <span style={fileRowStyles.name}>{textOf(item.name)}</span>
          <span style={visuallyHidden}>{item.type === "folder" ? ", cartella" : ", file"}</span>
          {item.isFavorite === true && (
            <>
              <Star size={10} color={palette.accent} fill={palette.accent} aria-hidden="true" />
              <span style={visuallyHidden}>, preferito</span>
            </>
          )}
          {typeof shares === "number" && shares > 0 && (
            <>
              <Share2 size={10} color={palette.blue} aria-hidden="true" />
              <span style={visuallyHidden}>, condiviso</span>
            </>
          )}
        </span>
      </td>
      <td style={fileRowStyles.sizeCell}>{sizeColumn(item)}</td>
      <td style={fileRowStyles.modifiedCell}>{formatModified(item.updatedAt)}</td>
      {/* A double-click on an action button is two presses of it, not a double-click of the row. */}
      <td style={fileRowStyles.actionCell} onDoubleClick={(e) => e.stopPropagation()}>
        <span style={fileRowStyles.actions}>
          {rowActions(trashMode, item).map((action) => (
            <ActionButton key={action} action={action} item={item} ctx={ctx} active={active} />
          ))}
        </span>
      </td>
    </tr>
  );
}

const ACTIONS: Record<
  RowAction,
  {
    title: string;
    color: string;
    icon: (item: DriveItem) => ReactNode;
    run: (ctx: PageContext, item: DriveItem) => Promise<void>;
  }
> = {
  restore: {
    title: "Ripristina",
    color: textColour.subtle,
    icon: () => <RefreshCw size={13} />,
    run: (ctx, item) => restoreItem(ctx, item.uid),
  },
  deleteForever: {
    title: "Elimina",
    color: textColour.alert,
    icon: () => <Trash2 size={13} />,
    run: (ctx, item) => deleteForever(ctx, item.uid),
  },
  download: {
    title: "Scarica",
    color: textColour.subtle,
    icon: () => <Download size={13} />,
    run: (ctx, item) => downloadItem(ctx, item.uid),
  },
  favorite: {
    title: "Preferiti",
    color: textColour.subtle,
    icon: (item) => (item.isFavorite === true ? <StarOff size={13} /> : <Star size={13} />),
    run: (ctx, item) => toggleFavorite(ctx, item),
  },
  moveToTrash: {
    title: "Cestina",
    color: textColour.subtle,
    icon: () => <Trash2 size={13} />,
    run: (ctx, item) => moveToTrash(ctx, item.uid),
  },
};

function ActionButton({
  action,
  item,
  ctx,
  active,
}: {
  action: RowAction;
  item: DriveItem;
  ctx: PageContext;
  active: boolean;
}) {
  const { title, color, icon, run } = ACTIONS[action];
  return (
    <button
      type="button"
      title={title}
      // Named with the item, so that a list of buttons read out of the row still says which.
      aria-label={`${title} ${textOf(item.name)}`}
      aria-pressed={action === "favorite" ? item.isFavorite === true : undefined}
      tabIndex={active ? 0 : -1}
      style={{ ...rowButtonStyle, color }}
      onClick={() => void run(ctx, item)}
    >
      {icon(item)}
    </button>
  );
}
