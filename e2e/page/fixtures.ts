// Fixtures of the page's end-to-end tests: the built page served as the host serves it, the
// local drive service on the settings' origin with a fresh data folder, Debian's Chromium, a
// page that records policy violations and script errors, and a page signed in through the UI.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type Page } from "playwright-core";
import { test as base } from "vitest";
import { readSettings } from "../../settings";
import { readDemoAccount } from "../../service/seed";
import { startService } from "../../service/server";
import { startPageServer } from "./page-server";

const ROOT = resolve(import.meta.dirname, "../..");
export const OUT_FOLDER = join(ROOT, "e2e", "out");
export const DEMO = readDemoAccount();

/** The size of the host's window, so that layouts match what the user sees. */
const WINDOW = { width: 900, height: 620 };

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface Problems {
  /** Content-security-policy violations, from the page's events and the console. */
  policy: string[];
  /** Uncaught exceptions of the page's script. */
  script: string[];
}

/** Signs in through the sign-in view with the demo account and waits for the first listing. */
export async function signInAsDemo(page: Page, pageUrl: string): Promise<void> {
  await page.goto(pageUrl);
  await page.getByPlaceholder("Email").fill(DEMO.email);
  await page.getByPlaceholder("Password").fill(DEMO.password);
  await page.getByRole("button", { name: "Accedi" }).click();
  await page.getByText("Benvenuto.txt", { exact: true }).waitFor();
}

/** A promise with its opener, to hold a request until the test lets it go. */
export function gateOf(): { promise: Promise<void>; open: () => void } {
  let open!: () => void;
  const promise = new Promise<void>((resolve) => (open = resolve));
  return { promise, open };
}

export async function saveScreenshot(page: Page, name: string): Promise<string> {
  await mkdir(OUT_FOLDER, { recursive: true });
  const path = join(OUT_FOLDER, `${name}.png`);
  await page.screenshot({ path });
  return path;
}

// Vitest reads a fixture's dependencies from the destructuring of its first argument, so a
// fixture without any still needs the empty pattern.
/* eslint-disable no-empty-pattern */
export const test = base
  .extend("harness", { scope: "file" }, async ({}, { onCleanup }) => {
    const settings = readSettings();
    const pages = await startPageServer(join(ROOT, "dist"), settings);
    const dataDir = await mkdtemp(join(tmpdir(), "orvella-e2e-"));
    const serviceUrl = new URL(settings.serviceOrigin);
    const service = await startService({
      dataDir,
      hostname: serviceUrl.hostname,
      port: Number(serviceUrl.port),
      extraOrigins: [pages.origin],
      demoAccount: DEMO,
    }).catch((error: unknown) => {
      throw new Error(
        `cannot start the drive service on ${settings.serviceOrigin}, the origin the page is ` +
          `built against (is another one running?): ${String(error)}`,
      );
    });
    onCleanup(async () => {
      await Promise.all([service.close(), pages.close()]);
      await rm(dataDir, { recursive: true, force: true });
    });
    return { pageUrl: `${pages.origin}/`, serviceOrigin: service.origin, dataDir };
  })
  .extend("browser", { scope: "file" }, async ({}, { onCleanup }) => {
    // Playwright gives every launch a fresh temporary profile (--user-data-dir).
    const browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: CHROMIUM_ARGS,
    });
    onCleanup(() => browser.close());
    return browser;
  })
  .extend("page", async ({ browser }, { onCleanup }) => {
    const context = await browser.newContext({ viewport: WINDOW, locale: "it-IT" });
    onCleanup(() => context.close());
    const page = await context.newPage();
    page.setDefaultTimeout(10_000);
    return page;
  })
  .extend("problems", async ({ page }) => {
    const problems: Problems = { policy: [], script: [] };
    page.on("console", (message) => {
      if (message.type() === "error" && /Content Security Policy/i.test(message.text())) {
        problems.policy.push(message.text());
      }
    });
    page.on("pageerror", (error) => problems.script.push(error.message));
    await page.exposeFunction("__reportPolicyViolation", (text: string) => {
      problems.policy.push(text);
    });
    await page.addInitScript(() => {
      const report = (window as unknown as Record<string, (text: string) => void>)
        .__reportPolicyViolation!;
      document.addEventListener("securitypolicyviolation", (event) =>
        report(`${event.effectiveDirective} refused ${event.blockedURI || "inline content"}`),
      );
    });
    return problems;
  })
  .extend("signedInPage", async ({ page, problems, harness }) => {
    void problems; // attached before the first load, so that it sees everything
    await signInAsDemo(page, harness.pageUrl);
    return page;
  });
/* eslint-enable no-empty-pattern */
