// Stopping an upload mid-file in Chromium against the local drive service: the browser's own
// network throttling keeps a large file on its way long enough to see its progress and stop it.
import { mkdtemp, readdir, rm, truncate, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect } from "vitest";
import { demoDrive } from "../demo-drive";
import { signInAsDemo, test } from "./fixtures";

const MIB = 1024 * 1024;
let files: string;

/** Holds the page's uploads to `bytesPerSecond`, through the browser's own network emulation. */
async function throttleUploads(page: Page, bytesPerSecond: number): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false,
    latency: 0,
    downloadThroughput: -1,
    uploadThroughput: bytesPerSecond,
  });
}

/** The text of the elements that describe `element`, as a reader gets it. */
const description = (element: Element) =>
  (element.getAttribute("aria-describedby") ?? "")
    .split(" ")
    .map((id) => document.getElementById(id)?.textContent ?? "")
    .join(" ")
    .trim();

beforeAll(async () => {
  files = await mkdtemp(join(tmpdir(), "orvella-e2e-upload-"));
});
afterAll(() => rm(files, { recursive: true }));

test("Esc in the banner stops a file mid-way and the service keeps nothing of it", async ({
  page,
  harness,
}) => {
  await signInAsDemo(page, harness.pageUrl);
  const drive = await demoDrive(harness.serviceOrigin);
  const usedBefore = await drive.used();
  await throttleUploads(page, 4 * MIB);
  const path = join(files, "grande.bin");
  await writeFile(path, "");
  await truncate(path, 64 * MIB);
  await page.locator("input[type=file]").setInputFiles(path);

  const bar = page.getByRole("progressbar", { name: "Avanzamento del file" });
  await expect
    .poll(async () => Number(await bar.getAttribute("aria-valuenow")), { timeout: 10_000 })
    .toBeGreaterThan(0);
  expect(Number(await bar.getAttribute("aria-valuenow"))).toBeLessThan(100);
  await page.getByRole("button", { name: "Interrompi" }).focus();
  await page.keyboard.press("Escape");

  await page.getByRole("region", { name: "Caricamento file" }).waitFor({ state: "detached" });
  // The focus leaves the banner for the list's row once the listing that ends the run is drawn.
  await expect
    .poll(() => page.evaluate(() => document.activeElement?.closest("tbody") !== null), {
      timeout: 10_000,
    })
    .toBe(true);
  await expect
    .poll(() => readdir(join(harness.dataDir, "uploads")), { timeout: 10_000 })
    .toEqual([]);
  expect((await drive.list("search=grande")).map((item) => item.name)).toEqual([]);
  expect(await drive.used()).toBe(usedBefore);
});

test("a run chosen in the picker has the focus from start to end: its stop button, then the row its listing lands on", async ({
  page,
  harness,
}) => {
  await signInAsDemo(page, harness.pageUrl);
  await throttleUploads(page, 2 * MIB);
  const path = join(files, "registrazione.bin");
  await writeFile(path, "");
  await truncate(path, 2 * MIB);
  await page.getByRole("button", { name: "Carica", exact: true }).focus();
  await page.locator("input[type=file]").setInputFiles(path);

  const stop = page.getByRole("button", { name: "Interrompi" });
  await expect.poll(() => stop.evaluate((button) => button === document.activeElement)).toBe(true);
  expect(await stop.evaluate(description)).toBe("1/1: registrazione.bin");

  await page.getByRole("region", { name: "Caricamento file" }).waitFor({ state: "detached" });
  const focused = page.locator("tbody > tr:focus");
  await focused.waitFor({ timeout: 10_000 });
  expect(await focused.evaluate(description)).toMatch(/^1 file caricato\. Home, \d+ elementi$/);
});
