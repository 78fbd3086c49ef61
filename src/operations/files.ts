// Operations of the main view that change the user's files or fetch one of them. Each change
// is followed by a fresh listing rather than a local edit. What an action did is announced with
// the listing that follows it; a refusal or an unreachable service is announced as a failure.
import { isAllowedDownload } from "../api/downloadOrigin";
import type { ItemResponse } from "../api/types";
import {
  type ApiRequest,
  createFolderRequest,
  itemDeleteRequest,
  itemReadRequest,
  itemUpdateRequest,
  send,
  sendWithProgress,
  uploadRequest,
} from "../api/requests";
import type { PageContext } from "../state";
import { announce, announceFailure } from "./announce";
import { askNoticePermission, noticeRunEnd } from "./desktopNotice";
import { loadListing } from "./listing";
import { createProgressMeter } from "./uploadProgress";

/** Creates a folder named as typed in the open folder (the one beneath a search or the trash). */
export async function createFolder(ctx: PageContext): Promise<void> {
  const { authToken, newFolderName, currentFolderId } = ctx.get();
  if (newFolderName.trim() === "") return;
  let reply: Response;
  try {
    reply = await send(authToken, createFolderRequest(newFolderName, currentFolderId));
  } catch {
    announceFailure(ctx, "Impossibile creare la cartella");
    return;
  }
  ctx.set({ newFolderName: "", newFolderOpen: false });
  if (reply.ok) {
    // The new folder becomes the list's row once the listing shows it.
    const uid = await createdUid(reply);
    if (uid !== null) ctx.set({ activeRow: { uid, index: ctx.get().activeRow.index } });
  } else {
    announceFailure(ctx, "Impossibile creare la cartella");
  }
  await loadListing(ctx, reply.ok ? "Cartella creata" : undefined);
}

async function createdUid(reply: Response): Promise<string | null> {
  try {
    const body: unknown = await reply.json();
    const uid = typeof body === "object" && body !== null ? (body as { uid?: unknown }).uid : null;
    return typeof uid === "string" ? uid : null;
  } catch {
    return null;
  }
}

/**
 * Whether uploads follow their progress: the page's address may say "?uploadProgress=off",
 * which sends each file as before its progress was followed, so that a measurement can set
 * the two side by side in one build. The stop button then stops the run at the next file.
 */
function followsProgress(): boolean {
  if (typeof location === "undefined") return true;
  return new URLSearchParams(location.search).get("uploadProgress") !== "off";
}

/** An upload run under way, as the banner's stop button reaches it. */
interface UploadRun {
  stop(): void;
}

/**
 * The run that the banner shows: the last to write `uploadStatus`. Two runs side by side write
 * it in turn, and the stop button stops the one whose file it names.
 */
const shownRun = new WeakMap<PageContext, UploadRun>();

/**
 * Stops the run that the banner shows: its file under way is aborted, no further file is sent,
 * and the run ends as any run does, with its listing. Nothing happens when no run is shown.
 */
export function stopUpload(ctx: PageContext): void {
  shownRun.get(ctx)?.stop();
}

/**
 * Uploads the files one at a time into the folder open when the run starts. A file the service
 * refuses is passed over; an unreachable service, or the banner's stop, ends the run. One
 * listing follows the run. While a file is on its way `uploadProgress` follows it, a few times
 * a second and only for the run that the banner shows.
 * The run belongs to the session it began in: once that has ended (sign-out, which also hides
 * the banner), it sends no further file and changes nothing.
 */
export async function uploadFiles(ctx: PageContext, files: readonly File[]): Promise<void> {
  const { authToken, currentFolderId } = ctx.get();
  const sessionEnded = () => ctx.get().authToken !== authToken;
  const stopper = new AbortController();
  const run: UploadRun = { stop: () => stopper.abort() };
  const isShown = () => shownRun.get(ctx) === run;
  ctx.set({ uploading: true });
  if (files.length > 0) {
    askNoticePermission();
    announce(
      ctx,
      files.length === 1 ? "Caricamento di 1 file" : `Caricamento di ${files.length} file`,
    );
  }
  let sent = 0;
  const failed: string[] = [];
  for (const [index, file] of files.entries()) {
    if (sessionEnded()) return;
    if (stopper.signal.aborted) break;
    shownRun.set(ctx, run);
    ctx.set({
      uploadStatus: `${index + 1}/${files.length}: ${file.name}`,
      uploadProgress: { sent: 0, total: file.size, secondsLeft: null },
    });
    // Stopped by what the new line drew (or said): the file is not sent.
    if (stopper.signal.aborted) break;
    const meter = createProgressMeter(file.size, (uploadProgress) => {
      if (isShown() && !sessionEnded()) ctx.set({ uploadProgress });
    });
    let reply: Response;
    try {
      const request = uploadRequest(file, currentFolderId);
      reply = await (followsProgress()
        ? sendWithProgress(authToken, request, {
            signal: stopper.signal,
            onProgress: meter.report,
          })
        : send(authToken, request));
    } catch {
      if (!stopper.signal.aborted) failed.push(...files.slice(index).map((f) => f.name));
      break;
    } finally {
      meter.stop();
    }
    if (reply.ok) {
      sent++;
      if (index < files.length - 1 && !sessionEnded()) announce(ctx, `${file.name} caricato`);
    } else {
      failed.push(file.name);
    }
  }
  if (sessionEnded()) return;
  if (isShown()) shownRun.delete(ctx);
  ctx.set({ uploading: false, uploadStatus: "", uploadProgress: null });
  if (files.length > 0) noticeRunEnd(sent, files.length);
  if (failed.length > 0) announceFailure(ctx, `Caricamento non riuscito: ${failed.join(", ")}`);
  const done = sent === 1 ? "1 file caricato" : `${sent} file caricati`;
  await loadListing(ctx, stopper.signal.aborted ? `Caricamento interrotto, ${done}` : done);
}

/**
 * Uploads what the file picker reports and empties the picker, so that choosing the same files
 * again is a new choice that uploads them again.
 */
export function uploadChosenFiles(
  ctx: PageContext,
  input: { readonly files: ArrayLike<File> | null; value: string },
): Promise<void> {
  const files = Array.from(input.files ?? []);
  input.value = "";
  return uploadFiles(ctx, files);
}

/**
 * Opens the file's download link in a new window when it leads to the service's origin or to one
 * of the storage's. A link elsewhere is refused and logged (its origin only: the rest of a link
 * may carry a signature).
 */
export async function downloadItem(ctx: PageContext, uid: string): Promise<void> {
  try {
    const reply = await send(ctx.get().authToken, itemReadRequest(uid));
    if (reply.ok) {
      const body = (await reply.json()) as ItemResponse | null;
      const url = body?.downloadUrl;
      if (isAllowedDownload(url)) {
        ctx.openWindow(url);
        announce(ctx, "Download avviato");
        return;
      }
      if (typeof url === "string" && url !== "") {
        console.warn(`download link refused: it leads to ${originOf(url)}`);
      }
    }
  } catch {
    // Unreachable, or a body that is not JSON: nothing to open.
  }
  announceFailure(ctx, "Impossibile scaricare il file");
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return "no address";
  }
}

/** Sends the opposite of the favourite flag as last listed (an item without one is no favourite). */
export function toggleFavorite(
  ctx: PageContext,
  item: { uid: string; isFavorite?: boolean | null },
): Promise<void> {
  const adding = item.isFavorite !== true;
  return changeThenList(ctx, itemUpdateRequest(item.uid, { isFavorite: adding }), {
    done: adding ? "Aggiunto ai preferiti" : "Rimosso dai preferiti",
    failed: "Impossibile aggiornare i preferiti",
  });
}

export function moveToTrash(ctx: PageContext, uid: string): Promise<void> {
  return changeThenList(ctx, itemUpdateRequest(uid, { isDeleted: true }), {
    done: "Spostato nel cestino",
    failed: "Impossibile spostare nel cestino",
  });
}

export function restoreItem(ctx: PageContext, uid: string): Promise<void> {
  return changeThenList(ctx, itemUpdateRequest(uid, { isDeleted: false }), {
    done: "Ripristinato",
    failed: "Impossibile ripristinare",
  });
}

export function deleteForever(ctx: PageContext, uid: string): Promise<void> {
  return changeThenList(ctx, itemDeleteRequest(uid), {
    done: "Eliminato definitivamente",
    failed: "Impossibile eliminare",
  });
}

/** The parts of a drag event the drop area reads; both DOM and React drag events have them. */
export interface DropEvent {
  preventDefault(): void;
  dataTransfer: { readonly files: ArrayLike<File> } | null;
}

/** Accepts whatever is dragged over the main view, so that the web view will not open it. */
export function onDragOver(ctx: PageContext, event: DropEvent): void {
  event.preventDefault();
  ctx.set({ dropActive: true });
}

/** Also raised when the pointer passes between elements; the next drag-over shows the overlay again. */
export function onDragLeave(ctx: PageContext): void {
  ctx.set({ dropActive: false });
}

/** Uploads the dropped files in the order the drop lists them; a drop without files sends nothing. */
export async function onDrop(ctx: PageContext, event: DropEvent): Promise<void> {
  event.preventDefault();
  ctx.set({ dropActive: false });
  const files = Array.from(event.dataTransfer?.files ?? []);
  if (files.length > 0) await uploadFiles(ctx, files);
}

/**
 * Sends a change and lists again after any reply; a refusal lists too, since the service may
 * have changed something. An unreachable service lists nothing.
 */
async function changeThenList(
  ctx: PageContext,
  request: ApiRequest,
  texts: { done: string; failed: string },
): Promise<void> {
  let reply: Response;
  try {
    reply = await send(ctx.get().authToken, request);
  } catch {
    announceFailure(ctx, texts.failed);
    return;
  }
  if (!reply.ok) announceFailure(ctx, texts.failed);
  await loadListing(ctx, reply.ok ? texts.done : undefined);
}
