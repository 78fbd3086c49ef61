// Which listing is shown, fetching it, and moving between folders, searches and the trash.
import { listingRequest, send } from "../api/requests";
import type { Crumb, DriveItem, StorageUsage } from "../api/types";
import { placeName } from "../derived";
import { countText } from "../format";
import { FIRST_ROW, type PageContext } from "../state";
import { announce, announceFailure } from "./announce";
import { downloadItem } from "./files";

// Number of the latest listing request of each page; only its reply may change what is shown.
const latestListing = new WeakMap<PageContext, number>();

/**
 * Fetches the listing of the current mode. Every listing starts here: the automatic triggers
 * call it when what is listed changes (`triggers.ts`), and a refresh, the host's "sync-now" and
 * the end of each change of the drive call it to list the same place again.
 *
 * Only the reply to the latest request replaces the entries, breadcrumb and quota, and
 * `listLoading` stays set until that reply has come; a refused or failed request leaves the
 * listing on show as it was and marks the drive as not up to date until a listing succeeds. The
 * end is announced with the place and the number of items, after `done` (what the action that
 * asked for the listing did) when given.
 */
export async function loadListing(ctx: PageContext, done?: string): Promise<void> {
  const seq = (latestListing.get(ctx) ?? 0) + 1;
  latestListing.set(ctx, seq);
  ctx.set({ listLoading: true });
  announce(ctx, done === undefined ? "Caricamento..." : `${done}. Caricamento...`);
  const { authToken, trashMode, searchText, currentFolderId } = ctx.get();
  const listing = await fetchListing(authToken, { trashMode, searchText, currentFolderId });
  if (latestListing.get(ctx) !== seq) return;
  if (ctx.get().authToken !== authToken) {
    // The session that asked has ended: its listing is no one's to see now.
    ctx.set({ listLoading: false });
    return;
  }
  if (listing === null) {
    const failed = "Impossibile caricare l'elenco";
    ctx.set({ listLoading: false, syncFailed: true, listingResult: { text: failed } });
    announceFailure(ctx, failed);
    return;
  }
  ctx.set({ ...listing, listLoading: false, syncFailed: false });
  const where = `${placeName(ctx.get())}, ${countText(listing.items.length)}`;
  const text = done === undefined ? where : `${done}. ${where}`;
  ctx.set({ listingResult: { text } });
  announce(ctx, text);
}

interface Listing {
  items: DriveItem[];
  crumbs: Crumb[];
  usage: StorageUsage | null;
}

/** The listing of an ok JSON reply; null when the request fails in any way. */
async function fetchListing(
  token: string,
  sel: Parameters<typeof listingRequest>[0],
): Promise<Listing | null> {
  try {
    const reply = await send(token, listingRequest(sel));
    if (!reply.ok) return null;
    return readListing(await reply.json());
  } catch {
    return null;
  }
}

/**
 * Reads a listing reply, putting an empty list, an empty list and none in place of a key that is
 * absent, null or of another kind. Entries that are not objects are dropped: they cannot be drawn.
 */
export function readListing(body: unknown): Listing {
  const reply = isRecord(body) ? body : {};
  return {
    items: recordsOf(reply.files) as unknown as DriveItem[],
    crumbs: recordsOf(reply.breadcrumb) as unknown as Crumb[],
    usage: isRecord(reply.storage) ? (reply.storage as unknown as StorageUsage) : null,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function recordsOf(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

/** Opens a folder (none is the root), leaving any search and the trash. */
export function openFolder(ctx: PageContext, target: string | null): void {
  ctx.set({ currentFolderId: target, searchText: "", trashMode: false, activeRow: FIRST_ROW });
}

/**
 * Opens the folder above the open one, with the folder just left as the list's row. The
 * breadcrumb ends with the open folder; at the root there is nothing above.
 */
export function openParentFolder(ctx: PageContext): void {
  const { currentFolderId, crumbs } = ctx.get();
  if (currentFolderId === null) return;
  const parent = crumbs.length >= 2 ? crumbs[crumbs.length - 2].uid : null;
  openFolder(ctx, parent);
  ctx.set({ activeRow: { uid: currentFolderId, index: 0 } });
}

/** An edit of the search box lists its results at once, leaving the trash. */
export function editSearch(ctx: PageContext, text: string): void {
  ctx.set({ searchText: text, trashMode: false, activeRow: FIRST_ROW });
}

/** Shows or leaves the trash; the open folder stays set beneath it. */
export function toggleTrash(ctx: PageContext): void {
  ctx.set({ trashMode: !ctx.get().trashMode, searchText: "", activeRow: FIRST_ROW });
}

/** A double-click on a row: a folder opens, anything else is downloaded. */
export function openItem(ctx: PageContext, item: Pick<DriveItem, "uid" | "type">): void {
  if (item.type === "folder") openFolder(ctx, item.uid);
  else void downloadItem(ctx, item.uid);
}
