// A listing of 10,000 entries: only the rows in view are drawn, yet the table scrolls, counts
// and tabs as the whole table.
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

describe("a large listing in Chromium", () => {
  test("scrolls, counts and moves the focus through 10,000 rows", async ({
    signedInPage: page,
    problems,
  }) => {
    await page.route(/\/api\/drive\/files\?/, async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, json: { files: ITEMS, breadcrumb: [] } });
    });
    await page.getByTitle("Aggiorna").click();
    await page.locator("footer").getByText(`${COUNT} elementi`, { exact: false }).waitFor();

    const table = page.getByRole("table");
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
});
