// @vitest-environment node
// Password guessing, bursts of sign-ins and download links: what keeps them in bounds.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { ItemResponse } from "../src/api/types";
import { ConcurrencyLimit } from "./passwords";
import { Refusal } from "./refusal";
import { loggedPath } from "./server";
import { FailureThrottle } from "./throttle";
import { TicketTable } from "./tickets";
import { DEMO, startTestService, type TestService } from "./test-service";

describe("FailureThrottle", () => {
  const options = {
    freeFailures: 3,
    firstWaitMs: 1000,
    maxWaitMs: 8000,
    forgetAfterMs: 60_000,
    maxAddresses: 3,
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

describe("the service", () => {
  let service: TestService;
  beforeAll(async () => {
    service = await startTestService({
      logRequests: true,
      signInThrottle: {
        freeFailures: 2,
        firstWaitMs: 300,
        maxWaitMs: 300,
        forgetAfterMs: 60_000,
        maxAddresses: 100,
      },
    });
  });
  afterAll(() => service.close());

  const signIn = (password: string) =>
    service.request("/api/auth/login", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ email: DEMO.email, password }),
    });

  it("slows an address down after repeated failed sign-ins, the right password included", async () => {
    expect((await signIn("no")).status).toBe(401);
    expect((await signIn("no")).status).toBe(401);
    expect((await signIn("no")).status).toBe(401);
    const refused = await signIn(DEMO.password);
    expect(refused.status).toBe(429);
    expect(refused.headers.get("Retry-After")).toBe("1");
    expect(await refused.json()).toEqual({ error: expect.any(String) });

    await new Promise((resolve) => setTimeout(resolve, 350));
    expect((await signIn(DEMO.password)).status).toBe(200);
    expect((await signIn("no")).status).toBe(401);
  });

  it("never writes a download ticket in the request log", async () => {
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

it.each([
  ["/download/abc-_DEF", "/download/<ticket>"],
  ["/download/", "/download/<ticket>"],
  ["/api/drive/files/abc", "/api/drive/files/abc"],
  ["/x/download/abc", "/x/download/abc"],
])("logs %s as %s", (path, logged) => {
  expect(loggedPath(path)).toBe(logged);
});
