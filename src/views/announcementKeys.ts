// Keys that tell React to draw each announcement as an element of its own.
import type { Announcement } from "../state";

const announcementKeys = new WeakMap<Announcement, number>();
let lastAnnouncementKey = 0;

/** A key of its own for each announcement record: the same text twice gets two keys. */
export function keyOf(announcement: Announcement): number {
  let key = announcementKeys.get(announcement);
  if (key === undefined) {
    key = ++lastAnnouncementKey;
    announcementKeys.set(announcement, key);
  }
  return key;
}
