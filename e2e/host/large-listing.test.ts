// A folder of 2,000 entries in the real host window (WebKitGTK): only the rows in view are
// drawn, yet the row that holds the focus stays, in its place, however far the table is
// scrolled from it, and the keys go on from it.
import { describeFocus } from "../focus";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Key } from "webdriverio";
import { DEMO, Desktop, PATIENCE_MS, saveScreenshot, Service } from "./harness";
import { shown, signIn, text } from "./page";

const COUNT = 2_000;

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;

beforeAll(async () => {
  desktop = await Desktop.start();
  service = await Service.start();
  // "Archivio" comes first in the root, ahead of the demo's folders.
  const drive = await service.demoDrive();
  const archive = await drive.createFolder("Archivio");
  let next = 1;
  await Promise.all(
    Array.from({ length: 16 }, async () => {
      while (next <= COUNT) await drive.createFolder(`cartella ${next++}`, archive);
    }),
  );
  host = await desktop.startHost();
}, 120_000);

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

const poll = <T>(read: () => Promise<T>, message: string) =>
  expect.poll(read, { timeout: PATIENCE_MS, message });

/** The focused row as the keyboard and a screen reader meet it, and how many rows are drawn. */
async function focus() {
  const where = await host.execute(describeFocus);
  const row = await host.execute(() => {
    const at = document.activeElement!;
    const main = document.querySelector("main")!.getBoundingClientRect();
    const box = at.getBoundingClientRect();
    return {
      rowIndex: at.closest("tr")?.getAttribute("aria-rowindex") ?? null,
      inView: box.top >= main.top && box.bottom <= main.bottom,
      // The list's one Tab stop.
      tabStops: Array.from(document.querySelectorAll("tbody tr[tabindex='0']")).map((row) =>
        row.getAttribute("aria-rowindex"),
      ),
      rowCount: document.querySelector("table")?.getAttribute("aria-rowcount") ?? null,
      drawn: document.querySelectorAll("tbody tr[aria-rowindex]").length,
    };
  });
  return { focus: where, ...row };
}

/** The focus on the row of "cartella `n`", which is the table's row `n` + 1. */
const onRow = (n: number, inView: boolean) => ({
  focus: `row:cartella ${n}`,
  rowIndex: String(n + 1),
  inView,
  tabStops: [String(n + 1)],
  rowCount: String(COUNT + 1),
  drawn: expect.any(Number) as number,
});

/** Scrolls the file area to `top` and waits until rows are drawn in the middle of the view. */
async function scrollTo(top: number): Promise<void> {
  await host.execute((top: number) => {
    document.querySelector("main")!.scrollTop = top;
  }, top);
  await host.waitUntil(
    () =>
      host.execute(() => {
        const main = document.querySelector("main")!;
        const box = main.getBoundingClientRect();
        const middle = document.elementFromPoint(box.left + 100, box.top + box.height / 2);
        return middle?.closest("tr[aria-rowindex]") != null;
      }),
    { timeout: PATIENCE_MS, timeoutMsg: `no rows drawn at ${top}` },
  );
}

describe("a large folder in the real host", () => {
  test("keeps the focused row, its place and its keys wherever the table is scrolled", async () => {
    await signIn(host, DEMO.email, DEMO.password);
    await shown(text(host, "Archivio"));
    await poll(focus, "the list's first row").toMatchObject({ focus: "row:Archivio" });
    await host.keys(Key.Enter);
    await poll(focus, "the folder opened").toEqual(onRow(1, true));

    // Scrolled 10,500 px and then 40,000 px away: the row keeps the focus, in its place.
    for (const top of [10_500, 40_000]) {
      await scrollTo(top);
      expect(await focus()).toEqual(onRow(1, false));
    }
    expect((await focus()).drawn).toBeLessThan(60);
    await saveScreenshot(host, "large-listing-focus-away");
    await host.keys(Key.ArrowDown);
    await poll(focus, "down from the row scrolled away").toEqual(onRow(2, true));

    // The last row, the view taken back to the top: Tab leaves the list and comes back to the
    // row, which the engine brings into view; Up goes on from it.
    await host.keys(Key.End);
    await poll(focus, "the last row").toEqual(onRow(COUNT, true));
    await scrollTo(0);
    expect(await focus()).toEqual(onRow(COUNT, false));
    await host.keys([Key.Shift, Key.Tab]);
    await poll(focus, "out of the list").toMatchObject({ focus: "button:Aggiorna" });
    await host.keys(Key.Tab);
    await poll(focus, "back to the list").toEqual(onRow(COUNT, true));
    await scrollTo(0);
    await host.keys(Key.ArrowUp);
    await poll(focus, "up from the row scrolled away").toEqual(onRow(COUNT - 1, true));
    await host.keys(Key.Tab);
    await poll(focus, "the row's first button").toMatchObject({
      focus: `button:Preferiti cartella ${COUNT - 1} [false]`,
    });
    await saveScreenshot(host, "large-listing-focus-back");
  });
});
