// Listings and searches on the local drive service with 1,000, 10,000 and 50,000 items at the
// root, over HTTP to the service in a process of its own: the time until the whole reply has
// arrived, and the longest that an update check sent meanwhile, one after another, waited for
// its answer, beside the longest of the same checks sent with nothing else running. `npx tsx bench/service-listing.ts [sizes...]`
// (BENCH_SMOKE=1: 1,000 items, one run). Each request is given up after a minute, naming it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { seedDemo } from "../service/seed";
import { DriveStore } from "../service/store";
import { spawnService } from "../service/test-service";
import { deadline, median, ms, progress, report, runEach, size, SMOKE, type Row } from "./common";

const SIZES = process.argv.slice(2).map(Number).filter(Boolean);
const DEFAULT_SIZES = SMOKE ? [1_000] : [1_000, 10_000, 50_000];
const RUNS = size("RUNS", 5, 1);
const REQUEST_SECONDS = 60;
const DEMO = { email: "bench@test.invalid", password: "bench", quotaBytes: 1024 ** 3 };
/** Names with accents, capitals and numbers, so that the order is the collator's work. */
const STEMS = ["Cartella", "cartella àncora", "CARTELLA Écru", "cartella università", "Cartèlla"];
const TARGET = "< 200 ms; others wait ≤ 5 ms";

/** A data folder whose demo account holds `items` folders at the root. */
async function makeDrive(items: number): Promise<string> {
  const dataDir = await mkdtemp(join(tmpdir(), "orvella-bench-"));
  const { store } = await DriveStore.open(dataDir);
  await seedDemo(store, DEMO);
  const account = store.findAccount(DEMO.email)!;
  for (let made = 0; made < items; made += 1000) {
    const batch = Math.min(1000, items - made);
    await Promise.all(
      Array.from({ length: batch }, (_, i) => {
        const n = made + i;
        return store.createFolder(account.id, `${STEMS[n % STEMS.length]} ${n}`, null);
      }),
    );
  }
  await store.close();
  return dataDir;
}

/** Sends the request and reads its whole body without decoding it; milliseconds taken. */
async function timed(url: string, token?: string): Promise<{ took: number; status: number }> {
  const started = performance.now();
  const signal = AbortSignal.timeout(REQUEST_SECONDS * 1000);
  try {
    const response = await fetch(url, {
      headers: token ? { Authorization: `Bearer ${token}` } : {},
      signal,
    });
    const reader = response.body?.getReader();
    while (reader && !(await reader.read()).done);
    return { took: performance.now() - started, status: response.status };
  } catch (error) {
    if (!signal.aborted) throw error;
    throw new Error(
      `the answer to ${new URL(url).pathname} did not come within ${REQUEST_SECONDS} s`,
    );
  }
}

/** Sends update checks one after the other until `until` settles; the longest one's time. */
async function checksUntil(origin: string, until: Promise<unknown>): Promise<number> {
  let done = false;
  const stop = () => (done = true);
  until.then(stop, stop);
  let longest = 0;
  while (!done) {
    const { took } = await timed(`${origin}/api/updates?target=bench&current_version=1.0.0`);
    longest = Math.max(longest, took);
  }
  return longest;
}

/**
 * Times the request, with update checks sent one after the other while it runs, then the same
 * checks for as long with nothing else running: a loaded machine slows them too.
 */
async function withNeighbour(
  origin: string,
  path: string,
  token: string,
): Promise<{ took: number; waited: number; alone: number }> {
  const request = timed(`${origin}${path}`, token);
  const [{ took, status }, waited] = await Promise.all([request, checksUntil(origin, request)]);
  if (status !== 200) throw new Error(`${path}: ${status}`);
  const alone = await checksUntil(origin, new Promise((resolve) => setTimeout(resolve, took)));
  return { took, waited, alone };
}

async function measure(items: number): Promise<Row[]> {
  progress(`service listing: making a drive of ${items.toLocaleString("en")} items`);
  const dataDir = await makeDrive(items);
  // In a process of its own, so that its loop is its own.
  const service = await deadline(
    spawnService({ dataDir, demoAccount: DEMO }),
    120,
    "the local service's start",
  );
  try {
    const login = await fetch(`${service.origin}/api/auth/login`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: DEMO.email, password: DEMO.password }),
      signal: AbortSignal.timeout(REQUEST_SECONDS * 1000),
    });
    const { token } = (await login.json()) as { token: string };
    const rows: Row[] = [];
    for (const [what, path] of [
      ["listing", "/api/drive/files?"],
      ["search", "/api/drive/files?search=cartella"],
    ] as const) {
      await withNeighbour(service.origin, path, token);
      const runs = [];
      for (let i = 0; i < RUNS; i += 1) runs.push(await withNeighbour(service.origin, path, token));
      rows.push({
        benchmark: `service ${what} ${items.toLocaleString("en")}`,
        engine: "Node.js",
        measured: ms(median(runs.map((run) => run.took))),
        against:
          `update check meanwhile ${ms(median(runs.map((run) => run.waited)))}, ` +
          `alone ${ms(median(runs.map((run) => run.alone)))} (longest of each run)`,
        ratio: "—",
        target: TARGET,
      });
    }
    return rows;
  } finally {
    await deadline(service.stop(), 30, "the local service's end");
    await rm(dataDir, { recursive: true, force: true });
  }
}

console.log("== local drive service: listing and search of a large root");
report(
  await runEach((SIZES.length > 0 ? SIZES : DEFAULT_SIZES).map(String), async (items) =>
    measure(Number(items)),
  ),
);
