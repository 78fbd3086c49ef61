// What a screen reader finds in the real host: the page's objects in the AT-SPI tree of the
// window, read after sign-in, and the alert a failed action raises.
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { DEMO, Desktop, PATIENCE_MS, Service } from "./harness";
import { rowButton, shown, signIn, text } from "./page";

const run = promisify(execFile);
const READER = join(import.meta.dirname, "atspi-tree.py");

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;

beforeAll(async () => {
  desktop = await Desktop.start({ accessible: true });
  service = await Service.start();
  host = await desktop.startHost();
  await signIn(host, DEMO.email, DEMO.password);
  await shown(text(host, "Benvenuto.txt"));
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

/** The window's tree as "[role] name | text" lines, depth left out. */
async function tree(): Promise<string[]> {
  // Debian's Python, which has the GObject bindings of python3-gi.
  const { stdout } = await run("/usr/bin/python3", [READER], { env: desktop.env, timeout: 30_000 });
  return stdout.split("\n").map((line) => line.replace(/^\d+ /, ""));
}

/** The tree once it has a line that `wanted` matches. */
async function treeWith(wanted: RegExp): Promise<string[]> {
  const deadline = Date.now() + PATIENCE_MS;
  for (;;) {
    const lines = await tree();
    if (lines.some((line) => wanted.test(line)) || Date.now() > deadline) return lines;
    await new Promise((r) => setTimeout(r, 250));
  }
}

describe("the page as a screen reader reads it in the real host", () => {
  test("names the title, the table with its headers and cells, the status texts and the meter", async () => {
    const lines = await treeWith(/\[table\] File/);
    for (const expected of [
      /^\[heading\] Orvella Drive/,
      /^\[table\] File \|/,
      /^\[column header\] .*\| NOME$/,
      /^\[column header\] .*\| DIM\.$/,
      /^\[column header\] .*\| MODIFICATO$/,
      /^\[table cell\] .*\| Foto , cartella, condiviso$/,
      /^\[table cell\] .*\| 67 B$/,
      /^\[push button\] Scarica Benvenuto\.txt \|/,
      /^\[toggle button\] Preferiti Benvenuto\.txt \|/,
      /^\[paragraph\] .*\| 5 elementi — v1\.0\.0$/,
      /^\[paragraph\] .*\| 525 B \/ 10 GB$/,
      /^\[level bar\] Spazio usato \|/,
      /^\[entry\] Cerca \|/,
    ]) {
      expect(lines.some((line) => expected.test(line)), String(expected)).toBe(true);
    }
  });

  test("a failed action raises its alert", async () => {
    await service.pause();
    try {
      await rowButton(host, "Lista della spesa.md", "Cestina").click();
      const lines = await treeWith(/Impossibile spostare nel cestino/);
      expect(lines.filter((line) => /Impossibile spostare nel cestino/.test(line))).not.toEqual(
        [],
      );
    } finally {
      await service.resume();
    }
  });
});
