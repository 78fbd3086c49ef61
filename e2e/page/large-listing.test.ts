// A listing of 10,000 entries: only the rows in view are drawn, yet the table scrolls, counts
// and tabs as the whole table.
import type { Page } from "playwright-core";
import { describe, expect } from "vitest";
import { saveScreenshot, test } from "./fixtures";

const COUNT = 10_000;
const ITEMS = Array.from({ length: COUNT }, (_, i) => ({
  uid: `u${i}`,
  name: `file-${i}.txt`,
  type: "file",
  mimeType: "text/plain",
  size: 1000 + i,
  updatedAt: "2024-03-05T13:30:00Z",
  isFavorite: false,
  en: { shares: 0, children: 0 },
}));

/** Every listing answers the large one; "Aggiorna" asks for it and the page shows its count. */
async function listAll(page: Page): Promise<void> {
  await page.route(/\/api\/drive\/files\?/, async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response, json: { files: ITEMS, breadcrumb: [] } });
  });
  await page.getByTitle("Aggiorna").click();
  await page.locator("footer").getByText(`${COUNT} elementi`, { exact: false }).waitFor();
}

describe("a large listing in Chromium", () => {
  test("scrolls, counts and moves the focus through 10,000 rows", async ({
    signedInPage: page,
    problems,
  }) => {
    await listAll(page);

    const table = page.getByRole("grid");
    expect(await table.getAttribute("aria-rowcount")).toBe(String(COUNT + 1));
    const drawn = await page.locator("tbody tr[aria-rowindex]").count();
    expect(drawn).toBeGreaterThan(10);
    expect(drawn).toBeLessThan(60);

    // Down to the end: the last entry is drawn in its place at the bottom of the table.
    await page.locator("main").evaluate((main) => (main.scrollTop = main.scrollHeight));
    const last = page.getByRole("row", { name: /file-9999\.txt/ });
    await last.waitFor();
    expect(await last.getAttribute("aria-rowindex")).toBe(String(COUNT + 1));
    const gap = await page
      .locator("main")
      .evaluate(
        (main) =>
          main.getBoundingClientRect().bottom -
          main.querySelector("tbody tr:last-child")!.getBoundingClientRect().bottom,
      );
    expect(Math.abs(gap)).toBeLessThan(2);
    await saveScreenshot(page, "large-listing-end");

    // Back to the top, then down the list from its first row past the rows first drawn, and
    // to its end: the focused row is drawn and in view each time.
    await page.locator("main").evaluate((main) => (main.scrollTop = 0));
    await page.getByRole("row", { name: /file-0\.txt/ }).focus();
    const focusedRow = () =>
      page.evaluate(() => {
        const row = document.activeElement!;
        const main = document.querySelector("main")!.getBoundingClientRect();
        const box = row.getBoundingClientRect();
        return {
          row: row.closest("tr")?.getAttribute("aria-rowindex"),
          inView: box.top >= main.top && box.bottom <= main.bottom,
        };
      });
    for (let i = 0; i < 80; i++) await page.keyboard.press("ArrowDown");
    expect(await focusedRow()).toEqual({ row: "82", inView: true });
    await page.keyboard.press("End");
    await expect.poll(focusedRow).toEqual({ row: String(COUNT + 1), inView: true });
    await page.keyboard.press("Home");
    await expect.poll(focusedRow).toEqual({ row: "2", inView: true });
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("keeps the focused row, its place and its keys wherever the table is scrolled", async ({
    signedInPage: page,
    problems,
  }) => {
    await listAll(page);
    const main = page.locator("main");
    const scrollTo = async (top: number) => {
      await main.evaluate((main, top) => (main.scrollTop = top), top);
      // The rows of the new place are drawn once the scroll has been seen.
      await page.waitForFunction((top) => {
        const main = document.querySelector("main")!;
        const box = main.getBoundingClientRect();
        const middle = document.elementFromPoint(box.left + 100, box.top + box.height / 2);
        return (
          Math.abs(main.scrollTop - Math.min(top, main.scrollHeight - main.clientHeight)) < 1 &&
          middle?.closest("tr[aria-rowindex]") !== null
        );
      }, top);
    };
    // The focused row as a screen reader and the keyboard meet it, and how many rows are drawn.
    const focus = () =>
      page.evaluate(() => {
        const at = document.activeElement!;
        const row = at.closest("tr");
        const main = document.querySelector("main")!.getBoundingClientRect();
        const box = at.getBoundingClientRect();
        const stops = Array.from(document.querySelectorAll("tbody tr[tabindex='0']"));
        return {
          focus:
            at instanceof HTMLTableRowElement
              ? `row:${at.cells[0]?.querySelector("span > span")?.textContent}`
              : at.tagName,
          rowIndex: row?.getAttribute("aria-rowindex"),
          inView: box.top >= main.top && box.bottom <= main.bottom,
          // The list's one Tab stop is the focused row.
          tabStops: stops.map((r) => r.getAttribute("aria-rowindex")),
          rowCount: document.querySelector("table")!.getAttribute("aria-rowcount"),
          drawn: document.querySelectorAll("tbody tr[aria-rowindex]").length,
        };
      });
    const kept = (name: string, rowIndex: number, inView: boolean) => ({
      focus: `row:${name}`,
      rowIndex: String(rowIndex),
      inView,
      tabStops: [String(rowIndex)],
      rowCount: String(COUNT + 1),
      drawn: expect.any(Number) as number,
    });

    // The first row focused, then scrolled 10,500 px away: still focused, in its place.
    await page.getByRole("row", { name: /file-0\.txt/ }).focus();
    await scrollTo(10_500);
    expect(await focus()).toEqual(kept("file-0.txt", 2, false));
    expect((await focus()).drawn).toBeLessThan(60);
    await saveScreenshot(page, "large-listing-focus-away");
    // Down goes on from it, and brings it back into view.
    await page.keyboard.press("ArrowDown");
    await expect.poll(focus).toEqual(kept("file-1.txt", 3, true));

    // A row far down, the view taken to the top and to the end and back into the middle: the
    // row is the list's Tab stop all along, Tab reaches its buttons and Up moves on from it.
    await page.keyboard.press("End");
    await expect.poll(focus).toEqual(kept("file-9999.txt", COUNT + 1, true));
    await page.keyboard.press("PageUp");
    await page.keyboard.press("PageUp");
    const far = await focus();
    expect(far.inView).toBe(true);
    const farIndex = Number(far.rowIndex);
    expect(farIndex).toBeLessThan(COUNT - 20);
    const farName = `file-${farIndex - 2}.txt`;
    for (const top of [0, 175_000, 350_000, 0]) {
      await scrollTo(top);
      expect(await focus()).toEqual(kept(farName, farIndex, false));
    }
    await page.keyboard.press("Shift+Tab");
    expect((await focus()).focus).toBe("BUTTON");
    await page.keyboard.press("Tab");
    expect(await focus()).toEqual(kept(farName, farIndex, true));
    await scrollTo(0);
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement!.getAttribute("aria-label"))).toBe(
      `Scarica ${farName}`,
    );
    await page.keyboard.press("Shift+Tab");
    await page.keyboard.press("ArrowUp");
    await expect.poll(focus).toEqual(kept(`file-${farIndex - 3}.txt`, farIndex - 1, true));
    expect(problems).toEqual({ policy: [], script: [] });
  });
});
