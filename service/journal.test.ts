// @vitest-environment node
// The metadata on disk after the ways a process can stop: mid-append, between a snapshot and
// the emptying of the journal, or with a file damaged by something else.
import { appendFile, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, expect, it } from "vitest";
import { DriveStore, selected } from "./store";

let dataDir: string;
const journal = () => join(dataDir, "journal.log");
const snapshot = () => join(dataDir, "drive.json");

beforeEach(async () => {
  dataDir = await mkdtemp(join(tmpdir(), "orvella-journal-"));
});
afterEach(() => rm(dataDir, { recursive: true, force: true }));

/** Opens the store, makes the named folders at the root, closes it; returns their names. */
async function makeFolders(names: string[], snapshotEvery?: number): Promise<void> {
  const { store } = await DriveStore.open(dataDir, { snapshotEvery });
  const account =
    store.findAccount("a@test.invalid") ?? (await store.addAccount("a@test.invalid", "x", 1e9));
  for (const name of names) await store.createFolder(account.id, name, null);
  await store.close();
}

async function folders(): Promise<string[]> {
  const { store } = await DriveStore.open(dataDir);
  const account = store.findAccount("a@test.invalid")!;
  const names = selected(store.folderEntries(account.id, null)).map((item) => item.name);
  await store.close();
  return names;
}

it("drops a last line cut short, which was never acknowledged", async () => {
  await makeFolders(["uno", "due"]);
  const { size } = await stat(journal());
  await appendFile(journal(), '{"seq":4,"change":{"kind":"item","item":{"uid":"AAAA');
  expect(await folders()).toEqual(["due", "uno"]);
  expect((await stat(journal())).size).toBe(size);
  await makeFolders(["tre"]);
  expect(await folders()).toEqual(["due", "tre", "uno"]);
});

it("skips journal lines that a snapshot already holds", async () => {
  await makeFolders(["uno", "due", "tre"]);
  const before = await readFile(journal(), "utf8");
  // A snapshot at every change: the next one folds everything into it and empties the journal.
  await makeFolders(["quattro"], 1);
  expect(await readFile(snapshot(), "utf8")).toContain("quattro");
  expect(await readFile(journal(), "utf8")).toBe("");
  // As if the process had stopped before the journal was emptied.
  await writeFile(journal(), before);
  expect(await folders()).toEqual(["due", "quattro", "tre", "uno"]);
  await makeFolders(["cinque"]);
  expect(await folders()).toEqual(["cinque", "due", "quattro", "tre", "uno"]);
});

it.each([
  ["a damaged line", (text: string) => text.replace(/\n.*?\n/, "\n{damaged\n")],
  ["a missing change", (text: string) => text.replace(/\n.*?\n/, "\n")],
])("refuses to start on a journal with %s, leaving it as it is", async (_, damage) => {
  await makeFolders(["uno", "due", "tre"]);
  const damaged = damage(await readFile(journal(), "utf8"));
  await writeFile(journal(), damaged);
  await expect(DriveStore.open(dataDir)).rejects.toThrow(/journal\.log/);
  expect(await readFile(journal(), "utf8")).toBe(damaged);
});
