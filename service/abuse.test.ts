// @vitest-environment node
// Password guessing, bursts of sign-ins and download links: what keeps them in bounds.
import { mkdtemp, rm } from "node:fs/promises";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ItemResponse } from "../src/api/types";
import { ConcurrencyLimit } from "./passwords";
import { Refusal } from "./refusal";
import { loggedPath } from "./server";
import { DriveStore } from "./store";
import { FailureThrottle } from "./throttle";
import { TicketTable } from "./tickets";
import { DEMO, startTestService, type TestService } from "./test-service";

describe("FailureThrottle", () => {
  const options = {
    freeFailures: 3,
    firstWaitMs: 1000,
    maxWaitMs: 8000,
    forgetAfterMs: 60_000,
    maxKeys: 3,
  };

  it("lets a few failures pass, then doubles the wait after each one, up to the cap", () => {
    const throttle = new FailureThrottle(options);
    const waits: number[] = [];
    for (let i = 0; i < 8; i += 1) {
      throttle.failed("10.0.0.1", 0);
      waits.push(throttle.waitFor("10.0.0.1", 0));
    }
    expect(waits).toEqual([0, 0, 0, 1000, 2000, 4000, 8000, 8000]);
    expect(throttle.waitFor("10.0.0.2", 0)).toBe(0);
  });

  it("forgets an address after a success, or after a quiet while", () => {
    const throttle = new FailureThrottle(options);
    for (let i = 0; i < 4; i += 1) throttle.failed("a", 0);
    expect(throttle.waitFor("a", 999)).toBe(1);
    throttle.succeeded("a");
    expect(throttle.waitFor("a", 999)).toBe(0);

    for (let i = 0; i < 4; i += 1) throttle.failed("b", 0);
    expect(throttle.waitFor("b", 60_000)).toBe(0);
    throttle.failed("b", 60_000);
    expect(throttle.waitFor("b", 60_000)).toBe(0);
  });

  it("remembers a bounded number of addresses, dropping the longest quiet first", () => {
    const throttle = new FailureThrottle(options);
    for (const [i, address] of ["a", "b", "c", "d"].entries()) {
      for (let n = 0; n < 4; n += 1) throttle.failed(address, i);
    }
    expect(throttle.size).toBe(3);
    expect(throttle.waitFor("a", 10)).toBe(0);
    expect(throttle.waitFor("d", 10)).toBeGreaterThan(0);
  });
});

describe("ConcurrencyLimit", () => {
  it("runs tasks one at a time and refuses once the queue is full", async () => {
    const limit = new ConcurrencyLimit(1, 2);
    let running = 0;
    let most = 0;
    const releases: (() => void)[] = [];
    const task = () =>
      limit.run(async () => {
        running += 1;
        most = Math.max(most, running);
        await new Promise<void>((resolve) => releases.push(resolve));
        running -= 1;
      });
    const tasks = [task(), task(), task()];
    await expect(task()).rejects.toBeInstanceOf(Refusal);
    while (releases.length > 0 || running > 0) {
      await new Promise((resolve) => setImmediate(resolve));
      releases.shift()?.();
    }
    await Promise.all(tasks);
    expect(most).toBe(1);
  });
});

describe("TicketTable", () => {
  it("drops tickets when their time is up", () => {
    const table = new TicketTable(1000);
    const ticket = table.issue("uid", "account", 0);
    expect(table.find(ticket, 999)).toMatchObject({ uid: "uid", accountId: "account" });
    expect(table.find(ticket, 1000)).toBeUndefined();
    expect(table.size).toBe(0);
  });

  it("holds a bounded number of tickets, the oldest going first", () => {
    const table = new TicketTable(60_000, 3);
    const tickets = ["a", "b", "c", "d", "e"].map((uid, i) => table.issue(uid, "x", i));
    expect(table.size).toBe(3);
    expect(tickets.map((ticket) => table.find(ticket, 10)?.uid)).toEqual([
      undefined,
      undefined,
      "c",
      "d",
      "e",
    ]);
  });
});

describe("the service behind a proxy", () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({
      behindProxy: true,
      signInThrottle: {
        freeFailures: 2,
        firstWaitMs: 300,
        maxWaitMs: 300,
        forgetAfterMs: 60_000,
        maxKeys: 100,
      },
    });
  });
  afterAll(() => service.close());

  /** A sign-in from a client the proxy names; the client wrote an address of its own first. */
  const signIn = (email: string, password: string) =>
    service.request("/api/auth/login", {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        "X-Forwarded-For": `192.0.2.${Math.floor(Math.random() * 250)}, 198.51.100.7`,
      },
      body: JSON.stringify({ email, password }),
    });

  it("slows an address down after repeated failed sign-ins, the right password included", async () => {
    expect((await signIn("a@test.invalid", "no")).status).toBe(401);
    expect((await signIn("b@test.invalid", "no")).status).toBe(401);
    expect((await signIn("c@test.invalid", "no")).status).toBe(401);
    const refused = await signIn(DEMO.email, DEMO.password);
    expect(refused.status).toBe(429);
    expect(refused.headers.get("Retry-After")).toBe("1");
    expect(await refused.json()).toEqual({ error: expect.any(String) });

    await new Promise((resolve) => setTimeout(resolve, 350));
    expect((await signIn(DEMO.email, DEMO.password)).status).toBe(200);
    // The success does not wipe the address's failures: the next one means a wait again.
    expect((await signIn("d@test.invalid", "no")).status).toBe(401);
    expect((await signIn(DEMO.email, DEMO.password)).status).toBe(429);
  });
});

describe("the request log", () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({ logRequests: true });
  });
  afterAll(() => service.close());

  it("never writes a download ticket", async () => {
    const log = vi.spyOn(console, "log");
    const token = await service.signIn();
    const file = (await service.list(token)).files!.find((item) => item.type === "file")!;
    const reply = await service.request(`/api/drive/files/${file.uid}`, { token });
    const { downloadUrl } = (await reply.json()) as ItemResponse;
    expect((await fetch(downloadUrl!)).status).toBe(200);
    const ticket = downloadUrl!.split("/").at(-1)!;
    const lines = log.mock.calls.map((args) => args.join(" "));
    expect(lines.some((line) => line.startsWith("GET /download/<ticket> 200 "))).toBe(true);
    expect(lines.filter((line) => line.includes(ticket))).toEqual([]);
  });
});

describe("sign-in guessing", () => {
  // Two guesses go free; the third is checked and starts a wait longer than any test.
  const FREE = 2;
  let service: TestService;
  afterEach(() => service?.close());

  async function start(behindProxy = true) {
    service = await startTestService({
      behindProxy,
      signInThrottle: {
        freeFailures: FREE,
        firstWaitMs: 60_000,
        maxWaitMs: 60_000,
        forgetAfterMs: 600_000,
        maxKeys: 1000,
      },
    });
  }

  /**
   * A sign-in over a connection of its own, from a loopback address of its own choosing, which
   * the proxy in front names as the client's; gives the reply's status.
   */
  function signInFrom(
    client: string | { local: string; forwarded?: string },
    email: string,
    password: string,
  ): Promise<number> {
    const { local = "127.0.0.1", forwarded } =
      typeof client === "string" ? { forwarded: client } : client;
    const { hostname, port } = new URL(service.origin);
    return new Promise((resolve, reject) => {
      const outgoing = request(
        {
          host: hostname,
          port,
          localAddress: local,
          path: "/api/auth/login",
          method: "POST",
          headers: {
            "Content-Type": "application/json",
            ...(forwarded && { "X-Forwarded-For": forwarded }),
          },
          agent: false,
        },
        (reply) => {
          reply.resume();
          resolve(reply.statusCode!);
        },
      );
      outgoing.on("error", reject);
      outgoing.end(JSON.stringify({ email, password }));
    });
  }

  const tally = (statuses: number[]) =>
    statuses.reduce<Record<number, number>>((counts, status) => {
      counts[status] = (counts[status] ?? 0) + 1;
      return counts;
    }, {});

  it.each([
    ["one address", () => "192.0.2.2"],
    ["sixty addresses", (i: number) => `192.0.2.${i + 2}`],
  ])("checks only the allowed guesses of 60 sent at once from %s", async (_, addressOf) => {
    await start();
    const statuses = await Promise.all(
      Array.from({ length: 60 }, (_, i) => signInFrom(addressOf(i), DEMO.email, `no-${i}`)),
    );
    // The guesses beyond the allowance were refused before their password was checked.
    expect(tally(statuses)).toEqual({ 401: FREE + 1, 429: 60 - FREE - 1 });
  });

  it("slows an account down whichever addresses guess at it, and no other account", async () => {
    await start();
    for (const address of ["192.0.2.2", "192.0.2.3", "2001:db8::4"]) {
      expect(await signInFrom(address, DEMO.email, "no")).toBe(401);
    }
    expect(await signInFrom("192.0.2.5", DEMO.email, DEMO.password)).toBe(429);
    expect(await signInFrom("192.0.2.5", "altro@test.invalid", "no")).toBe(401);
  });

  it("slows a noisy address down, and no other address", async () => {
    await start();
    for (const email of ["a@test.invalid", "b@test.invalid", "c@test.invalid"]) {
      expect(await signInFrom("192.0.2.2", email, "no")).toBe(401);
    }
    expect(await signInFrom("192.0.2.2", DEMO.email, DEMO.password)).toBe(429);
    expect(await signInFrom("192.0.2.3", DEMO.email, DEMO.password)).toBe(200);
  });

  it("does not count sign-ins that succeed, nor let them wipe an address's failures", async () => {
    await start();
    for (const email of ["a@test.invalid", "b@test.invalid"]) {
      expect(await signInFrom("192.0.2.2", email, "no")).toBe(401);
    }
    for (let i = 0; i < 4; i += 1) {
      expect(await signInFrom("192.0.2.2", DEMO.email, DEMO.password)).toBe(200);
    }
    expect(await signInFrom("192.0.2.2", "c@test.invalid", "no")).toBe(401);
    expect(await signInFrom("192.0.2.2", DEMO.email, DEMO.password)).toBe(429);
  });

  // Every process on this machine reaches the service from a loopback address: its failures
  // must not lock out another local user, whose own account the process has not guessed at.
  it.each([
    ["another client on the same address", false, { local: "127.0.0.1" }],
    ["another loopback address", false, { local: "127.0.0.3" }],
    [
      "a client that names an address the service does not trust",
      false,
      { local: "127.0.0.1", forwarded: "192.0.2.2" },
    ],
    ["a local client through the proxy", true, { local: "127.0.0.1", forwarded: "127.0.0.1" }],
  ])("lets no local client lock out %s", async (_, behindProxy, other) => {
    await start(behindProxy);
    const noisy = { local: "127.0.0.1", forwarded: behindProxy ? "127.0.0.1" : "192.0.2.2" };
    for (const email of ["a@test.invalid", "b@test.invalid", "c@test.invalid", "d@test.invalid"]) {
      expect(await signInFrom(noisy, email, "no")).toBe(401);
    }
    expect(await signInFrom(other, DEMO.email, DEMO.password)).toBe(200);
    // The account's own count still holds, across local clients too.
    for (let i = 0; i <= FREE; i += 1) {
      expect(await signInFrom(noisy, DEMO.email, "no")).toBe(401);
    }
    expect(await signInFrom(other, DEMO.email, DEMO.password)).toBe(429);
    expect(await signInFrom(noisy, "a@test.invalid", "no")).toBe(401);
  });
});

describe("sessions", () => {
  it("keeps a bounded number per account and in all, ending the oldest, across restarts", async () => {
    const dataDir = await mkdtemp(join(tmpdir(), "orvella-sessions-"));
    const open = () =>
      DriveStore.open(dataDir, { sessionLimits: { perAccount: 2, total: 3 } }).then(
        ({ store }) => store,
      );
    try {
      let store = await open();
      const a = await store.addAccount("a@test.invalid", "scrypt$x", 1000);
      const b = await store.addAccount("b@test.invalid", "scrypt$x", 1000);
      const tokens: Record<string, string> = {};
      // a1 ends for a3 (two per account); a2 ends for b2 (three in all).
      for (const [name, account] of [
        ["a1", a],
        ["a2", a],
        ["a3", a],
        ["b1", b],
        ["b2", b],
      ] as const) {
        tokens[name] = await store.createSession(account.id);
      }
      const kept = () =>
        Object.entries(tokens)
          .filter(([, token]) => store.accountForToken(token) !== undefined)
          .map(([name]) => name);
      expect(kept()).toEqual(["a3", "b1", "b2"]);
      await store.close();
      store = await open();
      expect(kept()).toEqual(["a3", "b1", "b2"]);
      await store.close();
    } finally {
      await rm(dataDir, { recursive: true, force: true });
    }
  });
});

it.each([
  ["/download/abc-_DEF", "/download/<ticket>"],
  ["/download/", "/download/<ticket>"],
  ["/api/drive/files/abc", "/api/drive/files/abc"],
  ["/x/download/abc", "/x/download/abc"],
])("logs %s as %s", (path, logged) => {
  expect(loggedPath(path)).toBe(logged);
});
