// What a screen reader finds in the real host: the page's objects in the AT-SPI tree of the
// window, and what the page tells it as things happen (the sign-in error, a failed action).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, test } from "vitest";
import { DEMO, Desktop, PATIENCE_MS, Service } from "./harness";
import { button, field, rowButton, shown, signIn, text, typeInto } from "./page";

const run = promisify(execFile);
const TREE_READER = join(import.meta.dirname, "atspi-tree.py");
const EVENT_READER = join(import.meta.dirname, "atspi-events.py");
// Debian's Python, which has the GObject bindings of python3-gi.
const PYTHON = "/usr/bin/python3";
const OFFERED = "9.4.0";

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;

beforeAll(async () => {
  desktop = await Desktop.start({ accessible: true });
  service = await Service.start({ offeredVersion: OFFERED });
  host = await desktop.startHost();
  await shown(field(host, "Email"));
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

/** The window's tree as "[role] name | text" lines, depth left out. */
async function tree(): Promise<string[]> {
  const { stdout } = await run(PYTHON, [TREE_READER], { env: desktop.env, timeout: 30_000 });
  return stdout.split("\n").map((line) => line.replace(/^\d+ /, ""));
}

/** The tree once it has a line that `wanted` matches. */
async function treeWith(wanted: RegExp): Promise<string[]> {
  let lines: string[] = [];
  await expect
    .poll(async () => (lines = await tree()).some((line) => wanted.test(line)), {
      timeout: PATIENCE_MS,
      interval: 250,
      message: `${String(wanted)} in the accessible tree`,
    })
    .toBe(true);
  return lines;
}

/** What the application tells a screen reader from now on, one event a line. */
class Listener {
  private text = "";
  private constructor(private readonly child: ChildProcess) {
    child.stdout!.on("data", (chunk: Buffer) => (this.text += chunk.toString()));
  }

  /**
   * Starts listening, the window read first as a screen reader has: the engine tells of
   * changes only to objects a reader has already met.
   */
  static async start(): Promise<Listener> {
    await tree();
    const child = spawn(PYTHON, [EVENT_READER, "60"], {
      env: desktop.env,
      stdio: ["ignore", "pipe", "inherit"],
    });
    const listener = new Listener(child);
    await expect
      .poll(() => listener.text, { timeout: PATIENCE_MS, message: "the event reader listening" })
      .toMatch(/^listening\n/);
    return listener;
  }

  /** The events heard so far that `wanted` matches, once there is one. */
  async heard(wanted: RegExp): Promise<string[]> {
    const matching = () => this.text.split("\n").filter((line) => wanted.test(line));
    await expect
      .poll(() => matching().length, { timeout: PATIENCE_MS, message: `${String(wanted)} in:\n${this.text}` })
      .toBeGreaterThan(0);
    return matching();
  }

  stop(): void {
    this.child.kill();
  }
}

let listener: Listener | undefined;
afterEach(() => {
  listener?.stop();
  listener = undefined;
});

describe("the page as a screen reader reads it in the real host", () => {
  test("the sign-in error is an object of the tree, announced when it appears", async () => {
    listener = await Listener.start();
    await signIn(host, DEMO.email, "non-la-password");
    // An alert's object added to the window: what a screen reader says at once.
    const [added] = await listener.heard(
      /^object:children-changed:add .* > \[notification\] {2}\| Email o password errati /,
    );
    expect(added).toMatch(/\{.*live: assertive.*\}$/);
    const lines = await treeWith(/Email o password errati/);
    expect(lines).toContain("[notification]  | Email o password errati");

    // The next failure is announced again, the same text as before.
    listener.stop();
    listener = await Listener.start();
    await button(host, "Accedi").click();
    await listener.heard(/^object:children-changed:add .* > \[notification\] {2}\| Email o p/);

    await typeInto(field(host, "Password"), DEMO.password);
    await button(host, "Accedi").click();
    await shown(text(host, "Benvenuto.txt"));
  });

  test("names the title, the table with its headers and cells, the status texts, the meter and the update notice", async () => {
    const lines = await treeWith(/Aggiornamento disponibile/);
    for (const expected of [
      /^\[heading\] Orvella Drive/,
      /^\[table\] Home \|/,
      /^\[column header\] .*\| NOME$/,
      /^\[column header\] .*\| DIM\.$/,
      /^\[column header\] .*\| MODIFICATO$/,
      // The hidden header in its own letters, which a reader would otherwise spell out.
      /^\[column header\] .*\| Azioni$/,
      /^\[table row\] Foto, cartella, 1 elemento, condiviso \|/,
      // The kind and the marks are the row's name; the cell holds the name alone.
      /^\[table cell\] .*\| Foto$/,
      /^\[table cell\] .*\| 67 B$/,
      /^\[push button\] Scarica Benvenuto\.txt \|/,
      /^\[toggle button\] Preferiti Benvenuto\.txt \|/,
      /^\[paragraph\] .*\| 5 elementi — v1\.0\.0$/,
      /^\[paragraph\] .*\| 525 B \/ 10 GB$/,
      /^\[level bar\] Spazio usato \|/,
      /^\[entry\] Cerca \|/,
      /^\[landmark\] Aggiornamento \|/,
      /^\[status bar\] .*\| Aggiornamento disponibile: v9\.4\.0$/,
      /^\[link\] Scarica \| Scarica$/,
    ]) {
      expect(lines.some((line) => expected.test(line)), String(expected)).toBe(true);
    }
  });

  test("an action's outcome is announced: a failure at once, what it did politely", async () => {
    await service.pause();
    try {
      listener = await Listener.start();
      await rowButton(host, "Lista della spesa.md", "Cestina").click();
      const [added] = await listener.heard(
        /^object:children-changed:add \[notification\] .*> .*\| Impossibile spostare nel cestino /,
      );
      expect(added).toMatch(/\{.*live: assertive.*\}$/);
      const lines = await treeWith(/Impossibile spostare nel cestino/);
      expect(lines).toContain("[notification]  | Impossibile spostare nel cestino");
    } finally {
      await service.resume();
    }
    await rowButton(host, "Lista della spesa.md", "Cestina").click();
    const [said] = await listener.heard(
      /^object:children-changed:add \[status bar\] .*> .*\| Spostato nel cestino\. Home, 4 elementi /,
    );
    expect(said).toMatch(/\{.*live: polite.*\}$/);
  });
});
