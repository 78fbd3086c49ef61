// Only the automation build lets a driver take the window. A host built as a release, started by
// the driver, never grants the session: the driver asks and gets no browsing context. The
// automation build, asked the same way on the same desktop, is the control.
import { existsSync } from "node:fs";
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
