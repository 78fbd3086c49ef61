// @vitest-environment node
// Clients that start a body and then fall silent: each is answered 408 after the idle limit, and
// only a bounded number are held at once, while requests without a body are still answered.
import { connect, type Socket } from "node:net";
import { afterEach, describe, expect, it } from "vitest";
import { DEMO, startTestService, type TestService } from "./test-service";

let service: TestService;
afterEach(() => service?.close());

interface Stalled {
  /** The reply's status and body, once the connection has closed; 0 for no reply. */
  reply: Promise<{ status: number; body: string }>;
  /** Whether the connection is still open. */
  open(): boolean;
}

/**
 * Sends a request's head and the first bytes of its body over a connection of its own, then
 * nothing more.
 */
function stall(
  method: string,
  path: string,
  headers: Record<string, string>,
  first: string,
): Stalled {
  const { hostname, port } = new URL(service.origin);
  const socket: Socket = connect(Number(port), hostname);
  const head = Object.entries({ Host: `${hostname}:${port}`, ...headers })
    .map(([name, value]) => `${name}: ${value}\r\n`)
    .join("");
  socket.write(`${method} ${path} HTTP/1.1\r\n${head}\r\n${first}`);
  let text = "";
  let open = true;
  socket.setEncoding("utf8");
  socket.on("data", (piece: string) => (text += piece));
  socket.on("error", () => undefined);
  const reply = new Promise<{ status: number; body: string }>((resolve) =>
    socket.once("close", () => {
      open = false;
      const status = /^HTTP\/1\.1 (\d{3}) /.exec(text);
      resolve({ status: status ? Number(status[1]) : 0, body: text.split("\r\n\r\n")[1] ?? "" });
    }),
  );
  return { reply, open: () => open };
}

const JSON_HEAD = { "Content-Type": "application/json", "Content-Length": "100" };

/** A sign-in that declares 100 bytes and sends one. */
const stalledSignIn = () => stall("POST", "/api/auth/login", JSON_HEAD, "{");

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe("a JSON body that stops", () => {
  it.each([
    ["a sign-in", "POST", () => "/api/auth/login", JSON_HEAD, "{"],
    ["a new folder", "POST", () => "/api/drive/files", JSON_HEAD, '{"name":'],
    [
      "an item update sent in chunks",
      "PUT",
      (uid: string) => `/api/drive/files/${uid}`,
      { "Content-Type": "application/json", "Transfer-Encoding": "chunked" },
      "1\r\n{\r\n",
    ],
  ])("is answered 408 in %s, and its connection closed", async (_, method, path, head, first) => {
    service = await startTestService({ bodyIdleMs: 300 });
    const token = await service.signIn();
    const uid = (await service.list(token)).files![0]!.uid;
    const { reply } = stall(
      method,
      path(uid),
      { ...head, Authorization: `Bearer ${token}` },
      first,
    );
    const { status, body } = await reply;
    expect(status).toBe(408);
    expect(JSON.parse(body)).toEqual({ error: expect.stringMatching(/\w/) });
  });

  it("keeps a body that comes slowly, a piece within each idle time", async () => {
    service = await startTestService({ bodyIdleMs: 300 });
    const { hostname, port } = new URL(service.origin);
    const body = JSON.stringify({ email: DEMO.email, password: DEMO.password });
    const socket = connect(Number(port), hostname);
    let text = "";
    socket.setEncoding("utf8");
    socket.on("data", (piece: string) => (text += piece));
    socket.write(
      `POST /api/auth/login HTTP/1.1\r\nHost: ${hostname}:${port}\r\n` +
        "Content-Type: application/json\r\n" +
        `Connection: close\r\nContent-Length: ${body.length}\r\n\r\n`,
    );
    // Longer than the idle time in all, never that long between two pieces.
    for (const piece of body.match(/.{1,8}/g)!) {
      await sleep(60);
      socket.write(piece);
    }
    await new Promise((resolve) => socket.once("close", resolve));
    expect(text).toMatch(/^HTTP\/1\.1 200 /);
  });
});

describe("many stalled bodies", () => {
  const LIMIT = 8;

  /** Waits until this many of the requests have been answered, and gives their statuses. */
  async function answered(requests: Stalled[], count: number): Promise<number[]> {
    const statuses: number[] = [];
    for (const request of requests) void request.reply.then(({ status }) => statuses.push(status));
    while (statuses.length < count) await sleep(10);
    return statuses;
  }

  it("are held up to the limit and refused beyond it, while the service answers others", async () => {
    service = await startTestService({ bodyIdleMs: 2000, maxUnfinishedRequests: LIMIT });
    const token = await service.signIn();
    const first = Array.from({ length: 20 }, stalledSignIn);
    // Those beyond the limit are refused at once and their connections closed; the others wait.
    expect(await answered(first, 20 - LIMIT)).toEqual(Array(20 - LIMIT).fill(503));
    expect(first.filter((request) => request.open())).toHaveLength(LIMIT);
    const refusal = await first.find((request) => !request.open())!.reply;
    expect(JSON.parse(refusal.body)).toEqual({ error: expect.stringMatching(/\w/) });

    // Meanwhile a listing, an item's link and the update check are answered.
    const listing = await service.list(token);
    const file = listing.files!.find((item) => item.type === "file")!;
    expect((await service.request(`/api/drive/files/${file.uid}`, { token })).status).toBe(200);
    const update = await service.request("/api/updates?target=linux&current_version=1.0.0");
    expect(update.status).toBe(204);
    expect(first.filter((request) => request.open())).toHaveLength(LIMIT);

    // The held ones end at the idle limit, and their places are free again.
    expect(await answered(first, 20)).toEqual([
      ...Array(20 - LIMIT).fill(503),
      ...Array(LIMIT).fill(408),
    ]);
    // The clients see their connections closed a moment before the service does.
    await sleep(50);
    const second = Array.from({ length: LIMIT + 1 }, stalledSignIn);
    expect(await answered(second, 1)).toEqual([503]);
    expect(second.filter((request) => request.open())).toHaveLength(LIMIT);
    expect(await answered(second, LIMIT + 1)).toEqual([503, ...Array(LIMIT).fill(408)]);
    expect(await service.signIn()).toMatch(/\w/);
  });
});
