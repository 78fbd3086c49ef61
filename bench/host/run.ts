// The host's own figures, each against what a user would pick instead:
//   start-up  process start to the first paint of the sign-in view: the host, a bare WebKitGTK
//             window painting a one-line page from memory, and Chromium's --app window on the
//             same built page;
//   memory    proportional set size of the whole process tree, signed in with 1,000 items
//             listed: the host and Chromium's --app window, against the same local service;
//   idle      CPU time of the host's whole tree over a minute at rest in the main view.
//
//   npx tsx bench/host/run.ts [startup] [memory] [idle]
//
// Sides run alternately, RUNS times each (10 for start-up, 5 for memory unless set), and the
// median of each side and of the rounds' ratios is reported; BENCH_SMOKE=1 runs one round of
// each, 100 items and 5 s of idling. Both engines run the same probe script at the start of the
// document; it reports by loading /__first-paint or /__ready from the page's origin, which the
// host's probe (host/bench/startup_host.cpp) and this script's page server see; the bare window
// is host/bench/startup_floor.c. Every wait has a deadline, and a side that misses it is ended
// and named in a failed row. Needs the page built (npm run build) and the local service's port
// free.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, relative, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { readSettings } from "../../settings";
import { readDemoAccount } from "../../service/seed";
import { startService } from "../../service/server";
import {
  cpuSeconds,
  deadline,
  median,
  memoryByProcess,
  ms,
  privateDisplay,
  processTree,
  progress,
  pss,
  report,
  runEach,
  size,
  SMOKE,
  type Display,
  type Row,
} from "../common";

const ROOT = resolve(import.meta.dirname, "../..");
// The host's benchmark programs (host/bench), in the build tree bench/run shares.
const BUILD = join(ROOT, "build/bench");
const HOST = process.env.BENCH_HOST ?? join(BUILD, "bench/startup-host");
const FLOOR = join(BUILD, "bench/startup-floor");
const CHROMIUM = "/usr/lib/chromium/chromium";
const STARTUP_RUNS = size("RUNS", 10, 1);
const MEMORY_RUNS = size("RUNS", 5, 1);
const IDLE_SECONDS = size("IDLE_SECONDS", 60, 5);
const ITEMS = size("ITEMS", 1000, 100);
const SETTLE_MS = 3000;
/** The page's key for the session token in its storage (src/config.ts). */
const TOKEN_KEY = "orvella_token";
/** The sign-in view's e-mail field, by the part it plays for password managers. */
const SIGN_IN_FIELD = "input[autocomplete=username]";
// Deadlines, in seconds: a first paint, a listing of the items drawn, a process ending.
const PAINT_SECONDS = 60;
const LISTED_SECONDS = 120;
const EXIT_SECONDS = 15;

function build(): void {
  const configure = ["-DCMAKE_BUILD_TYPE=Release", "-DORVELLA_BENCH=ON", "-DORVELLA_TESTS=OFF"];
  execFileSync("cmake", ["-S", join(ROOT, "host"), "-B", BUILD, ...configure], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  execFileSync("cmake", ["--build", BUILD, "-j2", "--target", "startup-host", "startup-floor"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
}

/** Reports the first frame in which the sign-in view's e-mail field is drawn. */
const FIRST_PAINT = `(() => {
  const tick = () => document.querySelector(${JSON.stringify(SIGN_IN_FIELD)})
    ? requestAnimationFrame(() => { new Image().src = "/__first-paint"; })
    : requestAnimationFrame(tick);
  requestAnimationFrame(tick);
})();`;

/** Signs in with `token` and reports once the table has drawn its `items` rows' count. */
function signedIn(token: string, items: number): string {
  return `(() => {
  localStorage.setItem(${JSON.stringify(TOKEN_KEY)}, ${JSON.stringify(token)});
  const tick = () => {
    const table = document.querySelector("[aria-rowcount]");
    if (table && Number(table.getAttribute("aria-rowcount")) > ${items}) {
      requestAnimationFrame(() => { new Image().src = "/__ready"; });
    } else {
      setTimeout(tick, 100);
    }
  };
  addEventListener("DOMContentLoaded", tick);
})();`;
}

/**
 * The built page for Chromium, with the probe script first in the document. The host gets the
 * same script as a page script, which also runs before the page's own.
 */
async function pageServer(signals: (path: string) => void) {
  const dist = join(ROOT, "dist");
  const files = new Map<string, Buffer>();
  for (const entry of readdirSync(dist, { recursive: true, withFileTypes: true })) {
    if (entry.isFile()) {
      const path = join(entry.parentPath, entry.name);
      files.set(`/${relative(dist, path)}`, readFileSync(path));
    }
  }
  const types: Record<string, string> = { ".html": "text/html", ".js": "text/javascript" };
  let script = "";
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://x").pathname;
    if (path.startsWith("/__")) {
      signals(path);
      response.writeHead(204).end();
      return;
    }
    const key = files.has(path) ? path : "/index.html";
    let body = files.get(key)!;
    if (key === "/index.html") {
      body = Buffer.from(body.toString().replace("<head>", `<head><script>${script}</script>`));
    }
    response.writeHead(200, { "Content-Type": types[extname(key)] ?? "text/plain" }).end(body);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    setScript: (text: string) => (script = text),
    close: () => server.close(),
  };
}

type Page = Awaited<ReturnType<typeof pageServer>>;

/** Waits for the signals of the page server. */
class Signals {
  private waiting = new Map<string, () => void>();
  receive = (path: string) => {
    this.waiting.get(path)?.();
    this.waiting.delete(path);
  };
  next(path: string): Promise<void> {
    return new Promise((done) => this.waiting.set(path, done));
  }
}

/** A process of a side, with the end of what it wrote to standard error when that is kept. */
interface Running {
  child: ChildProcess;
  name: string;
  errors(): string;
}

function running(child: ChildProcess, name: string): Running {
  let errors = "";
  child.stderr?.on("data", (data) => (errors = (errors + String(data)).slice(-2000)));
  return { child, name, errors: () => errors.trim() };
}

/** Settles as `side` ends: with its exit status, or the signal's name that ended it. */
function ended({ child }: Running): Promise<number | string> {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  if (child.signalCode !== null) return Promise.resolve(child.signalCode);
  return new Promise((done) => {
    child.once("error", (error) => done(error.message));
    child.once("exit", (code, signal) => done(code ?? signal ?? "nothing"));
  });
}

/** Fails once `side` ends, saying that it ended before `what`. */
async function endsBefore(side: Running, what: string): Promise<never> {
  const end = await ended(side);
  const errors = side.errors();
  throw new Error(`${side.name} ended with ${end} before ${what}${errors ? `: ${errors}` : ""}`);
}

/**
 * Waits for `sign` from `side`, which fails if `seconds` pass or, unless its end is the sign
 * itself, if the side ends first; the side is ended then.
 */
async function awaitSign(
  side: Running,
  sign: Promise<unknown>,
  what: string,
  seconds: number,
  endIsSign = false,
): Promise<void> {
  const signs = endIsSign ? sign : Promise.race([sign, endsBefore(side, what)]);
  try {
    await deadline(signs, seconds, `${what} from ${side.name}`);
  } catch (error) {
    await stop(side);
    throw error;
  }
}

async function stop(side: Running): Promise<void> {
  const { child } = side;
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = ended(side);
  for (const pid of processTree(child.pid!).reverse()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  await deadline(gone, EXIT_SECONDS, `the end of ${side.name} after SIGKILL`);
}

class Sides {
  private chromiumProfile = mkdtempSync(join(tmpdir(), "orvella-bench-chromium-"));
  private hostHome = mkdtempSync(join(tmpdir(), "orvella-bench-host-"));
  constructor(
    private display: Display,
    private page: Page,
    private signals: Signals,
  ) {}

  floor(): Running {
    const child = spawn(FLOOR, [], { env: this.display.env, stdio: ["ignore", "ignore", "pipe"] });
    return running(child, "the bare WebKitGTK window");
  }

  host(script: string): Running {
    const child = spawn(HOST, [], {
      env: {
        ...this.display.env,
        ORVELLA_BENCH_SCRIPT: script,
        XDG_DATA_HOME: join(this.hostHome, "data"),
        XDG_CACHE_HOME: join(this.hostHome, "cache"),
        XDG_CONFIG_HOME: join(this.hostHome, "config"),
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    return running(child, "the host");
  }

  chromium(script: string): Running {
    this.page.setScript(script);
    const child = spawn(
      CHROMIUM,
      [
        `--app=${this.page.origin}/`,
        `--user-data-dir=${this.chromiumProfile}`,
        "--window-size=900,620",
        "--no-sandbox",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--password-store=basic",
      ],
      { env: this.display.env, stdio: "ignore" },
    );
    return running(child, "Chromium --app");
  }

  /** Milliseconds from spawning to the first paint; the process is gone afterwards. */
  async startup(side: "floor" | "host" | "chromium"): Promise<number> {
    const what = `the first paint of ${side === "floor" ? "its page" : `the sign-in view (${SIGN_IN_FIELD})`}`;
    const started = performance.now();
    if (side === "chromium") {
      const painted = this.signals.next("/__first-paint");
      const chromium = this.chromium(FIRST_PAINT);
      await awaitSign(chromium, painted, what, PAINT_SECONDS);
      const time = performance.now() - started;
      await stop(chromium);
      return time;
    }
    // The host and the floor end themselves at their first paint, with status 0.
    const own = side === "floor" ? this.floor() : this.host(FIRST_PAINT);
    const painted = ended(own).then((end) => end === 0 || endsBefore(own, what));
    await awaitSign(own, painted, what, PAINT_SECONDS, true);
    return performance.now() - started;
  }

  /** Starts a side signed in and returns it once its listing is drawn. */
  async signedIn(side: "host" | "chromium", token: string): Promise<Running> {
    const script = signedIn(token, ITEMS);
    const what = `a listing of ${ITEMS} items drawn ([aria-rowcount] > ${ITEMS})`;
    if (side === "chromium") {
      const ready = this.signals.next("/__ready");
      const chromium = this.chromium(script);
      await awaitSign(chromium, ready, what, LISTED_SECONDS);
      return chromium;
    }
    const host = this.host(script);
    let out = "";
    const ready = new Promise<void>((done) =>
      host.child.stdout!.on("data", (data) => {
        out += String(data);
        if (out.includes("ready")) done();
      }),
    );
    await awaitSign(host, ready, what, LISTED_SECONDS);
    return host;
  }

  close(): void {
    rmSync(this.chromiumProfile, { recursive: true, force: true });
    rmSync(this.hostHome, { recursive: true, force: true });
  }
}

/** The local service on the settings' origin, the demo account holding `ITEMS` items. */
async function serviceWithItems(pageOrigin: string) {
  const settings = readSettings();
  const url = new URL(settings.serviceOrigin);
  const dataDir = mkdtempSync(join(tmpdir(), "orvella-bench-service-"));
  const demo = readDemoAccount();
  const service = await startService({
    dataDir,
    hostname: url.hostname,
    port: Number(url.port),
    extraOrigins: [pageOrigin],
    demoAccount: demo,
  });
  // Each request is given up after 30 s, naming what it asked.
  const request = async (path: string, init: RequestInit = {}) => {
    try {
      return await fetch(`${service.origin}${path}`, { ...init, signal: AbortSignal.timeout(30_000) });
    } catch (error) {
      throw new Error(`the local service did not answer ${init.method ?? "GET"} ${path}: ${String(error)}`);
    }
  };
  const login = await request("/api/auth/login", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: demo.email, password: demo.password }),
  });
  const { token } = (await login.json()) as { token: string };
  const headers = { Authorization: `Bearer ${token}`, "Content-Type": "application/json" };
  const listed = await request("/api/drive/files", { headers });
  const have = ((await listed.json()) as { files: unknown[] }).files.length;
  for (let made = have; made < ITEMS; made += 50) {
    await Promise.all(
      Array.from({ length: Math.min(50, ITEMS - made) }, (_, i) =>
        request("/api/drive/files", {
          method: "POST",
          headers,
          body: JSON.stringify({ name: `Cartella ${String(made + i).padStart(4, "0")}`, parentId: null }),
        }).then((r) => {
          if (!r.ok) throw new Error(`create refused: ${r.status}`);
        }),
      ),
    );
  }
  return {
    token,
    async close() {
      await service.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

const mib = (bytes: number) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;

async function startup(sides: Sides): Promise<Row[]> {
  if (!SMOKE) for (const side of ["floor", "host", "chromium"] as const) await sides.startup(side); // warm-up
  const times = { floor: [] as number[], host: [] as number[], chromium: [] as number[] };
  for (let i = 0; i < STARTUP_RUNS; i++) {
    for (const side of ["floor", "host", "chromium"] as const) {
      times[side].push(await sides.startup(side));
    }
    progress(`start-up: round ${i + 1} of ${STARTUP_RUNS}`);
  }
  const ratio = (other: number[]) => median(times.host.map((t, i) => t / other[i])).toFixed(2);
  return [
    {
      benchmark: "start-up to first paint",
      engine: "WebKitGTK",
      measured: `host ${ms(median(times.host))}`,
      against: `bare WebKitGTK window ${ms(median(times.floor))}`,
      ratio: ratio(times.floor),
      target: "≤ 1.15",
    },
    {
      benchmark: "start-up to first paint",
      engine: "WebKitGTK",
      measured: `host ${ms(median(times.host))}`,
      against: `Chromium --app ${ms(median(times.chromium))}`,
      ratio: ratio(times.chromium),
      target: "< 1",
    },
  ];
}

async function memory(sides: Sides, token: string): Promise<Row[]> {
  const sizes = { host: [] as number[], chromium: [] as number[] };
  for (let i = 0; i < MEMORY_RUNS; i++) {
    for (const side of ["host", "chromium"] as const) {
      const running = await sides.signedIn(side, token);
      await sleep(SETTLE_MS);
      const tree = processTree(running.child.pid!);
      sizes[side].push(pss(tree));
      if (i === 0) for (const line of memoryByProcess(tree)) progress(`  ${side}: ${line}`);
      await stop(running);
    }
    progress(`memory: round ${i + 1} of ${MEMORY_RUNS}`);
  }
  return [
    {
      benchmark: `memory (PSS), ${ITEMS.toLocaleString("en")} items listed`,
      engine: "WebKitGTK",
      measured: `host tree ${mib(median(sizes.host))}`,
      against: `Chromium --app tree ${mib(median(sizes.chromium))}`,
      ratio: median(sizes.host.map((s, i) => s / sizes.chromium[i])).toFixed(2),
      target: "≤ 0.6",
    },
  ];
}

async function idle(sides: Sides, token: string): Promise<Row[]> {
  const host = await sides.signedIn("host", token);
  try {
    await sleep(SETTLE_MS);
    const before = cpuSeconds(processTree(host.child.pid!));
    await sleep(IDLE_SECONDS * 1000);
    const after = cpuSeconds(processTree(host.child.pid!));
    let used = 0;
    for (const [pid, seconds] of after) used += seconds - (before.get(pid) ?? 0);
    return [
      {
        benchmark: `idle, ${IDLE_SECONDS} s in the main view`,
        engine: "WebKitGTK",
        measured: `host tree ${used.toFixed(2)} s CPU`,
        against: "—",
        ratio: "—",
        target: "< 0.3 s",
      },
    ];
  } finally {
    await stop(host);
  }
}

async function main(): Promise<void> {
  const chosen = process.argv.slice(2);
  const names = chosen.length > 0 ? chosen : ["startup", "memory", "idle"];
  build();
  const signals = new Signals();
  const page = await pageServer(signals.receive);
  // What is open is closed in the reverse order, however far the start got.
  const opened: (() => unknown)[] = [() => page.close()];
  try {
    const display = await privateDisplay();
    opened.push(() => display.close());
    const service = await serviceWithItems(page.origin);
    opened.push(() => service.close());
    const sides = new Sides(display, page, signals);
    opened.push(() => sides.close());
    const benches: Record<string, () => Promise<Row[]>> = {
      startup: () => startup(sides),
      memory: () => memory(sides, service.token),
      idle: () => idle(sides, service.token),
    };
    const rows = await runEach(names, (name) => {
      const bench = benches[name];
      if (!bench) throw new Error(`no benchmark ${name}: ${Object.keys(benches).join(", ")}`);
      return bench();
    });
    report(rows);
  } finally {
    for (const close of opened.reverse()) await close();
  }
}

// Ends at once when done: nothing left open (a connection, a child's pipe) holds the run.
await main().then(
  () => process.exit(),
  (error: unknown) => {
    console.error(error);
    process.exit(1);
  },
);
