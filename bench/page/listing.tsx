// The listings the benchmark page's drive service answers with, made up the same way on every
// run: mostly files of every kind, a folder every tenth entry, some favourites and shares.
import type { DriveItem, ListingResponse } from "../../src/api/types";

const KINDS = [
  ["pdf", "application/pdf"],
  ["png", "image/png"],
  ["mp4", "video/mp4"],
  ["mp3", "audio/mpeg"],
  ["zip", "application/zip"],
  ["txt", "text/plain"],
] as const;

const START = Date.UTC(2024, 2, 5, 8, 0);

export function makeItems(count: number, prefix = "documento"): DriveItem[] {
  const items: DriveItem[] = [];
  for (let i = 0; i < count; i++) {
    const [ext, mimeType] = KINDS[i % KINDS.length];
    const folder = i % 10 === 0;
    items.push({
      uid: `u${i}`,
      name: folder ? `${prefix} ${i}` : `${prefix}-${i}.${ext}`,
      type: folder ? "folder" : "file",
      mimeType: folder ? null : mimeType,
      size: folder ? 0 : i * 1234 + 17,
      updatedAt: new Date(START + i * 60_000).toISOString(),
      isFavorite: i % 7 === 0,
      en: { shares: i % 11 === 0 ? 1 : 0, children: i % 5 },
    });
  }
  return items;
}

export function listingBody(items: DriveItem[]): string {
  const body: ListingResponse = {
    files: items,
    breadcrumb: [{ uid: "d0", name: "Il mio Drive" }],
    storage: { used: 2684354560, limit: 10737418240, percentage: 25 },
  };
  return JSON.stringify(body);
}
