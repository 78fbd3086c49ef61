// A large upload in the real host window: its progress moves while it is on its way, and
// "Interrompi" ends it with a listing and nothing of it left at the service. The service reads
// uploads at a slow link's pace, so that the file is under way long enough to be seen.
import { readdir, mkdtemp, rm, truncate, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { DEMO, Desktop, PATIENCE_MS, saveScreenshot, Service } from "./harness";
import { button, gone, shown, signIn, text } from "./page";

const MIB = 1024 * 1024;
const FILE_BYTES = 300 * MIB;
const LINK_BYTES_PER_SECOND = 8 * MIB;

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;
let files: string;

beforeAll(async () => {
  files = await mkdtemp(join(tmpdir(), "orvella-host-e2e-upload-"));
  desktop = await Desktop.start();
  service = await Service.start({ uploadBytesPerSecond: LINK_BYTES_PER_SECOND });
  host = await desktop.startHost();
  await signIn(host, DEMO.email, DEMO.password);
  await shown(text(host, "Benvenuto.txt"));
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close(), files && rm(files, { recursive: true })]);
});

interface Figures {
  percent: number;
  valueText: string;
  banner: string;
}

/** What the banner shows now, or null while it is not there. */
async function figures(): Promise<Figures | null> {
  return host.execute(() => {
    const banner = document.querySelector('[role="region"][aria-label="Caricamento file"]');
    const bar = banner?.querySelector('[role="progressbar"]');
    if (!banner || !bar) return null;
    return {
      percent: Number(bar.getAttribute("aria-valuenow")),
      valueText: bar.getAttribute("aria-valuetext") ?? "",
      banner: banner.textContent ?? "",
    };
  });
}

async function untilFigures(wanted: (f: Figures) => boolean, what: string): Promise<Figures> {
  let seen: Figures | null = null;
  await host.waitUntil(
    async () => {
      seen = await figures();
      return seen !== null && wanted(seen);
    },
    { timeout: PATIENCE_MS * 2, interval: 100, timeoutMsg: `no banner with ${what}` },
  );
  return seen!;
}

test("a large upload shows moving progress, and Interrompi leaves nothing of it", async () => {
  const drive = await service.demoDrive();
  const usedBefore = await drive.used();
  // A sparse file: its 300 MiB are read as zeros and take no room on the disk.
  const path = join(files, "grande.bin");
  await writeFile(path, "");
  await truncate(path, FILE_BYTES);
  await host.$("input[type=file]").addValue(path);

  const first = await untilFigures((f) => f.percent >= 2, "2% sent");
  await saveScreenshot(host, "upload-progress-1");
  const second = await untilFigures(
    (f) => f.percent >= first.percent + 5 && f.valueText.includes("rimanenti"),
    "5% more and the time left",
  );
  await saveScreenshot(host, "upload-progress-2");
  expect(first.banner).toContain("1/1: grande.bin");
  expect(second.banner).toContain("1/1: grande.bin");
  expect(second.valueText).not.toBe(first.valueText);
  expect(second.valueText).toMatch(/^\d+%, [\d.]+ MB di 300 MB, \d+ (s|min) rimanenti$/);
  expect(second.percent).toBeLessThan(100);

  await button(host, "Interrompi").click();
  await gone(button(host, "Interrompi"));
  // The run ends with its listing, which shows the root again.
  await shown(text(host, "Benvenuto.txt"));
  const uploads = join(service.dataDir, "uploads");
  await host.waitUntil(async () => (await readdir(uploads)).length === 0, {
    timeout: PATIENCE_MS,
    timeoutMsg: `the service still holds ${uploads}`,
  });
  expect((await drive.list("search=grande")).map((item) => item.name)).toEqual([]);
  expect(await drive.used()).toBe(usedBefore);
});
