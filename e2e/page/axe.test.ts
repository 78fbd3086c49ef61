// The page's views and states checked by axe-core in Chromium. Colour contrast is waived only
// for the elements whose colours the look fixes, listed by selector, so that a new low-contrast
// text fails.
import { createRequire } from "node:module";
import type { Page } from "playwright-core";
import { describe, expect } from "vitest";
import { DEMO, gateOf, signInAsDemo, test } from "./fixtures";

const axeSource = (createRequire(import.meta.url)("axe-core") as { source: string }).source;

interface Violation {
  id: string;
  targets: string[];
}

/** The violations axe finds in the page as it stands, each with the selectors of its elements. */
async function audit(page: Page, rule?: string): Promise<Violation[]> {
  // Evaluated through the browser's debugging channel, outside the page's script policy.
  await page.evaluate(axeSource);
  return page.evaluate(async (rule) => {
    const axe = (window as unknown as { axe: { run: (...a: unknown[]) => Promise<unknown> } }).axe;
    const result = (await axe.run(document, {
      runOnly:
        rule === undefined
          ? {
              type: "tag",
              // Not WCAG 2.2's target sizes: the look fixes the row buttons' size.
              values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"],
            }
          : { type: "rule", values: [rule] },
    })) as { violations: { id: string; nodes: { target: string[] }[] }[] };
    return result.violations.map((v) => ({
      id: v.id,
      targets: v.nodes.map((n) => n.target.join(" ")),
    }));
  }, rule);
}

/** Low-contrast texts whose colours the look fixes, by axe's selector. */
const FIXED_LOW_CONTRAST = new Set<string>([
  // Sign-in: the tagline (#999) and the error line (#f87171).
  "p",
  "div:nth-child(1) > p",
  'p[role="alert"]',
  // Title bar: "Aggiornato" (#999); "span" where it is the page's only one.
  'span[role="status"]',
  "span",
  "div:nth-child(2) > span",
  'div:nth-child(2) > span[role="status"]',
  // Table: the headers (#999), the size (#999) and modification (#bbb) columns.
  "th:nth-child(1)",
  "th:nth-child(2)",
  "th:nth-child(3)",
  "td:nth-child(2)",
  "td:nth-child(3)",
  // The loading line and the empty state (#999), and its hint (#ccc).
  "main > p",
  "p:nth-child(2)",
  "main > div > p:nth-child(3)",
  // Status bar: count, quota and percentage (#999), "Esci" (#ccc).
  "footer > p",
  "div > p:nth-child(1)",
  // The quota as axe names it once the live regions hold a paragraph of their own.
  "footer > div > p:nth-child(1)",
  "p:nth-child(3)",
  "footer > div > p:nth-child(3)",
  "footer > button",
]);

/** A row's cell named by its place in the row alone, the same in every row. */
const cellOf = (target: string) => target.replace(/^tr\[aria-rowindex="\d+"\] > /, "");

async function expectClean(page: Page) {
  const violations = await audit(page);
  const left = violations
    .map((v) =>
      v.id === "color-contrast"
        ? { ...v, targets: v.targets.filter((t) => !FIXED_LOW_CONTRAST.has(cellOf(t))) }
        : v,
    )
    .filter((v) => v.targets.length > 0);
  expect(left).toEqual([]);
}

const STATES: [
  string,
  (page: Page, harness: { pageUrl: string; serviceOrigin: string }) => Promise<void>,
][] = [
  [
    "the sign-in view",
    async (page, { pageUrl }) => {
      await page.goto(pageUrl);
      await page.getByPlaceholder("Email").waitFor();
    },
  ],
  [
    "a sign-in error",
    async (page, { pageUrl }) => {
      await page.goto(pageUrl);
      await page.getByPlaceholder("Email").fill(DEMO.email);
      await page.getByPlaceholder("Password").fill("sbagliata");
      await page.getByRole("button", { name: "Accedi" }).click();
      await page.getByText("Email o password errati").waitFor();
    },
  ],
  ["the main view", async (page, { pageUrl }) => signInAsDemo(page, pageUrl)],
  [
    "a folder",
    async (page, { pageUrl }) => {
      await signInAsDemo(page, pageUrl);
      await page.getByText("Documenti", { exact: true }).dblclick();
      await page.getByText("Bilancio 2024.csv", { exact: true }).waitFor();
    },
  ],
  [
    "an empty listing",
    async (page, { pageUrl }) => {
      await signInAsDemo(page, pageUrl);
      await page.getByPlaceholder("Cerca...").fill("nessun nome simile");
      await page.getByText("Nessun file").waitFor();
    },
  ],
  [
    "the trash with an item",
    async (page, { pageUrl }) => {
      await signInAsDemo(page, pageUrl);
      // The drive is the whole file's: the item may be in the trash already.
      const trash = page.getByRole("button", { name: "Cestina Lista della spesa.md" });
      if ((await trash.count()) > 0) await trash.click();
      await page.getByText("Lista della spesa.md").waitFor({ state: "detached" });
      await page.getByTitle("Cestino").click();
      await page.getByRole("button", { name: "Ripristina Lista della spesa.md" }).waitFor();
    },
  ],
  [
    "a listing under way",
    async (page, { pageUrl, serviceOrigin }) => {
      await signInAsDemo(page, pageUrl);
      const held = gateOf();
      await page.route(`${serviceOrigin}/api/drive/files?*`, async (route) => {
        await held.promise;
        await route.continue();
      });
      await page.getByTitle("Aggiorna").click();
      await page.getByRole("main").getByText("Caricamento...").waitFor();
      // Released after the audit by the page's closing.
    },
  ],
  [
    "the new-folder bar",
    async (page, { pageUrl }) => {
      await signInAsDemo(page, pageUrl);
      await page.getByTitle("Nuova cartella").click();
      await page.getByPlaceholder("Nome cartella").waitFor();
    },
  ],
  [
    "the upload banner",
    async (page, { pageUrl, serviceOrigin }) => {
      await signInAsDemo(page, pageUrl);
      await page.route(`${serviceOrigin}/api/drive/files`, async (route) => {
        if (route.request().method() === "POST") await gateOf().promise;
        await route.continue();
      });
      const chooser = page.waitForEvent("filechooser");
      await page.getByTitle("Carica", { exact: true }).click();
      await (
        await chooser
      ).setFiles({ name: "a.txt", mimeType: "text/plain", buffer: Buffer.from("a") });
      await page.getByRole("status", { name: "Caricamento file" }).waitFor();
    },
  ],
  [
    "the update banner and a failure",
    async (page, { pageUrl, serviceOrigin }) => {
      await page.route(
        (url) => url.origin === serviceOrigin && url.pathname === "/api/updates",
        (route) =>
          route.fulfill({
            json: { version: "1.2.0" },
            headers: { "Access-Control-Allow-Origin": "*" },
          }),
      );
      await signInAsDemo(page, pageUrl);
      await page.route(`${serviceOrigin}/api/drive/files?*`, (route) => route.abort());
      await page.getByTitle("Aggiorna").click();
      await page.getByRole("alert").getByText("Impossibile caricare l'elenco").waitFor();
      await page.getByText("Aggiornamento disponibile:").waitFor();
    },
  ],
];

describe("axe-core on every view and state", () => {
  test.for(STATES)("finds nothing in %s", async ([, reach], { page, harness }) => {
    await reach(page, harness);
    await expectClean(page);
  });
});

describe("axe-core where the user asks for more contrast", () => {
  test.for(STATES)("finds no text below 4.5:1 in %s", async ([, reach], { page, harness }) => {
    await page.emulateMedia({ contrast: "more" });
    await reach(page, harness);
    expect(await audit(page, "color-contrast")).toEqual([]);
  });
});
