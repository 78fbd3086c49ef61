// The file area: the loading line, the empty state or the table of the listing.
import { Download, HardDrive, RefreshCw, Share2, Star, StarOff, Trash2 } from "lucide-react";
import { useState, type ReactNode } from "react";
import type { DriveItem } from "../api/types";
import { emptyMessage, fileAreaContent, rowActions, type RowAction } from "../derived";
import { formatModified, iconForItem, sizeColumn, textOf } from "../format";
import {
  deleteForever,
  downloadItem,
  moveToTrash,
  restoreItem,
  toggleFavorite,
} from "../operations/files";
import { openItem } from "../operations/listing";
import type { PageContext, PageState } from "../state";
import { headerCellStyle, rowButtonStyle } from "../styles";

interface Props {
  state: PageState;
  ctx: PageContext;
}

export function FileArea({ state, ctx }: Props) {
  const content = fileAreaContent(state);
  return (
    <main style={{ flex: 1, overflow: "auto" }}>
      {content === "loading" && (
        <p style={{ textAlign: "center", padding: 60, color: "#999" }}>Caricamento...</p>
      )}
      {content === "empty" && (
        <div style={{ textAlign: "center", padding: 80 }}>
          <HardDrive size={40} color="#E2E1DD" />
          <p style={{ color: "#999", fontSize: 14, marginTop: 12 }}>
            {emptyMessage(state.trashMode)}
          </p>
          <p style={{ color: "#ccc", fontSize: 12, marginTop: 4 }}>
            Trascina file qui o clicca Carica
          </p>
        </div>
      )}
      {content === "table" && (
        <table style={{ width: "100%", borderCollapse: "collapse" }}>
          <thead>
            <tr>
              <th style={headerCellStyle}>Nome</th>
              <th style={{ ...headerCellStyle, width: 80 }}>Dim.</th>
              <th style={{ ...headerCellStyle, width: 120 }}>Modificato</th>
              <th style={{ ...headerCellStyle, width: 80 }} />
            </tr>
          </thead>
          <tbody>
            {state.items.map((item, index) => (
              <ItemRow
                key={`${index}:${String(item.uid)}`}
                item={item}
                trashMode={state.trashMode}
                ctx={ctx}
              />
            ))}
          </tbody>
        </table>
      )}
    </main>
  );
}

interface RowProps {
  item: DriveItem;
  trashMode: boolean;
  ctx: PageContext;
}

function ItemRow({ item, trashMode, ctx }: RowProps) {
  const [hover, setHover] = useState(false);
  const { Icon, color } = iconForItem(item.mimeType, item.type);
  const shares: unknown = (item.en as Partial<DriveItem["en"]> | null | undefined)?.shares;
  return (
    <tr
      style={{ cursor: "pointer", background: hover ? "#FAFAF8" : "transparent" }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onDoubleClick={() => openItem(ctx, item)}
    >
      <td style={{ padding: "8px 12px" }}>
        <span style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <Icon size={18} color={color} />
          <span style={{ fontSize: 13, fontWeight: 500 }}>{textOf(item.name)}</span>
          {item.isFavorite === true && <Star size={10} color="#FCD34D" fill="#FCD34D" />}
          {typeof shares === "number" && shares > 0 && <Share2 size={10} color="#60a5fa" />}
        </span>
      </td>
      <td style={{ padding: 8, fontSize: 12, color: "#999" }}>{sizeColumn(item)}</td>
      <td style={{ padding: 8, fontSize: 11, color: "#bbb" }}>{formatModified(item.updatedAt)}</td>
      {/* A double-click on an action button is two presses of it, not a double-click of the row. */}
      <td style={{ padding: 8 }} onDoubleClick={(e) => e.stopPropagation()}>
        <span style={{ display: "flex", gap: 2 }}>
          {rowActions(trashMode, item).map((action) => (
            <ActionButton key={action} action={action} item={item} ctx={ctx} />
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
    color: "#bbb",
    icon: () => <RefreshCw size={13} />,
    run: (ctx, item) => restoreItem(ctx, item.uid),
  },
  deleteForever: {
    title: "Elimina",
    color: "#f87171",
    icon: () => <Trash2 size={13} />,
    run: (ctx, item) => deleteForever(ctx, item.uid),
  },
  download: {
    title: "Scarica",
    color: "#bbb",
    icon: () => <Download size={13} />,
    run: (ctx, item) => downloadItem(ctx, item.uid),
  },
  favorite: {
    title: "Preferiti",
    color: "#bbb",
    icon: (item) => (item.isFavorite === true ? <StarOff size={13} /> : <Star size={13} />),
    run: (ctx, item) => toggleFavorite(ctx, item),
  },
  moveToTrash: {
    title: "Cestina",
    color: "#bbb",
    icon: () => <Trash2 size={13} />,
    run: (ctx, item) => moveToTrash(ctx, item.uid),
  },
};

function ActionButton({
  action,
  item,
  ctx,
}: {
  action: RowAction;
  item: DriveItem;
  ctx: PageContext;
}) {
  const { title, color, icon, run } = ACTIONS[action];
  return (
    <button
      type="button"
      title={title}
      style={{ ...rowButtonStyle, color }}
      onClick={() => void run(ctx, item)}
    >
      {icon(item)}
    </button>
  );
}
