// Only the automation build lets a driver take the window. A host built as a release, started by
// the driver, never grants the session: the driver asks and gets no browsing context; started
// with an inspector address in its environment, it opens no inspector. The automation build,
// asked the same way on the same desktop, is the control.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { connect, createServer } from "node:net";
import { afterAll, beforeAll, expect, test } from "vitest";
import { Desktop, HOST_BINARY, RELEASE_BINARY } from "./harness";

/** Far longer than the automation build takes to grant a session (about a second). */
const REFUSAL_WAIT_MS = 10_000;

let desktop: Desktop;

beforeAll(async () => {
  if (!existsSync(RELEASE_BINARY)) {
    throw new Error(`no host built without automation at ${RELEASE_BINARY} (see scripts/test)`);
  }
  desktop = await Desktop.start();
});

afterAll(async () => {
  await desktop?.close();
});

/** Asks the driver for a session of `binary`: its id, or null when none came in time. */
async function askForSession(binary: string): Promise<string | null> {
  const driver = `http://127.0.0.1:${desktop.driverPort}`;
  let reply: Response;
  try {
    reply = await fetch(`${driver}/session`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
        },
      }),
      signal: AbortSignal.timeout(REFUSAL_WAIT_MS),
    });
  } catch (error) {
    if (error instanceof DOMException && error.name === "TimeoutError") return null;
    throw error;
  }
  const body = (await reply.json()) as { value: { sessionId?: string } };
  const id = reply.ok ? (body.value.sessionId ?? null) : null;
  if (id) await fetch(`${driver}/session/${id}`, { method: "DELETE" });
  return id;
}

test.each([
  { build: "the automation build", binary: HOST_BINARY, granted: true },
  { build: "a build without automation", binary: RELEASE_BINARY, granted: false },
])("$build: a driver's session granted is $granted", async ({ binary, granted }) => {
  const session = await askForSession(binary);
  expect(session !== null).toBe(granted);
});

/** A loopback port that nothing listens on now. */
function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer().listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
    server.once("error", reject);
  });
}

function listening(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

const INSPECTOR = "WEBKIT_INSPECTOR_SERVER";
const HTTP_INSPECTOR = "WEBKIT_INSPECTOR_HTTP_SERVER";

// WebKit opens the one inspector that the environment names, the HTTP one when it names both.
test.each([
  { build: "the automation build", binary: HOST_BINARY, names: [INSPECTOR], opened: true },
  { build: "the automation build", binary: HOST_BINARY, names: [HTTP_INSPECTOR], opened: true },
  {
    build: "a build without automation",
    binary: RELEASE_BINARY,
    names: [INSPECTOR, HTTP_INSPECTOR],
    opened: false,
  },
])(
  "$build, started with $names set, opens the inspector: $opened",
  async ({ binary, names, opened }) => {
    const ports = await Promise.all(names.map(() => freePort()));
    const env = { ...desktop.env };
    names.forEach((name, i) => (env[name] = `127.0.0.1:${ports[i]}`));
    const host = spawn(binary, [], { env, stdio: "ignore" });
    const exited = new Promise((resolve) => host.once("exit", resolve));
    try {
      const deadline = Date.now() + REFUSAL_WAIT_MS;
      let open: boolean[] = [];
      while (Date.now() < deadline && host.exitCode === null) {
        open = await Promise.all(ports.map(listening));
        if (opened ? open.every(Boolean) : open.some(Boolean)) break;
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      expect(host.exitCode).toBeNull();
      expect(open).toEqual(ports.map(() => opened));
    } finally {
      host.kill();
      await exited;
    }
  },
  REFUSAL_WAIT_MS + 10_000,
);
