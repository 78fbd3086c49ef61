// Values computed from the page record at every redraw; none of them is stored.
import type { DriveItem, StorageUsage } from "./api/types";
import type { PageState } from "./state";

/** The quota's percentage as received, or 0 when there is no number. */
export function usagePercent(usage: StorageUsage | null): number {
  const percentage: unknown = usage?.percentage;
  return typeof percentage === "number" && percentage !== 0 && !Number.isNaN(percentage)
    ? percentage
    : 0;
}

export function meterColor(percent: number): string {
  if (percent > 90) return "#f87171";
  if (percent > 70) return "#fbbf24";
  return "#FCD34D";
}

/** Width of the meter's fill in percent of the meter; never beyond its ends. */
export function meterFill(percent: number): number {
  return Math.max(0, Math.min(percent, 100));
}

export interface SignInButton {
  enabled: boolean;
  label: string;
  dimmed: boolean;
}

/** A field of blanks counts as filled. */
export function signInButton(
  state: Pick<PageState, "signingIn" | "emailInput" | "passwordInput">,
): SignInButton {
  return {
    enabled: !state.signingIn && state.emailInput !== "" && state.passwordInput !== "",
    label: state.signingIn ? "Accesso..." : "Accedi",
    dimmed: state.signingIn,
  };
}

export type FileAreaContent = "loading" | "empty" | "table";

export function fileAreaContent(state: Pick<PageState, "listLoading" | "items">): FileAreaContent {
  if (state.listLoading) return "loading";
  return state.items.length === 0 ? "empty" : "table";
}

export function emptyMessage(trashMode: boolean): string {
  return trashMode ? "Cestino vuoto" : "Nessun file";
}

export type RowAction = "restore" | "deleteForever" | "download" | "favorite" | "moveToTrash";

/** In the trash every row can be restored or deleted; elsewhere only files can be downloaded. */
export function rowActions(trashMode: boolean, item: Pick<DriveItem, "type">): RowAction[] {
  if (trashMode) return ["restore", "deleteForever"];
  return item.type === "file"
    ? ["download", "favorite", "moveToTrash"]
    : ["favorite", "moveToTrash"];
}

/**
 * Where the listing is, as the table's name and the listing's end say it: "Cestino", the search,
 * the open folder (the breadcrumb's last entry) or "Home".
 */
export function placeName(
  state: Pick<PageState, "trashMode" | "searchText" | "currentFolderId" | "crumbs">,
): string {
  if (state.trashMode) return "Cestino";
  if (state.searchText !== "") return `Ricerca: ${state.searchText}`;
  if (state.currentFolderId === null) return "Home";
  const last = state.crumbs.at(-1);
  const name = typeof last?.name === "string" ? last.name : "";
  return name === "" ? "Cartella" : name;
}

export type SyncForm = "syncing" | "failed" | "upToDate";

/** The title bar's indicator: a sync under way, else whether the last listing failed. */
export function syncIndicator(state: Pick<PageState, "syncing" | "syncFailed">): {
  form: SyncForm;
  label: string;
} {
  if (state.syncing) return { form: "syncing", label: "Sincronizzazione..." };
  if (state.syncFailed) return { form: "failed", label: "Non aggiornato" };
  return { form: "upToDate", label: "Aggiornato" };
}
