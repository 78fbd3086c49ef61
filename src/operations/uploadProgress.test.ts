// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createProgressMeter,
  percentSent,
  PROGRESS_INTERVAL_MS,
  secondsLeft,
  type UploadProgress,
} from "./uploadProgress";

describe("secondsLeft", () => {
  it.each([
    { case: "a single report", first: [0, 0], latest: [0, 0], left: null },
    { case: "under a second of data", first: [0, 0], latest: [999, 500], left: null },
    { case: "nothing moved for seconds", first: [0, 100], latest: [5000, 100], left: null },
    // 1,000 bytes a second from the first report, 9,000 to go.
    { case: "a steady rate", first: [0, 0], latest: [1000, 1000], left: 9 },
    { case: "a rate measured from mid-file", first: [2000, 4000], latest: [4000, 6000], left: 4 },
    { case: "everything sent", first: [0, 0], latest: [2000, 10_000], left: 0 },
  ])("$case: $left", ({ first, latest, left }) => {
    const sample = ([at, sent]: number[]) => ({ at, sent });
    expect(secondsLeft(sample(first), sample(latest), 10_000)).toBe(left);
  });
});

describe("percentSent", () => {
  it.each([
    [0, 300, 0],
    [1, 300, 0],
    [299, 300, 99],
    [300, 300, 100],
    [0, 0, 0],
  ])("%i of %i is %i%%", (sent, total, percent) => {
    expect(percentSent({ sent, total })).toBe(percent);
  });
});

describe("createProgressMeter", () => {
  let published: UploadProgress[];
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
    published = [];
  });
  afterEach(() => vi.useRealTimers());

  // A form of 1,100 bytes carrying a file of 1,000: its bytes are scaled to the file's.
  const meter = () => createProgressMeter(1000, (p) => published.push(p));

  it("hands on the first report at once, then at most one figure per interval", () => {
    const m = meter();
    for (let at = 0; at <= 1000; at += 50) {
      m.report(at + 100, 1100);
      vi.advanceTimersByTime(50);
    }
    vi.advanceTimersByTime(PROGRESS_INTERVAL_MS);
    // Reports every 50 ms for a second: one figure at once, then one per interval, each the
    // latest at its moment, the last a quarter second after the last report.
    expect(published.map((p) => p.sent)).toEqual([91, 273, 500, 727, 955, 1000]);
    expect(published.map((p) => p.secondsLeft)).toEqual([null, null, null, null, null, 0]);
    expect(published.every((p) => p.total === 1000)).toBe(true);
  });

  it("gives the latest report that waits at the end of an interval, and no time before a second", () => {
    const m = meter();
    m.report(0, 1100);
    vi.advanceTimersByTime(100);
    m.report(110, 1100);
    vi.advanceTimersByTime(100);
    m.report(220, 1100);
    expect(published).toHaveLength(1);
    vi.advanceTimersByTime(50);
    expect(published.map((p) => [p.sent, p.secondsLeft])).toEqual([
      [0, null],
      [200, null],
    ]);
    vi.advanceTimersByTime(1750);
    m.report(550, 1100);
    // 500 bytes in two seconds from the first report: 500 more take two.
    expect(published.at(-1)).toEqual({ sent: 500, total: 1000, secondsLeft: 2 });
  });

  it("drops a waiting figure once stopped", () => {
    const m = meter();
    m.report(100, 1100);
    m.report(500, 1100);
    m.stop();
    vi.advanceTimersByTime(PROGRESS_INTERVAL_MS * 4);
    expect(published).toHaveLength(1);
  });
});
