// Display texts and icons made from the service's raw values.
import type { LucideIcon } from "lucide-react";
import { Archive, File, FileText, Film, Folder, Image, Music } from "lucide-react";
import type { DriveItem } from "./api/types";
import { APP_VERSION } from "./config";

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** Reads a byte count: a number as is, a text as a leading decimal integer; else NaN. */
function readBytes(value: unknown): number {
  if (typeof value === "number") return value;
  if (typeof value === "string") return parseInt(value, 10);
  return NaN;
}

/**
 * A byte count in units of 1024 with at most one decimal, rounded half up after the unit is
 * chosen (1048575 bytes are "1024 KB"). Nothing, an unreadable text and 0 give "0 B"; a negative
 * count keeps its sign; below 1 byte stays in bytes and from 1024 TB up stays in terabytes.
 */
export function formatSize(value: unknown): string {
  const bytes = readBytes(value);
  if (bytes === 0 || !Number.isFinite(bytes)) return "0 B";
  if (bytes < 0) return `-${formatSize(-bytes)}`;
  let unit = 0;
  while (unit < UNITS.length - 1 && bytes >= 1024 ** (unit + 1)) unit++;
  const quotient = bytes / 1024 ** unit;
  // Split off the whole part, which is exact, so that the half-way test of the tenths is exact
  // too instead of suffering the rounding of quotient * 10.
  let whole = Math.floor(quotient);
  let tenths = Math.round((quotient - whole) * 10);
  if (tenths === 10) {
    whole += 1;
    tenths = 0;
  }
  return `${tenths === 0 ? whole : `${whole}.${tenths}`} ${UNITS[unit]}`;
}

/** The kinds of item that have an icon of their own. */
export type ItemKind = "folder" | "file" | "image" | "video" | "audio" | "pdf" | "archive";

export interface ItemIcon {
  Icon: LucideIcon;
  color: string;
}

/** Each kind's icon and colour. */
export const ITEM_ICONS: Record<ItemKind, ItemIcon> = {
  folder: { Icon: Folder, color: "#FCD34D" },
  file: { Icon: File, color: "#999" },
  image: { Icon: Image, color: "#60a5fa" },
  video: { Icon: Film, color: "#a78bfa" },
  audio: { Icon: Music, color: "#34d399" },
  pdf: { Icon: FileText, color: "#f87171" },
  archive: { Icon: Archive, color: "#f59e0b" },
};

/** The kind of an item; every test is case-sensitive and the first that applies wins. */
export function itemKind(mimeType: unknown, type: unknown): ItemKind {
  if (type === "folder") return "folder";
  if (typeof mimeType !== "string" || mimeType === "") return "file";
  if (mimeType.startsWith("image/")) return "image";
  if (mimeType.startsWith("video/")) return "video";
  if (mimeType.startsWith("audio/")) return "audio";
  if (mimeType.includes("pdf")) return "pdf";
  if (mimeType.includes("zip") || mimeType.includes("rar")) return "archive";
  return "file";
}

/** The icon of an item by kind. */
export function iconForItem(mimeType: unknown, type: unknown): ItemIcon {
  return ITEM_ICONS[itemKind(mimeType, type)];
}

/** Shown in place of a value the service left out or sent unreadable. */
export const MISSING = "—";

const modifiedFormat = new Intl.DateTimeFormat("it-IT", {
  day: "2-digit",
  month: "short",
  hour: "2-digit",
  minute: "2-digit",
});

/** Day, short month and 24-hour time in the local time zone, as the Italian locale joins them. */
export function formatModified(updatedAt: unknown): string {
  if (typeof updatedAt !== "string") return MISSING;
  const date = new Date(updatedAt);
  return Number.isNaN(date.getTime()) ? MISSING : modifiedFormat.format(date);
}

/** A file's size, or the number of entries of a folder. */
export function sizeColumn(item: Pick<DriveItem, "type" | "size" | "en">): string {
  if (item.type === "file") return formatSize(item.size);
  const children: unknown = (item.en as Partial<DriveItem["en"]> | null | undefined)?.children;
  return typeof children === "number" && Number.isFinite(children) ? String(children) : MISSING;
}

/** A number of items as read out: "1 elemento", "3 elementi". */
export function countText(count: number): string {
  return count === 1 ? "1 elemento" : `${count} elementi`;
}

/**
 * A row as a screen reader names it: the item's name, its kind, its size or number of entries,
 * and its favourite and shared marks.
 */
export function rowName(
  item: Pick<DriveItem, "name" | "type" | "size" | "en" | "isFavorite">,
): string {
  const en = item.en as Partial<DriveItem["en"]> | null | undefined;
  const parts = [textOf(item.name)];
  if (item.type === "folder") {
    parts.push("cartella");
    const children: unknown = en?.children;
    if (typeof children === "number" && Number.isFinite(children)) parts.push(countText(children));
  } else {
    parts.push("file", formatSize(item.size));
  }
  if (item.isFavorite === true) parts.push("preferito");
  const shares: unknown = en?.shares;
  if (typeof shares === "number" && shares > 0) parts.push("condiviso");
  return parts.join(", ");
}

export function itemCountText(count: number): string {
  return `${count} elementi — v${APP_VERSION}`;
}

export function quotaText(used: unknown, limit: unknown): string {
  return `${formatSize(used)} / ${formatSize(limit)}`;
}

/** The percentage as received, in its shortest decimal form. */
export function percentText(percent: number): string {
  return `${percent}%`;
}

/** A name from the service as text, whatever it was sent as. */
export function textOf(value: unknown): string {
  return typeof value === "string" || typeof value === "number" ? String(value) : "";
}

/** The file's sent bytes of its size, as "1.5 MB di 300 MB". */
export function sentText(sent: number, total: number): string {
  return `${formatSize(sent)} di ${formatSize(total)}`;
}

/**
 * The time left of an upload, rounded up: seconds under a minute, minutes under an hour, then
 * hours and minutes ("40 s rimanenti", "3 min rimanenti", "1 h 5 min rimanenti").
 */
export function timeLeftText(seconds: number): string {
  const whole = Math.max(1, Math.ceil(seconds));
  if (whole < 60) return `${whole} s rimanenti`;
  const minutes = Math.ceil(whole / 60);
  if (minutes < 60) return `${minutes} min rimanenti`;
  return `${Math.floor(minutes / 60)} h ${minutes % 60} min rimanenti`;
}
