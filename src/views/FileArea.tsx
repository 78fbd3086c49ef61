// The file area: the loading line, the empty state or the table of the listing.
import { Download, HardDrive, RefreshCw, Share2, Star, StarOff, Trash2 } from "lucide-react";
import { useState, type CSSProperties, type ReactNode } from "react";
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
import { headerCellStyle, palette, rowButtonStyle, rowStyle, rule } from "../styles";

interface Props {
  state: PageState;
  ctx: PageContext;
}

export function FileArea({ state, ctx }: Props) {
  const content = fileAreaContent(state);
  return (
    <main style={{ flex: 1, overflow: "auto" }}>
      {content === "loading" && (
        <p style={{ textAlign: "center", padding: 60, color: palette.muted }}>Caricamento...</p>
      )}
      {content === "empty" && (
        <div style={{ textAlign: "center", padding: 80 }}>
          <HardDrive size={40} color={palette.border} />
          <p style={{ color: palette.muted, fontSize: 14, marginTop: 12 }}>
            {emptyMessage(state.trashMode)}
          </p>
          <p style={{ color: palette.faint, fontSize: 12, marginTop: 4 }}>
            Trascina file qui o clicca Carica
          </p>
        </div>
      )}
      {content === "table" && (
        <table style={{ width: "100%", borderCollapse: "collapse" }}>
          <thead>
            <tr style={{ borderBottom: rule }}>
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

const rowLineStyle: CSSProperties = {
  borderBottom: `1px solid ${palette.rowLine}`,
  cursor: "pointer",
};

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
      style={{ ...rowLineStyle, background: hover ? palette.background : "transparent" }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onDoubleClick={() => openItem(ctx, item)}
    >
      <td style={{ padding: "8px 12px" }}>
        <span style={rowStyle(8)}>
          <Icon size={18} color={color} />
          <span style={{ fontSize: 13, fontWeight: 500 }}>{textOf(item.name)}</span>
          {item.isFavorite === true && (
            <Star size={10} color={palette.accent} fill={palette.accent} />
          )}
          {typeof shares === "number" && shares > 0 && <Share2 size={10} color={palette.blue} />}
        </span>
      </td>
      <td style={{ padding: 8, fontSize: 12, color: palette.muted }}>{sizeColumn(item)}</td>
      <td style={{ padding: 8, fontSize: 11, color: palette.subtle }}>
        {formatModified(item.updatedAt)}
      </td>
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
    color: palette.subtle,
    icon: () => <RefreshCw size={13} />,
    run: (ctx, item) => restoreItem(ctx, item.uid),
  },
  deleteForever: {
    title: "Elimina",
    color: palette.alert,
    icon: () => <Trash2 size={13} />,
    run: (ctx, item) => deleteForever(ctx, item.uid),
  },
  download: {
    title: "Scarica",
    color: palette.subtle,
    icon: () => <Download size={13} />,
    run: (ctx, item) => downloadItem(ctx, item.uid),
  },
  favorite: {
    title: "Preferiti",
    color: palette.subtle,
    icon: (item) => (item.isFavorite === true ? <StarOff size={13} /> : <Star size={13} />),
    run: (ctx, item) => toggleFavorite(ctx, item),
  },
  moveToTrash: {
    title: "Cestina",
    color: palette.subtle,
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
