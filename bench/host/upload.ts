// The cost of following an upload's progress, in the real host against the local service on
// loopback: a 1 GiB file chosen in the page's file input, from the choice to the listing that
// shows it, with the page's progress (an XMLHttpRequest whose progress reaches the banner a few
// times a second) and without it (the same build at "?uploadProgress=off": the plain fetch the
// page sent before). Peak memory is the proportional set size of the host's whole process tree
// (host, web and network processes), sampled every 50 ms, above its level just before.
//
//   npx tsx bench/host/upload.ts
//
// The sides run alternately, RUNS times each (3 unless set), and the median of each side and of
// the rounds' ratios is reported; BENCH_SMOKE=1 runs one round of a 64 MiB file. Needs the page
// built (npm run build), the automation host (build/automation) and the service's port free.
import { mkdtemp, rm, truncate, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DEMO, Desktop, Service } from "../../e2e/host/harness";
import { shown, signIn, text } from "../../e2e/host/page";
import { deadline, median, ms, processTree, progress, pss, report, size, type Row } from "../common";

const MIB = 1024 * 1024;
const FILE_MIB = size("UPLOAD_MIB", 1024, 64);
const RUNS = size("RUNS", 3, 1);
const SAMPLE_MS = 50;
const SIDES = [
  { name: "with progress", query: "" },
  { name: "without progress", query: "?uploadProgress=off" },
] as const;

interface Figures {
  ms: number;
  peakBytes: number;
}

const mib = (bytes: number) => `${(bytes / MIB).toFixed(1)} MiB`;

async function main(): Promise<void> {
  const folder = await mkdtemp(join(tmpdir(), "orvella-bench-upload-"));
  const desktop = await Desktop.start();
  const service = await Service.start();
  const host = await desktop.startHost();
  try {
    // A sparse file: read as zeros, it takes no room on the disk.
    const path = join(folder, "grande.bin");
    await writeFile(path, "");
    await truncate(path, FILE_MIB * MIB);
    await signIn(host, DEMO.email, DEMO.password);
    await shown(text(host, "Benvenuto.txt"));
    const page = (await host.getUrl()).split("?")[0];
    const drive = await service.demoDrive();

    const upload = async (query: string): Promise<Figures> => {
      // The kept token signs the reloaded page in again.
      await host.url(`${page}${query}`);
      await shown(text(host, "Benvenuto.txt"));
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const tree = processTree(desktop.driverPid).slice(1);
      const before = pss(tree);
      let peak = before;
      const sampler = setInterval(() => {
        peak = Math.max(peak, pss(processTree(desktop.driverPid).slice(1)));
      }, SAMPLE_MS);
      const started = performance.now();
      try {
        await host.$("input[type=file]").addValue(path);
        await deadline(
          host.waitUntil(async () => (await drive.list("search=grande")).length === 1, {
            timeout: 600_000,
            interval: 50,
          }),
          600,
          "the uploaded file in the listing",
        );
        await shown(text(host, "grande.bin"));
      } finally {
        clearInterval(sampler);
      }
      const elapsed = performance.now() - started;
      const [item] = await drive.list("search=grande");
      await drive.deleteForever(item.uid);
      return { ms: elapsed, peakBytes: peak - before };
    };

    const results = new Map<string, Figures[]>(SIDES.map((side) => [side.name, []]));
    for (let round = 1; round <= RUNS; round++) {
      for (const side of round % 2 === 1 ? SIDES : [...SIDES].reverse()) {
        const figures = await upload(side.query);
        results.get(side.name)!.push(figures);
        progress(
          `round ${round}, ${side.name}: ${ms(figures.ms)}, peak +${mib(figures.peakBytes)}`,
        );
      }
    }

    const [withProgress, without] = SIDES.map((side) => results.get(side.name)!);
    const ratio = (key: keyof Figures) =>
      median(withProgress.map((w, i) => w[key] / Math.max(1, without[i][key]))).toFixed(2);
    const benchmark = `upload of ${FILE_MIB} MiB, median of ${RUNS}`;
    const rows: Row[] = [
      {
        benchmark: `${benchmark}: time`,
        engine: "WebKitGTK host",
        measured: ms(median(withProgress.map((f) => f.ms))),
        against: `${ms(median(without.map((f) => f.ms)))} without progress`,
        ratio: ratio("ms"),
        target: "—",
      },
      {
        benchmark: `${benchmark}: peak memory above rest`,
        engine: "WebKitGTK host",
        measured: mib(median(withProgress.map((f) => f.peakBytes))),
        against: `${mib(median(without.map((f) => f.peakBytes)))} without progress`,
        ratio: ratio("peakBytes"),
        target: "—",
      },
    ];
    report(rows);
  } finally {
    await host.deleteSession().catch(() => {});
    await Promise.all([desktop.close(), service.close(), rm(folder, { recursive: true })]);
  }
}

await main();
