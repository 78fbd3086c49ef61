// Starts the local drive service: opens (or creates and seeds) its data folder and listens on
// loopback. Used by `npm run service`, by the service's tests and by the end-to-end harnesses.
import type { AddressInfo } from "node:net";
import { createAdaptorServer } from "@hono/node-server";
import { Hono, type MiddlewareHandler } from "hono";
import { createApp } from "./app";
import { readDemoAccount, seedDemo, type DemoAccount } from "./seed";
import { DriveStore } from "./store";
import type { ThrottleOptions } from "./throttle";

/** Download addresses carry their ticket, a credential: the log shows where it would be. */
export function loggedPath(path: string): string {
  return path.replace(/^\/download\/[^/?#]*/, "/download/<ticket>");
}

/** One line per request: method, path without its query, status and time taken. */
function requestLog(): MiddlewareHandler {
  return async (c, next) => {
    const started = performance.now();
    await next();
    const took = Math.round(performance.now() - started);
    console.log(`${c.req.method} ${loggedPath(c.req.path)} ${c.res.status} ${took}ms`);
  };
}

/** The page's origins: the host's own scheme and the development server. */
export const PAGE_ORIGINS = ["orvella://localhost", "http://localhost:1421"] as const;

export interface ServiceOptions {
  dataDir: string;
  /** 0 picks a free port. */
  port: number;
  hostname?: string;
  /** Origins allowed besides the page's own, such as a test harness's. */
  extraOrigins?: readonly string[];
  offeredVersion?: string;
  demoAccount?: DemoAccount;
  ticketLifetimeMs?: number;
  logRequests?: boolean;
  /** Changes between snapshots; by default the larger of 10,000 and the number of items. */
  snapshotEvery?: number;
  signInThrottle?: ThrottleOptions;
  /** How long an upload may send nothing before it is ended; a minute by default. */
  uploadIdleMs?: number;
}

export interface RunningService {
  origin: string;
  /** True when this start created the data folder's contents and seeded the demo account. */
  seeded: boolean;
  close(): Promise<void>;
}

export async function startService(options: ServiceOptions): Promise<RunningService> {
  const hostname = options.hostname ?? "127.0.0.1";
  const { store, created } = await DriveStore.open(options.dataDir, {
    snapshotEvery: options.snapshotEvery,
  });
  if (created) await seedDemo(store, options.demoAccount ?? readDemoAccount());

  let origin = "";
  const app = new Hono();
  if (options.logRequests) app.use("*", requestLog());
  const api = createApp(store, {
    allowedOrigins: [...PAGE_ORIGINS, ...(options.extraOrigins ?? [])],
    origin: () => origin,
    offeredVersion: options.offeredVersion,
    ticketLifetimeMs: options.ticketLifetimeMs ?? 2 * 60 * 1000,
    signInThrottle: options.signInThrottle,
    uploadIdleMs: options.uploadIdleMs,
  });
  app.route("/", api);

  // The app reads request bodies itself, and lets the rest of a refused one run out.
  const server = createAdaptorServer({ fetch: app.fetch, autoCleanupIncoming: false });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port, hostname, () => resolve());
  });
  origin = `http://${hostname}:${(server.address() as AddressInfo).port}`;

  return {
    origin,
    seeded: created,
    close: async () => {
      await new Promise<void>((resolve, reject) =>
        server.close((error) => (error ? reject(error) : resolve())),
      );
      await store.close();
    },
  };
}
