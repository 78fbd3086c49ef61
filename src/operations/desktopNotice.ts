// The desktop notification that tells of an upload run ended while the window was behind
// others. The web view's own notifications carry it; the host grants them to this page alone.

export const NOTICE_TITLE = "Orvella Drive";

/** "Caricati 4 file su 5"; one file sent is "Caricato 1 file su ...". */
export function runEndText(sent: number, total: number): string {
  return `${sent === 1 ? "Caricato" : "Caricati"} ${sent} file su ${total}`;
}

function notifications(): typeof Notification | undefined {
  return typeof Notification === "undefined" ? undefined : Notification;
}

/** Asks for the permission when nobody has answered yet; an answer already given stands. */
export function askNoticePermission(): void {
  const facility = notifications();
  if (facility?.permission !== "default") return;
  try {
    void facility.requestPermission().catch(() => undefined);
  } catch {
    // A web view without the promise form, or one that refuses to ask: nothing is shown.
  }
}

/**
 * Tells of a run's end when the window is not the active one and the permission is granted;
 * while the window is active the banner's going and the announcement are enough.
 */
export function noticeRunEnd(sent: number, total: number): void {
  const facility = notifications();
  if (facility?.permission !== "granted") return;
  if (typeof document === "undefined" || document.hasFocus()) return;
  try {
    const notice = new facility(NOTICE_TITLE, { body: runEndText(sent, total) });
    notice.onclick = () => window.focus();
  } catch {
    // The facility refused to show it: the listing still tells the outcome.
  }
}
