// One row of the file table: icon, name, marks, size, modification time and action buttons.
import type { DriveItem } from "../api/types";
import { usePageContext } from "../context";
import { rowActions, type RowAction } from "../derived";
import { formatModified, itemKind, rowName, sizeColumn, textOf } from "../format";
import {
  deleteForever,
  downloadItem,
  moveToTrash,
  restoreItem,
  toggleFavorite,
} from "../operations/files";
import { openItem } from "../operations/listing";
import type { PageContext } from "../state";
import { ariaRowIndex } from "./rowWindow";
import { tableClass } from "./tableSheet";

export interface FileRowProps {
  item: DriveItem;
  trashMode: boolean;
  /** The entry's place in the listing. */
  index: number;
  /** The list's row: the one Tab stop of the list, with its buttons after it. */
  active: boolean;
  /** The element that describes the row: how the listing that gave it the focus ended. */
  describedBy?: string;
}

/** Drawn again only when its props change: the table memoises it. Its look is the table's sheet. */
export function FileRow({ item, trashMode, index, active, describedBy }: FileRowProps) {
  const ctx = usePageContext();
  const shares: unknown = (item.en as Partial<DriveItem["en"]> | null | undefined)?.shares;
  const c = tableClass;
  return (
    <tr
      aria-rowindex={ariaRowIndex(index)}
      aria-label={rowName(item)}
      aria-describedby={describedBy}
      // The list's row is the one its keys act on: selection follows the focus.
      aria-selected={active}
      tabIndex={active ? 0 : -1}
      className={c.row}
      onDoubleClick={() => openItem(ctx, item)}
    >
      <td className={c.nameCell}>
        <span className={c.nameLine}>
          <span className={`${c.name} ${c.kind(itemKind(item.mimeType, item.type))}`}>
            {textOf(item.name)}
          </span>
          {/* The kind and the marks are told by the row's name; here they are pictures. */}
          {item.isFavorite === true && <span className={c.mark("favorite")} aria-hidden="true" />}
          {typeof shares === "number" && shares > 0 && (
            <span className={c.mark("shared")} aria-hidden="true" />
          )}
        </span>
      </td>
      <td className={c.sizeCell}>{sizeColumn(item)}</td>
      <td className={c.modifiedCell}>{formatModified(item.updatedAt)}</td>
      {/* A double-click on an action button is two presses of it, not a double-click of the row. */}
      <td className={c.actionCell} onDoubleClick={(e) => e.stopPropagation()}>
        <span className={c.actions}>
          {rowActions(trashMode, item).map((action) => {
            const { title, run } = ACTIONS[action];
            const favourite = item.isFavorite === true;
            const icon = action === "favorite" && favourite ? "unfavorite" : action;
            return (
              <button
                key={action}
                type="button"
                title={title}
                // Named with the item, so that a list of buttons read out of the row still says which.
                aria-label={`${title} ${textOf(item.name)}`}
                aria-pressed={action === "favorite" ? favourite : undefined}
                tabIndex={active ? 0 : -1}
                className={`${c.button} ${c.action(icon)}`}
                onClick={() => void run(ctx, item)}
              />
            );
          })}
        </span>
      </td>
    </tr>
  );
}

const ACTIONS: Record<
  RowAction,
  { title: string; run: (ctx: PageContext, item: DriveItem) => Promise<void> }
> = {
  restore: { title: "Ripristina", run: (ctx, item) => restoreItem(ctx, item.uid) },
  deleteForever: { title: "Elimina", run: (ctx, item) => deleteForever(ctx, item.uid) },
  download: { title: "Scarica", run: (ctx, item) => downloadItem(ctx, item.uid) },
  favorite: { title: "Preferiti", run: (ctx, item) => toggleFavorite(ctx, item) },
  moveToTrash: { title: "Cestina", run: (ctx, item) => moveToTrash(ctx, item.uid) },
};
