// "Carica" from the keyboard in the program as a person runs it: a host built without
// automation, no driver, the keys typed into the window through the X server (xdotool), and
// GTK's file chooser looked for among the desktop's windows.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, expect, test } from "vitest";
import { DEMO, Desktop, OUT_FOLDER, PATIENCE_MS, RELEASE_BINARY, Service } from "./harness";

const run = promisify(execFile);
const TREE_READER = join(import.meta.dirname, "atspi-tree.py");

let desktop: Desktop;
let service: Service;
let app: ChildProcess | undefined;

beforeAll(async () => {
  if (!existsSync(RELEASE_BINARY)) {
    throw new Error(`no host built without automation at ${RELEASE_BINARY} (see scripts/test)`);
  }
  // The accessibility bridge tells the test when the page shows the list.
  desktop = await Desktop.start({ accessible: true });
  service = await Service.start();
  app = spawn(RELEASE_BINARY, [], { env: desktop.env, cwd: desktop.home, stdio: "ignore" });
});

afterAll(async () => {
  if (app && app.exitCode === null && app.signalCode === null) {
    const ended = new Promise((done) => app!.once("exit", done));
    app.kill();
    await ended;
  }
  await Promise.all([desktop?.close(), service?.close()]);
});

const xdotool = async (...args: string[]) =>
  (await run("xdotool", args, { env: desktop.env }).catch(() => ({ stdout: "" }))).stdout;

/** The names of the desktop's windows on show. */
async function windows(): Promise<string[]> {
  const names = await xdotool("search", "--onlyvisible", "--name", ".", "getwindowname", "%@");
  return names.split("\n").filter(Boolean);
}

/** The file chooser: a window on show besides the program's own. */
const choosers = async () => (await windows()).filter((name) => name !== "Orvella Drive");

const poll = <T>(read: () => Promise<T>, message: string) =>
  expect.poll(read, { timeout: PATIENCE_MS, interval: 200, message });

async function pageShows(wanted: RegExp): Promise<boolean> {
  const { stdout } = await run("/usr/bin/python3", [TREE_READER], { env: desktop.env });
  return wanted.test(stdout);
}

test('Enter and Space on "Carica" open GTK\'s file chooser, Escape closes it', async () => {
  await poll(windows, "the window").toContain("Orvella Drive");
  await poll(() => pageShows(/\[entry\] Email/), "the sign-in view").toBe(true);
  // The e-mail field holds the focus at start; Enter in the password field signs in.
  await xdotool("type", "--delay", "20", DEMO.email);
  await xdotool("key", "Tab");
  await xdotool("type", "--delay", "20", DEMO.password);
  await xdotool("key", "Return");
  await poll(() => pageShows(/\[table\] Home/), "the list").toBe(true);

  // The list holds the focus; before it come "Aggiorna", the trash toggle and "Carica".
  await xdotool("key", "shift+Tab", "shift+Tab", "shift+Tab");
  for (const key of ["Return", "space"]) {
    await xdotool("key", key);
    await poll(choosers, `a file chooser after ${key}`).toHaveLength(1);
    if (key === "Return") {
      await run("import", ["-window", "root", join(OUT_FOLDER, "host-picker.png")], {
        env: desktop.env,
      });
    }
    // Escape closes the chooser and hands the keys back to the page, on "Carica" still.
    await xdotool("key", "Escape");
    await poll(choosers, `the chooser closed after ${key}`).toEqual([]);
  }
});
