// How far the file under way has got: its figures, the time left at the rate so far, and the
// pace at which they reach the page's record.

/** The file under way: bytes sent of its size, and the seconds left once they can be told. */
export interface UploadProgress {
  sent: number;
  total: number;
  secondsLeft: number | null;
}

/** The record takes a new figure at most this often: a few times a second. */
export const PROGRESS_INTERVAL_MS = 250;

/** The time left is told only once the file has been on its way this long. */
export const ESTIMATE_AFTER_MS = 1000;

interface Sample {
  at: number;
  sent: number;
}

/**
 * The seconds left at the average rate from the first report of the file to the latest; none
 * before ESTIMATE_AFTER_MS have passed or while nothing has moved since the first report.
 */
export function secondsLeft(first: Sample, latest: Sample, total: number): number | null {
  const elapsed = latest.at - first.at;
  const moved = latest.sent - first.sent;
  if (elapsed < ESTIMATE_AFTER_MS || moved <= 0) return null;
  return Math.max(0, total - latest.sent) / (moved / (elapsed / 1000));
}

/** The whole percentage sent, rounded down, so that 100 means all of it. */
export function percentSent(progress: Pick<UploadProgress, "sent" | "total">): number {
  if (progress.total <= 0) return 0;
  return Math.min(100, Math.floor((progress.sent / progress.total) * 100));
}

export interface ProgressMeter {
  /** A report of the request's body: `loaded` of its `bodyTotal` bytes have left. */
  report(loaded: number, bodyTotal: number): void;
  /** The file is done or stopped: a figure still waiting is dropped. */
  stop(): void;
}

/**
 * Turns the body's reports into the file's figures, handing them to `publish` at once for the
 * first report and at most once per PROGRESS_INTERVAL_MS afterwards; the latest report waiting
 * at the end of an interval is handed on then. The body is the whole form: its bytes are
 * scaled to the file's size, the form's own few hundred bytes spread over it.
 */
export function createProgressMeter(
  fileSize: number,
  publish: (progress: UploadProgress) => void,
  now: () => number = Date.now,
): ProgressMeter {
  let first: Sample | null = null;
  let latest: Sample | null = null;
  let lastPublished = -Infinity;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    timer = undefined;
    if (first === null || latest === null) return;
    lastPublished = now();
    publish({
      sent: latest.sent,
      total: fileSize,
      secondsLeft: secondsLeft(first, latest, fileSize),
    });
  };
  return {
    report(loaded, bodyTotal) {
      const sent =
        bodyTotal > 0 ? Math.round((fileSize * Math.min(loaded, bodyTotal)) / bodyTotal) : 0;
      latest = { at: now(), sent };
      first ??= latest;
      if (timer !== undefined) return;
      const wait = lastPublished + PROGRESS_INTERVAL_MS - latest.at;
      if (wait <= 0) flush();
      else timer = setTimeout(flush, wait);
    },
    stop() {
      clearTimeout(timer);
      timer = undefined;
      first = latest = null;
    },
  };
}
