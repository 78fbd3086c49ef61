// Only the automation build lets a driver take the window. A host built as a release, started by
// the driver, never grants the session: it forgets the inspector's address the driver gave it,
// so the driver has nothing to connect to; started with an inspector address in its
// environment, it opens no inspector. The automation build, asked the same way on the same
// desktop, is the control: by the time its window is on show, its inspector listens.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { readdir, readFile } from "node:fs/promises";
import { connect } from "node:net";
import { afterAll, beforeAll, expect, test } from "vitest";
import { Desktop, freePort, HOST_BINARY, PATIENCE_MS, RELEASE_BINARY, until } from "./harness";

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

const INSPECTOR = "WEBKIT_INSPECTOR_SERVER";
const HTTP_INSPECTOR = "WEBKIT_INSPECTOR_HTTP_SERVER";

/** Asks the driver for a session of `binary`: its id, or null when the driver answers with none. */
async function askForSession(binary: string, signal: AbortSignal): Promise<string | null> {
  const driver = `http://127.0.0.1:${desktop.driverPort}`;
  const reply = await fetch(`${driver}/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: ["--automation"] } },
      },
    }),
    signal,
  });
  const body = (await reply.json()) as { value: { sessionId?: string } };
  const id = reply.ok ? (body.value.sessionId ?? null) : null;
  if (id) await fetch(`${driver}/session/${id}`, { method: "DELETE" });
  return id;
}

/** The processes the driver has started and that still run, by pid. */
async function driverChildren(): Promise<number[]> {
  const children: number[] = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    // pid (name) state ppid ...: the name may hold spaces and brackets, the fields after it not.
    const [state, parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(parent) === desktop.driverPid && state !== "Z") children.push(Number(entry));
  }
  return children;
}

/** A variable of the environment a process was started with. */
async function startedWith(pid: number, name: string): Promise<string | undefined> {
  const environ = await readFile(`/proc/${pid}/environ`, "utf8");
  const entry = environ.split("\0").find((line) => line.startsWith(`${name}=`));
  return entry?.slice(name.length + 1);
}

function listening(address: string): Promise<boolean> {
  const [host, port] = address.split(":");
  return new Promise((resolve) => {
    const socket = connect(Number(port), host);
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

/**
 * The host's window on show: the process has run past its start, where a release forgets the
 * inspector's address, and past the making of its web context, where the engine opens an
 * inspector that the environment names.
 */
const windowShown = () =>
  expect
    .poll(() => desktop.windowArea(), { timeout: PATIENCE_MS, message: "the host's window on show" })
    .toBeDefined();

test("the automation build: the driver's session is granted", async () => {
  expect(await askForSession(HOST_BINARY, new AbortController().signal)).not.toBeNull();
  await hostEnded();
});

test("a build without automation: the driver's session is never granted", async () => {
  const asking = new AbortController();
  const asked = askForSession(RELEASE_BINARY, asking.signal);
  const [host] = await until(driverChildren, (pids) => pids.length > 0, "host started by the driver");
  const address = await startedWith(host!, INSPECTOR);
  expect(address, `${INSPECTOR} given by the driver`).toMatch(/^127\.0\.0\.1:\d+$/);
  await windowShown();
  // Nothing listens where the driver looks for the host, when the automation build would
  // (see the inspector's tests below): the driver cannot reach it, and no session can come.
  expect(await listening(address!)).toBe(false);
  process.kill(host!, "SIGTERM");
  asking.abort();
  await asked.catch(() => null);
  await hostEnded();
});

// WebKit opens the one inspector that the environment names, the HTTP one when it names both.
/** The host the driver started has ended, and its window is gone. */
async function hostEnded(): Promise<void> {
  await until(driverChildren, (pids) => pids.length === 0, "end of the host");
  await expect
    .poll(() => desktop.windowArea(), { timeout: PATIENCE_MS, message: "the window closed" })
    .toBeUndefined();
}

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
    const addresses = await Promise.all(names.map(async () => `127.0.0.1:${await freePort()}`));
    const env = { ...desktop.env };
    names.forEach((name, i) => (env[name] = addresses[i]));
    const host = spawn(binary, [], { env, stdio: "ignore" });
    const exited = new Promise((resolve) => host.once("exit", resolve));
    try {
      await windowShown();
      expect(host.exitCode).toBeNull();
      expect(await Promise.all(addresses.map(listening))).toEqual(addresses.map(() => opened));
    } finally {
      host.kill();
      await exited;
    }
    await expect
      .poll(() => desktop.windowArea(), { timeout: PATIENCE_MS, message: "the window closed" })
      .toBeUndefined();
  },
);
