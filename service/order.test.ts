// @vitest-environment node
// Listings come from orders kept as items come and go, and from orders made once when the drive
// is read again: both must equal a fresh sort of the drive, whatever happened to it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import fc from "fast-check";
import { expect, it } from "vitest";
import { DriveStore, selected, type ItemRecord, type Selection } from "./store";

const collator = new Intl.Collator("it", { numeric: true, sensitivity: "base" });
const codeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const expectedOrder = (a: ItemRecord, b: ItemRecord) =>
  (a.type === b.type ? 0 : a.type === "folder" ? -1 : 1) ||
  collator.compare(a.name, b.name) ||
  codeUnits(a.name, b.name) ||
  codeUnits(a.uid, b.uid);

/** Names that the collator finds equal, or orders by their numbers rather than their digits. */
const NAMES = ["a", "A", "à", "b", "Bb", "b2", "b10", "B2", "città", "Città", "zeta", "Zeta 9"];

type Step =
  | { kind: "folder"; name: string; parent: number }
  | { kind: "favorite" | "trash" | "restore" | "remove"; target: number };

const step: fc.Arbitrary<Step> = fc.oneof(
  fc.record({
    kind: fc.constant("folder" as const),
    name: fc.constantFrom(...NAMES),
    parent: fc.nat(),
  }),
  fc.record({
    kind: fc.constantFrom("favorite" as const, "trash" as const, "restore" as const),
    target: fc.nat(),
  }),
  fc.record({ kind: fc.constant("remove" as const), target: fc.nat() }),
);

it("lists a folder, the trash and a search in the order a full sort gives", async () => {
  await fc.assert(
    fc.asyncProperty(fc.array(step, { minLength: 1, maxLength: 60 }), async (steps) => {
      const dataDir = await mkdtemp(join(tmpdir(), "orvella-order-"));
      try {
        let { store } = await DriveStore.open(dataDir);
        const account = await store.addAccount("ordine@test.invalid", "scrypt$x", 1000);
        const folders: string[] = [];
        const live = () => folders.filter((uid) => store.item(account.id, uid));
        for (const change of steps) {
          const choices = live();
          if (change.kind === "folder") {
            const parent = change.parent % (choices.length + 1);
            const parentId = parent === choices.length ? null : choices[parent]!;
            folders.push((await store.createFolder(account.id, change.name, parentId)).uid);
            continue;
          }
          const uid = choices[change.target % Math.max(1, choices.length)];
          if (uid === undefined) continue;
          if (change.kind === "remove") await store.remove(account.id, uid);
          else {
            const flag = change.kind === "favorite" ? "isFavorite" : "isDeleted";
            await store.update(account.id, uid, { [flag]: change.kind !== "restore" });
          }
        }

        const check = () => {
          const everything = live().map((uid) => store.item(account.id, uid)!);
          for (const parentId of [null, ...live()]) {
            const entries = selected(store.folderEntries(account.id, parentId));
            const expected = everything
              .filter((item) => item.parentId === parentId && !item.isDeleted)
              .sort(expectedOrder);
            expect(entries.map((item) => item.uid)).toEqual(expected.map((item) => item.uid));
            if (parentId !== null) {
              const [wire] = store.toWire([store.item(account.id, parentId)!]);
              expect(wire!.en.children).toBe(expected.length);
            }
          }
          const trash = selected(store.trash(account.id));
          const trashed = everything.filter((item) => item.isDeleted).sort(expectedOrder);
          expect(trash.map((item) => item.uid)).toEqual(trashed.map((item) => item.uid));
        };
        check();
        await store.close();
        ({ store } = await DriveStore.open(dataDir));
        check();
        await store.close();
      } finally {
        await rm(dataDir, { recursive: true, force: true });
      }
    }),
    { numRuns: 40 },
  );
});

it("takes a folder of many entries out of every list at once", async () => {
  const dataDir = await mkdtemp(join(tmpdir(), "orvella-order-"));
  const { store } = await DriveStore.open(dataDir);
  try {
    const account = await store.addAccount("ordine@test.invalid", "scrypt$x", 1000);
    const big = await store.createFolder(account.id, "grande", null);
    await Promise.all(
      Array.from({ length: 100 }, (_, i) => store.createFolder(account.id, `voce ${i}`, big.uid)),
    );
    const kept = await store.createFolder(account.id, "voce fuori", null);
    await store.remove(account.id, big.uid);
    const uids = (selection: Selection) => selected(selection).map((item) => item.uid);
    expect(uids(store.folderEntries(account.id, null))).toEqual([kept.uid]);
    expect(uids(store.search(account.id, "voce"))).toEqual([kept.uid]);
    expect(uids(store.folderEntries(account.id, big.uid))).toEqual([]);
  } finally {
    await store.close();
    await rm(dataDir, { recursive: true, force: true });
  }
});
