// Folder creations per second on the local drive service, on an account that already holds
// 1,000 and then 50,000 items: each create goes through the app, is written to the journal and
// flushed before it is answered. `npx tsx bench/service-creates.ts` (BENCH_SMOKE=1: 1,000 items,
// 30 creates one at a time and 300 side by side)
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createApp } from "../service/app";
import { DriveStore } from "../service/store";
import { report, runEach, size, SMOKE, type Row } from "./common";

const SIZES = SMOKE ? [1_000] : [1_000, 50_000];
const ONE_AT_A_TIME = size("ONE_AT_A_TIME", 300, 30);
const SIDE_BY_SIDE = { creates: size("SIDE_BY_SIDE", 3_000, 300), inFlight: 32 };

async function measure(items: number): Promise<Row> {
  const dataDir = await mkdtemp(join(tmpdir(), "orvella-bench-"));
  try {
    const { store } = await DriveStore.open(dataDir);
    const account = await store.addAccount("bench@test.invalid", "scrypt$unused", 1024 ** 3);
    const token = await store.createSession(account.id);
    const app = createApp(store, { allowedOrigins: [], origin: () => "", ticketLifetimeMs: 1 });

    // The account's items, made in large batches that share their flushes.
    for (let made = 0; made < items; made += 1000) {
      const batch = Math.min(1000, items - made);
      await Promise.all(
        Array.from({ length: batch }, (_, i) =>
          store.createFolder(account.id, `f${made + i}`, null),
        ),
      );
    }

    let serial = 0;
    const create = async () => {
      serial += 1;
      const response = await app.request("/api/drive/files", {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body: JSON.stringify({ name: `nuova ${serial}`, parentId: null }),
      });
      if (response.status !== 201) throw new Error(`create refused: ${response.status}`);
    };

    let started = performance.now();
    for (let i = 0; i < ONE_AT_A_TIME; i += 1) await create();
    const oneAtATime = ONE_AT_A_TIME / ((performance.now() - started) / 1000);

    started = performance.now();
    let next = 0;
    await Promise.all(
      Array.from({ length: SIDE_BY_SIDE.inFlight }, async () => {
        while (next < SIDE_BY_SIDE.creates) {
          next += 1;
          await create();
        }
      }),
    );
    const sideBySide = SIDE_BY_SIDE.creates / ((performance.now() - started) / 1000);

    await store.close();

    // The journal is folded into a snapshot once it holds as many changes as there are items
    // (10,000 at least): that create pays for writing every item once.
    started = performance.now();
    const reopened = await DriveStore.open(dataDir, { snapshotEvery: 1 });
    const opening = performance.now() - started;
    started = performance.now();
    await reopened.store.createFolder(account.id, "con istantanea", null);
    const snapshot = performance.now() - started;
    await reopened.store.close();

    return {
      benchmark: `service creates, ${items.toLocaleString("en")} items`,
      engine: "Node.js",
      measured:
        `${oneAtATime.toFixed(0)}/s one at a time, ` +
        `${sideBySide.toFixed(0)}/s with ${SIDE_BY_SIDE.inFlight} in flight`,
      against: `start-up ${opening.toFixed(0)} ms; a create writing the snapshot ${snapshot.toFixed(0)} ms`,
      ratio: "—",
      target: "—",
    };
  } finally {
    await rm(dataDir, { recursive: true, force: true });
  }
}

console.log("== local drive service: folder creations, each flushed before it is answered");
report(await runEach(SIZES.map(String), async (items) => [await measure(Number(items))]));
