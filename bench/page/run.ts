// Runs the page benchmarks in Chromium (Debian's, through playwright-core) and in WebKitGTK (a
// bare web view painting as the host does, bench/page/webkit-probe.c, under Xvfb) and prints
// one table.
//
//   npx tsx bench/page/run.ts [listing] [unrelated] [search]
//   (ENGINES=chromium,webkitgtk and SIZES=10000,50000 narrow them)
//
// Every run loads the benchmark page afresh. The large listing runs the drive page and the
// plain-DOM floor alternately, RUNS times each (5 unless set), and reports the median of each
// side and the median of the pairs' ratios, beside the engine's own frame (the same scroll over
// ten rows, which leave nothing to scroll). Figures are printed, never judged here. BENCH_SMOKE=1
// runs each once with 1,000 items and 5 search runs. Each wait of the page has a deadline and
// names what did not come; the engine's side is ended a little after it.
import { execFileSync, spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { extname, join, resolve } from "node:path";
import { chromium, type Browser } from "playwright-core";
import {
  deadline,
  median,
  ms,
  privateDisplay,
  progress,
  report,
  runEach,
  size,
  SMOKE,
  type Row,
} from "../common";

const ROOT = resolve(import.meta.dirname, "../..");
const PAGE_DIR = join(ROOT, "build/bench-page");
const PROBE = join(ROOT, "build/bench-probe/webkit-probe");
const RUNS = size("RUNS", 5, 1);
const SEARCH_RUNS = size("SEARCH_RUNS", 100, 5);
const ENGINES = (process.env.ENGINES ?? "chromium,webkitgtk").split(",");
const LISTING_SIZES = (process.env.SIZES ?? (SMOKE ? "1000" : "10000,50000"))
  .split(",")
  .map(Number);
/** The listing under the unrelated changes. */
const UNRELATED_ITEMS = SMOKE ? 1000 : 10000;
/** What the engine's side is given beyond the page's own deadline, to report it. */
const MARGIN_SECONDS = 30;

type Result = Record<string, number | string>;
type Engine = (query: string, seconds: number) => Promise<Result>;

function build(): void {
  execFileSync("npx", ["vite", "build", "-c", "bench/page/vite.config.ts"], {
    cwd: ROOT,
    stdio: ["ignore", "ignore", "inherit"],
    env: { ...process.env, VITE_CONFIG_NATIVE_IGNORE_WARNING: "true" },
  });
  execFileSync("mkdir", ["-p", join(ROOT, "build/bench-probe")]);
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1"], {
    encoding: "utf8",
  });
  execFileSync("sh", ["-c", `cc -O2 bench/page/webkit-probe.c ${flags.trim()} -o "${PROBE}"`], {
    cwd: ROOT,
    stdio: "inherit",
  });
}

const TYPES: Record<string, string> = { ".html": "text/html", ".js": "text/javascript" };

function serve(): Promise<{ server: Server; origin: string }> {
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://x").pathname;
    const file = join(PAGE_DIR, path === "/" ? "index.html" : path);
    readFile(file).then(
      (bytes) => {
        response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "text/plain" });
        response.end(bytes);
      },
      () => response.writeHead(404).end(),
    );
  });
  return new Promise((done) =>
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address !== null ? address.port : 0;
      done({ server, origin: `http://127.0.0.1:${port}` });
    }),
  );
}

async function chromiumEngine(origin: string): Promise<{ run: Engine; close(): Promise<void> }> {
  const browser: Browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--no-first-run", "--disable-background-networking"],
  });
  return {
    async run(query, seconds) {
      const context = await browser.newContext({ viewport: { width: 900, height: 620 } });
      try {
        const page = await context.newPage();
        await page.goto(`${origin}/?${query}&wait=${seconds}`, { timeout: 60_000 });
        const handle = await page
          .waitForFunction(() => (window as { benchResult?: Result }).benchResult, null, {
            timeout: (seconds + MARGIN_SECONDS) * 1000,
            polling: 200,
          })
          .catch(() => {
            throw new Error(`no result of ${query} from Chromium within ${seconds} s`);
          });
        return (await handle.jsonValue()) as Result;
      } finally {
        await deadline(context.close(), MARGIN_SECONDS, "the end of a Chromium page");
      }
    },
    close: () => browser.close(),
  };
}

function webkitEngine(origin: string, env: NodeJS.ProcessEnv): Engine {
  return (query, seconds) => {
    let out = "";
    let errors = "";
    // In a process group of its own with its engine's processes: a web process busy with a
    // long task outlives the window it served, and ending the group ends it too.
    const probe = spawn(
      PROBE,
      [`${origin}/?${query}&wait=${seconds}`, String(seconds + MARGIN_SECONDS)],
      { env, stdio: ["ignore", "pipe", "pipe"], detached: true },
    );
    const endGroup = () => {
      try {
        process.kill(-probe.pid!, "SIGKILL");
      } catch {
        // the group has ended already
      }
    };
    probe.stdout.on("data", (data) => (out += String(data)));
    probe.stderr.on("data", (data) => (errors = (errors + String(data)).slice(-2000)));
    const result = new Promise<Result>((done, fail) => {
      probe.once("error", fail);
      probe.once("exit", (code, signal) => {
        endGroup();
        if (code === 0) return done(JSON.parse(out) as Result);
        const end = code ?? signal;
        fail(
          new Error(`no result of ${query} from WebKitGTK (ended with ${end}): ${errors.trim()}`),
        );
      });
    });
    return deadline(
      result,
      seconds + 2 * MARGIN_SECONDS,
      `a result of ${query} from WebKitGTK`,
      endGroup,
    );
  };
}

const num = (result: Result, key: string) => {
  if (typeof result.error === "string") throw new Error(result.error);
  if (typeof result[key] !== "number") throw new Error(`no ${key} in ${JSON.stringify(result)}`);
  return result[key];
};

async function largeListing(engines: Record<string, Engine>): Promise<Row[]> {
  const rows: Row[] = [];
  for (const [name, run] of Object.entries(engines)) {
    // The engine's own frame: the same scroll where ten rows leave nothing to scroll or draw.
    const idle: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      idle.push(num(await run("bench=listing&side=page&n=10", 120), "scrollMeanMs"));
    }
    for (const n of LISTING_SIZES) {
      const page: Result[] = [];
      const floor: Result[] = [];
      const failures: string[] = [];
      for (let i = 0; i < RUNS; i++) {
        // 50,000 rows built at once take minutes on a busy machine. A round that fails (a side
        // out of time) is left out and named in the row; the others still count.
        try {
          const pair = [
            await run(`bench=listing&side=page&n=${n}`, 900),
            await run(`bench=listing&side=dom&n=${n}`, 900),
          ];
          page.push(pair[0]);
          floor.push(pair[1]);
        } catch (error) {
          failures.push(String(error));
        }
        progress(`large listing ${n} ${name}: run ${i + 1} of ${RUNS}`);
      }
      const failed =
        failures.length === 0
          ? ""
          : `; ${failures.length} of ${RUNS} rounds failed: ${failures[0]}`;
      if (page.length === 0) {
        rows.push({
          benchmark: `large listing ${n.toLocaleString("en")}`,
          engine: name,
          measured: `failed${failed}`,
          against: "—",
          ratio: "—",
          target: "≤ 1.5",
        });
        continue;
      }
      const ratios = page.map((r, i) => num(r, "ms") / num(floor[i], "ms"));
      const scroll = (results: Result[]) =>
        `scroll ${ms(median(results.map((r) => num(r, "scrollMeanMs"))))} mean, ` +
        `${ms(median(results.map((r) => num(r, "scrollWorstMs"))))} worst frame`;
      rows.push({
        benchmark: `large listing ${n.toLocaleString("en")}`,
        engine: name,
        measured: `${ms(median(page.map((r) => num(r, "ms"))))}; ${scroll(page)}${failed}`,
        against:
          `plain DOM ${ms(median(floor.map((r) => num(r, "ms"))))}; ${scroll(floor)}; ` +
          `a frame with nothing to draw ${ms(median(idle))}`,
        ratio: median(ratios).toFixed(2),
        target: "≤ 1.5",
      });
    }
  }
  return rows;
}

async function unrelatedChange(engines: Record<string, Engine>): Promise<Row[]> {
  const rows: Row[] = [];
  for (const [name, run] of Object.entries(engines)) {
    // The same changes with one item listed: what the engine's frame costs without the listing.
    const results: Result[] = [];
    const alone: Result[] = [];
    for (let i = 0; i < RUNS; i++) {
      results.push(await run(`bench=unrelated&n=${UNRELATED_ITEMS}`, 300));
      alone.push(await run("bench=unrelated&n=1", 300));
    }
    const of = (from: Result[], key: string) => ms(median(from.map((r) => num(r, key))));
    const changes = (from: Result[]) =>
      `overlay on ${of(from, "overlayShowMs")}, off ${of(from, "overlayHideMs")}; ` +
      `new-folder keystroke ${of(from, "keystrokeMs")}`;
    rows.push({
      benchmark: `unrelated change ${UNRELATED_ITEMS.toLocaleString("en")}`,
      engine: name,
      measured: changes(results),
      against: `one item listed: ${changes(alone)}; a frame with no change ${of(results, "idleFrameMs")}`,
      ratio: "—",
      target: "≤ 16 ms",
    });
  }
  return rows;
}

async function searchTyping(engines: Record<string, Engine>): Promise<Row[]> {
  const rows: Row[] = [];
  for (const [name, run] of Object.entries(engines)) {
    const result = await run(`bench=search&n=1000&runs=${SEARCH_RUNS}`, 60 + SEARCH_RUNS * 3);
    rows.push({
      benchmark: "search typing",
      engine: name,
      measured: `last keystroke's listing shown in ${num(result, "right")} of ${num(result, "runs")} runs`,
      against: "—",
      ratio: "—",
      target: `${SEARCH_RUNS} of ${SEARCH_RUNS}`,
    });
  }
  return rows;
}

const BENCHES = { listing: largeListing, unrelated: unrelatedChange, search: searchTyping };

async function main(): Promise<void> {
  const chosen = process.argv.slice(2);
  const names = (chosen.length > 0 ? chosen : Object.keys(BENCHES)) as (keyof typeof BENCHES)[];
  build();
  const { server, origin } = await serve();
  const chrome = ENGINES.includes("chromium") ? await chromiumEngine(origin) : null;
  const screen = ENGINES.includes("webkitgtk") ? await privateDisplay() : null;
  const engines: Record<string, Engine> = {};
  if (chrome !== null) engines.Chromium = chrome.run;
  if (screen !== null) engines.WebKitGTK = webkitEngine(origin, screen.env);
  try {
    const rows = await runEach(names, (name) => BENCHES[name as keyof typeof BENCHES](engines));
    report(rows);
  } finally {
    await chrome?.close();
    screen?.close();
    server.close();
  }
}

// Ends at once when done: nothing left open (a connection, a browser's pipe) holds the run.
await main().then(
  () => process.exit(),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
