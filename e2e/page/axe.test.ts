// The page's views and states checked by axe-core in Chromium. Colour contrast is waived only
// for the elements whose colours the look fixes, each named by a selector that matches it alone,
// its text and its two colours, so that any other low-contrast text fails.
import { createRequire } from "node:module";
import type { Page } from "playwright-core";
import { describe, expect } from "vitest";
import { DEMO, gateOf, signInAsDemo, test } from "./fixtures";

const axeSource = (createRequire(import.meta.url)("axe-core") as { source: string }).source;

/** A contrast finding that the look fixes, named by its element and its colours. */
interface Waiver {
  /** A selector that matches the element alone (or, with `eachRow`, its cell in every row). */
  selector: string;
  /** The element's text, whole: a pattern's source where it varies. */
  text: string;
  /** Text on background, as axe measures them. */
  colours: `#${string} on #${string}`;
  eachRow?: true;
}

/** The low-contrast texts that the palette fixes; any other such text fails. */
const FIXED_LOW_CONTRAST: Waiver[] = [
  // Sign-in view: the tagline under the heading and the error line, on the card.
  { selector: "h1 + p", text: "Il tuo cloud storage sicuro", colours: "#999999 on #ffffff" },
  {
    selector: 'main p[role="alert"]',
    text: "Email o password errati",
    colours: "#f87171 on #ffffff",
  },
  // Title bar: the sync indicator's label, up to date or not.
  {
    selector: 'header span[role="status"]',
    text: "Aggiornato|Non aggiornato",
    colours: "#999999 on #ffffff",
  },
  // Table: the header cells with a text, and the size and modification columns of every row.
  { selector: "thead th:nth-child(1)", text: "Nome", colours: "#999999 on #fafaf8" },
  { selector: "thead th:nth-child(2)", text: "Dim\\.", colours: "#999999 on #fafaf8" },
  { selector: "thead th:nth-child(3)", text: "Modificato", colours: "#999999 on #fafaf8" },
  {
    selector: "tbody > tr[aria-rowindex] > td:nth-child(2)",
    text: ".+",
    colours: "#999999 on #fafaf8",
    eachRow: true,
  },
  {
    selector: "tbody > tr[aria-rowindex] > td:nth-child(3)",
    text: ".+",
    colours: "#bbbbbb on #fafaf8",
    eachRow: true,
  },
  // File area: the loading line, the empty state's message and its hint.
  { selector: "main > p", text: "Caricamento\\.\\.\\.", colours: "#999999 on #fafaf8" },
  {
    selector: "main > div > p:nth-of-type(1)",
    text: "Nessun file|Cestino vuoto",
    colours: "#999999 on #fafaf8",
  },
  {
    selector: "main > div > p:nth-of-type(2)",
    text: "Trascina file qui o clicca Carica",
    colours: "#cccccc on #fafaf8",
  },
  // Status bar: the item count, the quota and its percentage, and sign-out.
  { selector: "footer > p", text: "\\d+ elementi — v[\\d.]+", colours: "#999999 on #ffffff" },
  {
    selector: "footer > div > p:first-child",
    text: "[\\d,.]+ [KMGT]?B / [\\d,.]+ [KMGT]?B",
    colours: "#999999 on #ffffff",
  },
  { selector: "footer > div > p:last-child", text: "[\\d,.]+%", colours: "#999999 on #ffffff" },
  { selector: "footer > button", text: "Esci", colours: "#cccccc on #ffffff" },
];

interface Finding {
  rule: string;
  /** axe's selector of the element. */
  target: string;
  /** For a contrast finding: text on background, and the waiver that covers it if one does. */
  colours?: string;
  waiver?: number;
}

/** What axe finds in the page as it stands, one finding per element and rule. */
async function audit(page: Page, rule?: string): Promise<Finding[]> {
  // Evaluated through the browser's debugging channel, outside the page's script policy.
  await page.evaluate(axeSource);
  return page.evaluate(
    async ({ rule, waivers }) => {
      type Node = { target: string[]; any: { data?: { fgColor?: string; bgColor?: string } }[] };
      const axe = (window as unknown as { axe: { run: (...a: unknown[]) => Promise<unknown> } })
        .axe;
      const result = (await axe.run(document, {
        runOnly:
          rule === undefined
            ? {
                type: "tag",
                // Not WCAG 2.2's target sizes: the look fixes the row buttons' size.
                values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"],
              }
            : { type: "rule", values: [rule] },
      })) as { violations: { id: string; nodes: Node[] }[] };
      // A finding is waived when its element is the one a waiver names, with its text and colours.
      const covers = (waiver: Waiver, element: Element, colours: string) =>
        element.matches(waiver.selector) &&
        (waiver.eachRow === true || document.querySelectorAll(waiver.selector).length === 1) &&
        new RegExp(`^(?:${waiver.text})$`).test((element.textContent ?? "").trim()) &&
        colours === waiver.colours;
      return result.violations.flatMap((v) =>
        v.nodes.map((node): Finding => {
          const target = node.target.join(" ");
          if (v.id !== "color-contrast") return { rule: v.id, target };
          const data = node.any.find((check) => check.data?.fgColor !== undefined)?.data;
          const colours = `${data?.fgColor} on ${data?.bgColor}`;
          const element = document.querySelector(target);
          const waiver = waivers.findIndex((w) => element !== null && covers(w, element, colours));
          return { rule: v.id, target, colours, ...(waiver >= 0 ? { waiver } : {}) };
        }),
      );
    },
    { rule, waivers: FIXED_LOW_CONTRAST },
  );
}

/** The waivers that covered a finding in this file's audits so far. */
const used = new Set<number>();

async function expectClean(page: Page) {
  const findings = await audit(page);
  for (const { waiver } of findings) if (waiver !== undefined) used.add(waiver);
  expect(findings.filter((finding) => finding.waiver === undefined)).toEqual([]);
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
      await page.getByRole("region", { name: "Caricamento file" }).waitFor();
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

describe("the waivers", () => {
  test("each covers a finding in the states above", () => {
    const unused = FIXED_LOW_CONTRAST.filter((_, index) => !used.has(index));
    expect(unused).toEqual([]);
  });

  // Texts the look never draws, put into the signed-in page (through the object model: the
  // policy refuses style attributes in markup) and marked, so as to find them among the findings.
  test.for<[string, (page: Page) => Promise<void>]>([
    [
      "a second text like the count in the status bar",
      (page) =>
        page.locator("footer").evaluate((bar) => {
          const copy = bar.querySelector("p")!.cloneNode(true) as HTMLElement;
          copy.dataset.probe = "";
          bar.append(copy);
        }),
    ],
    [
      "a grey text in the title bar",
      (page) =>
        page.locator("header").evaluate((bar) => {
          const label = document.createElement("span");
          label.textContent = "Aggiornato";
          label.style.color = "#999";
          label.dataset.probe = "";
          bar.append(label);
        }),
    ],
    [
      "the sign-out button a shade lighter",
      (page) =>
        page.getByRole("button", { name: "Esci" }).evaluate((button) => {
          button.style.color = "#ddd";
          button.dataset.probe = "";
        }),
    ],
    [
      "a lighter text in the size column",
      (page) =>
        page
          .locator("tbody td:nth-child(2)")
          .last()
          .evaluate((cell) => {
            cell.style.color = "#ccc";
            cell.dataset.probe = "";
          }),
    ],
  ])("fail on %s", async ([, change], { page, harness }) => {
    await signInAsDemo(page, harness.pageUrl);
    await change(page);
    const left = (await audit(page)).filter((finding) => finding.waiver === undefined);
    const probed = await page.evaluate(
      (targets) => targets.map((target) => document.querySelector(target)!.matches("[data-probe]")),
      left.map((finding) => finding.target),
    );
    expect(left.filter((_, index) => probed[index])).toEqual([
      expect.objectContaining({ rule: "color-contrast" }),
    ]);
  });
});

describe("axe-core where the user asks for more contrast", () => {
  test.for(STATES)("finds no text below 4.5:1 in %s", async ([, reach], { page, harness }) => {
    await page.emulateMedia({ contrast: "more" });
    await reach(page, harness);
    expect(await audit(page, "color-contrast")).toEqual([]);
  });
});
