// Starts the local drive service: opens (or creates and seeds) its data folder and listens on
// loopback. Used by `npm run service`, by the service's tests and by the end-to-end harnesses.
import type { AddressInfo } from "node:net";
import { createAdaptorServer } from "@hono/node-server";
import { createApp } from "./app";
import { readDemoAccount, seedDemo, type DemoAccount } from "./seed";
import { DriveStore } from "./store";
import type { ThrottleOptions } from "./throttle";

/** Download addresses carry their ticket, a credential: the log shows where it would be. */
export function loggedPath(path: string): string {
  return path.replace(/^\/download\/[^/?#]*/, "/download/<ticket>");
}

type Fetch = ReturnType<typeof createApp>["fetch"];

/**
 * One line per request: method, path without its query, status and time taken. It wraps the
 * app's own request function, so that every reply, an unknown address's included, is the app's.
 */
function requestLog(fetch: Fetch): Fetch {
  return async (request, ...rest) => {
    const started = performance.now();
    const response = await fetch(request, ...rest);
    const took = Math.round(performance.now() - started);
    const path = new URL(request.url).pathname;
    console.log(`${request.method} ${loggedPath(path)} ${response.status} ${took}ms`);
    return response;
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
  /** Sign-ins are counted by the client address a reverse proxy puts in X-Forwarded-For. */
  behindProxy?: boolean;
  /** How long a request body may send nothing before it is refused with 408; 30 s by default. */
  bodyIdleMs?: number;
  /** Requests whose body is still arriving, at most; 100 by default. */
  maxUnfinishedRequests?: number;
  /** Uploads are read no faster than this, as over a slow link; as fast as they come by default. */
  uploadBytesPerSecond?: number;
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
  const app = createApp(store, {
    allowedOrigins: [...PAGE_ORIGINS, ...(options.extraOrigins ?? [])],
    origin: () => origin,
    offeredVersion: options.offeredVersion,
    ticketLifetimeMs: options.ticketLifetimeMs ?? 2 * 60 * 1000,
    signInThrottle: options.signInThrottle,
    behindProxy: options.behindProxy,
    bodyIdleMs: options.bodyIdleMs,
    maxUnfinishedRequests: options.maxUnfinishedRequests,
    uploadBytesPerSecond: options.uploadBytesPerSecond,
  });
  const fetch = options.logRequests ? requestLog(app.fetch) : app.fetch;

  // The app reads request bodies itself, and lets the rest of a refused one run out.
  const server = createAdaptorServer({ fetch, autoCleanupIncoming: false });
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
