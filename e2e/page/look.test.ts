// The look of both views as Chromium draws them under the page's policy: computed styles of
// every region, the effects of focus and pointer, and screenshots for people to look at.
import type { Page, Route } from "playwright-core";
import { describe, expect } from "vitest";
import { readSettings } from "../../settings";
import { gateOf, saveScreenshot, signInAsDemo, test } from "./fixtures";
import { expectStyle, pictureOf, sizeOf, styleOf } from "./styles";

const RULE = "1px solid #E2E1DD";

/** Serves listings from the service with the storage percentage replaced. */
async function routeListingPercentage(page: Page, serviceOrigin: string, percent: () => number) {
  await page.route(
    (url) => url.origin === serviceOrigin && url.pathname === "/api/drive/files",
    async (route: Route) => {
      if (route.request().method() !== "GET") return route.fallback();
      const response = await route.fetch();
      const body = (await response.json()) as { storage: { percentage: number } };
      body.storage.percentage = percent();
      await route.fulfill({ response, json: body });
    },
  );
}

describe("the sign-in view", () => {
  test("draws the backdrop, the card and the fields' focus colour", async ({
    page,
    problems,
    harness,
  }) => {
    await page.goto(harness.pageUrl);
    const backdrop = page.locator("#root > main");
    await expectStyle(backdrop, {
      height: "620px",
      "background-image": "linear-gradient(135deg, #FAFAF8 0%, #F5F0E8 100%)",
    });
    const card = backdrop.locator("> div");
    await expectStyle(card, {
      width: "360px",
      "background-color": "#fff",
      "border-radius": "24px",
      padding: "40px",
      "box-shadow": "0 20px 60px rgba(0,0,0,0.08)",
    });
    const mark = card.locator("> div > div").first();
    expect(await sizeOf(mark)).toEqual({ width: 64, height: 64 });
    await expectStyle(mark, {
      "border-radius": "16px",
      "background-image": "linear-gradient(135deg, #FCD34D, #F59E0B)",
    });
    await expectStyle(page.getByRole("heading", { name: "Orvella Drive" }), {
      "font-size": "22px",
      "font-weight": "700",
      color: "#4A4A4A",
    });
    await expectStyle(page.getByText("Il tuo cloud storage sicuro"), {
      "font-size": "13px",
      color: "#999",
      "margin-top": "4px",
    });
    await saveScreenshot(page, "sign-in");

    const email = page.getByPlaceholder("Email");
    const password = page.getByPlaceholder("Password");
    const field = {
      padding: "12px 16px",
      "border-radius": "12px",
      "font-size": "14px",
      "outline-style": "none",
    };
    // The e-mail field holds the focus from the start.
    await expectStyle(email, { ...field, border: "2px solid #FCD34D" });
    await expectStyle(password, { ...field, border: "2px solid #E2E1DD" });
    await password.click();
    await expectStyle(email, { border: "2px solid #E2E1DD" });
    await email.click();
    await expectStyle(email, { border: "2px solid #FCD34D" });
    await password.click();
    await expectStyle(email, { border: "2px solid #E2E1DD" });
    await expectStyle(password, { ...field, border: "2px solid #FCD34D" });

    // The disabled button looks the same as the enabled one; only a sign-in under way dims it.
    const button = page.getByRole("button", { name: "Accedi" });
    const look = {
      padding: "12px",
      "background-color": "#FCD34D",
      color: "#1a1a2e",
      "border-style": "none",
      "border-radius": "12px",
      "font-size": "15px",
      "font-weight": "700",
      cursor: "pointer",
      opacity: "1",
    };
    await expectStyle(button, look);
    await email.fill("nessuno@orvella.it");
    await password.fill("sbagliata");
    expect(await button.isEnabled()).toBe(true);
    await expectStyle(button, look);

    const held = gateOf();
    await page.route(`${harness.serviceOrigin}/api/auth/login`, async (route) => {
      if (route.request().method() === "POST") await held.promise;
      await route.continue();
    });
    await button.click();
    await expectStyle(page.getByRole("button", { name: "Accesso..." }), { opacity: "0.6" });
    held.open();
    await expectStyle(page.getByRole("alert"), {
      color: "#f87171",
      "font-size": "13px",
      "text-align": "center",
    });
    expect(await page.getByRole("alert").textContent()).toBe("Email o password errati");
    expect(problems).toEqual({ policy: [], script: [] });
  });
});

describe("the main view", () => {
  test("draws the title bar as the window's drag region", async ({
    signedInPage: page,
    problems,
  }) => {
    const bar = page.locator("header");
    expect(await bar.getAttribute("data-drag-region")).toBe("");
    await expectStyle(bar, {
      height: "48px",
      "background-color": "#fff",
      "border-bottom": RULE,
      padding: "0 16px",
      "-webkit-app-region": "drag",
      "user-select": "none",
      "justify-content": "space-between",
    });
    const mark = bar.locator("> div > div").first();
    expect(await sizeOf(mark)).toEqual({ width: 28, height: 28 });
    await expectStyle(mark, { "border-radius": "8px" });
    await expectStyle(bar.getByText("Orvella Drive"), {
      "font-size": "14px",
      "font-weight": "700",
      color: "#4A4A4A",
    });
    const indicator = bar.getByText("Aggiornato");
    await expectStyle(indicator, { "font-size": "11px", color: "#999" });
    await expectStyle(indicator.locator(".."), { "-webkit-app-region": "no-drag", gap: "4px" });
    const check = indicator.locator("xpath=preceding-sibling::*[name()='svg']");
    expect(await check.getAttribute("class")).toContain("lucide-check");
    await expectStyle(check, { stroke: "#34d399", width: "14px" });
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("draws the toolbar with its nine elements", async ({ signedInPage: page, problems }) => {
    const toolbar = page.locator("nav");
    await expectStyle(toolbar, {
      height: "44px",
      "background-color": "#fff",
      "border-bottom": RULE,
      padding: "0 12px",
      gap: "6px",
    });
    expect(await toolbar.locator("> *").count()).toBe(9);
    const titles = await toolbar
      .locator("> [title]")
      .evaluateAll((els) => els.map((el) => el.getAttribute("title")));
    expect(titles).toEqual(["Home", "Nuova cartella", "Carica", "Cestino", "Aggiorna"]);
    for (const title of ["Home", "Nuova cartella", "Aggiorna"]) {
      await expectStyle(page.getByTitle(title), {
        "background-color": "transparent",
        "border-style": "none",
        color: "#4A4A4A",
        padding: "4px",
        "border-radius": "6px",
        cursor: "pointer",
      });
    }
    await expectStyle(page.getByTitle("Carica", { exact: true }), {
      "background-color": "#FCD34D",
      color: "#1a1a2e",
      "border-radius": "8px",
      padding: "4px 10px",
      "font-weight": "600",
      "font-size": "12px",
      gap: "4px",
    });
    expect(await page.getByTitle("Carica", { exact: true }).textContent()).toBe(" Carica");
    // Outside the trash the toggle keeps the button's default text colour.
    await expectStyle(page.getByTitle("Cestino"), { color: "buttontext" });

    const search = page.getByPlaceholder("Cerca...");
    expect(await sizeOf(search.locator(".."))).toMatchObject({ width: 180 });
    await expectStyle(search, {
      padding: "5px 8px 5px 28px",
      border: RULE,
      "border-radius": "8px",
      "font-size": "12px",
      "outline-style": "none",
    });
    const picker = toolbar.locator("input[type=file]");
    expect(await picker.evaluate((el: HTMLInputElement) => el.multiple)).toBe(true);
    await expectStyle(picker, { display: "none" });
    const divider = page.getByPlaceholder("Cerca...").locator("xpath=../following-sibling::div[1]");
    expect(await sizeOf(divider)).toEqual({ width: 1, height: 20 });
    await expectStyle(divider, { "background-color": "#E2E1DD", margin: "0 4px" });

    // In a folder the breadcrumb shows a chevron before every entry; long names are cut off.
    await page.getByText("Progetti", { exact: true }).dblclick();
    await page.getByText("Sito web", { exact: true }).dblclick();
    await page.getByText("Idee.md", { exact: true }).waitFor();
    const crumbs = toolbar.locator("> div").first().locator("button");
    expect(await crumbs.allTextContents()).toEqual(["Progetti", "Sito web"]);
    expect(await toolbar.locator("svg.lucide-chevron-right").count()).toBe(2);
    await expectStyle(crumbs.first(), {
      "font-size": "12px",
      "max-width": "100px",
      "white-space": "nowrap",
      "text-overflow": "ellipsis",
      overflow: "hidden",
    });
    await page.getByTitle("Home").click();
    await page.getByText("Benvenuto.txt", { exact: true }).waitFor();
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("draws the table with capital headers, fixed columns, marks and row buttons", async ({
    signedInPage: page,
    problems,
  }) => {
    const headers = page.locator("th");
    // The actions column is named for assistive technology alone.
    expect(await headers.allTextContents()).toEqual(["Nome", "Dim.", "Modificato", "Azioni"]);
    // The hidden header keeps its letters: a screen reader would spell "AZIONI" out.
    expect(await headers.allInnerTexts()).toEqual(["NOME", "DIM.", "MODIFICATO", "Azioni"]);
    for (const header of await headers.all()) {
      await expectStyle(header, {
        padding: "8px 12px",
        "font-size": "11px",
        "font-weight": "600",
        color: "#999",
        "text-align": "left",
        "text-transform": "uppercase",
      });
    }
    const widths = await Promise.all((await headers.all()).map((h) => sizeOf(h)));
    expect(widths.map((w) => w.width)).toEqual([900 - 80 - 120 - 80, 80, 120, 80]);
    await expectStyle(page.locator("thead tr"), { "border-bottom": RULE });

    const welcome = page.getByRole("row", { name: /Benvenuto\.txt/ });
    await expectStyle(welcome, {
      "border-bottom": "1px solid #f0efec",
      cursor: "pointer",
      "background-color": "transparent",
    });
    await welcome.hover();
    await expectStyle(welcome, { "background-color": "#FAFAF8" });
    await page.mouse.move(450, 600);
    await expectStyle(welcome, { "background-color": "transparent" });

    const [name, size, modified] = await welcome.locator("td").all();
    await expectStyle(name, { padding: "8px 12px" });
    await expectStyle(name.getByText("Benvenuto.txt"), {
      "font-size": "13px",
      "font-weight": "500",
    });
    expect(await pictureOf(name.locator(".mark-favorite"))).toEqual({
      icon: "star",
      stroke: "#FCD34D",
      fill: "#FCD34D",
      size: "10px 10px",
    });
    expect(await sizeOf(name.locator(".mark-favorite"))).toEqual({ width: 10, height: 10 });
    expect(await pictureOf(name.getByText("Benvenuto.txt"))).toMatchObject({
      icon: "file",
      stroke: "#999",
      size: "18px 18px",
    });
    await expectStyle(size, { padding: "8px", "font-size": "12px", color: "#999" });
    await expectStyle(modified, { padding: "8px", "font-size": "11px", color: "#bbb" });
    const photos = page.getByRole("row", { name: /Foto/ });
    expect(await pictureOf(photos.locator(".mark-shared"))).toEqual({
      icon: "share-2",
      stroke: "#60a5fa",
      fill: "none",
      size: "10px 10px",
    });
    expect(await pictureOf(photos.getByText("Foto", { exact: true }))).toMatchObject({
      icon: "folder",
      stroke: "#FCD34D",
      fill: "none",
    });
    expect(await welcome.locator(".mark-shared").count()).toBe(0);

    const titles = (row: string) =>
      page
        .getByRole("row", { name: new RegExp(row) })
        .getByRole("button")
        .evaluateAll((els) => els.map((el) => el.getAttribute("title")));
    expect(await titles("Benvenuto")).toEqual(["Scarica", "Preferiti", "Cestina"]);
    expect(await titles("Documenti")).toEqual(["Preferiti", "Cestina"]);
    // A favourite offers to take the star away.
    expect(await Promise.all((await welcome.getByRole("button").all()).map(pictureOf))).toEqual(
      ["download", "star-off", "trash-2"].map((icon) => ({
        icon,
        stroke: "#bbb",
        fill: "none",
        size: "13px 13px",
      })),
    );
    for (const button of await welcome.getByRole("button").all()) {
      await expectStyle(button, {
        "background-color": "transparent",
        "border-style": "none",
        color: "#bbb",
        padding: "3px",
        "border-radius": "4px",
        cursor: "pointer",
      });
    }
    await saveScreenshot(page, "listing");
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("draws the status bar with the quota meter", async ({ signedInPage: page, problems }) => {
    const bar = page.locator("footer");
    await expectStyle(bar, {
      height: "32px",
      "background-color": "#fff",
      "border-top": RULE,
      padding: "0 12px",
      "font-size": "11px",
      color: "#999",
      "justify-content": "space-between",
    });
    const track = page.getByRole("meter").locator("..");
    expect(await sizeOf(track)).toEqual({ width: 80, height: 4 });
    await expectStyle(track, { "background-color": "#f0efec", "border-radius": "2px" });
    await expectStyle(page.getByRole("meter"), {
      "border-radius": "2px",
      height: "4px",
      "transition-property": "width",
      "transition-duration": "0.3s",
    });
    await expectStyle(page.getByRole("button", { name: "Esci" }), {
      "background-color": "transparent",
      "border-style": "none",
      cursor: "pointer",
      color: "#ccc",
      "font-size": "11px",
      gap: "4px",
    });
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test.for([
    { percent: 70, color: "#FCD34D", fill: 56 },
    { percent: 70.5, color: "#fbbf24", fill: 56.4 },
    { percent: 90, color: "#fbbf24", fill: 72 },
    { percent: 90.1, color: "#f87171", fill: 72.08 },
    { percent: 150, color: "#f87171", fill: 80 },
  ])(
    "colours the meter $color at $percent%",
    async ({ percent, color, fill }, { signedInPage: page, problems, harness }) => {
      await routeListingPercentage(page, harness.serviceOrigin, () => percent);
      await page.getByTitle("Aggiorna").click();
      await page.getByText(`${percent}%`, { exact: true }).waitFor();
      const meter = page.getByRole("meter");
      await expectStyle(meter, { "background-color": color });
      // The width moves to its new value over 0.3 s.
      await expect
        .poll(async () => Number.parseFloat((await styleOf(meter, ["width"])).width))
        .toBeCloseTo(fill, 1);
      expect(problems).toEqual({ policy: [], script: [] });
    },
  );

  test("opens the new-folder bar with its field focused, every time", async ({
    signedInPage: page,
    problems,
  }) => {
    await page.getByTitle("Nuova cartella").click();
    const field = page.getByPlaceholder("Nome cartella");
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    const bar = field.locator("..");
    await expectStyle(bar, {
      padding: "8px 12px",
      "background-color": "#fff",
      "border-bottom": RULE,
      gap: "8px",
    });
    await expectStyle(field, {
      padding: "5px 10px",
      border: RULE,
      "border-radius": "8px",
      "font-size": "13px",
      "outline-style": "none",
    });
    await expectStyle(bar.getByRole("button", { name: "Crea" }), {
      padding: "4px 12px",
      "background-color": "#FCD34D",
      "border-style": "none",
      "border-radius": "8px",
      "font-size": "12px",
      "font-weight": "600",
      cursor: "pointer",
    });
    const close = bar.getByRole("button", { name: "Chiudi" });
    await expectStyle(close, { padding: "4px 8px", color: "#999", "border-style": "none" });
    await expectStyle(bar.locator("svg.lucide-folder"), { stroke: "#FCD34D" });

    await field.fill("Bozza");
    await page.getByPlaceholder("Cerca...").focus();
    await close.click();
    expect(await field.count()).toBe(0);
    await page.getByTitle("Nuova cartella").click();
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    expect(await field.inputValue()).toBe("Bozza");
    await page.getByRole("button", { name: "Chiudi" }).click();
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("draws the empty trash, then the trash with its own toggle colour and row buttons", async ({
    signedInPage: page,
    problems,
  }) => {
    await page.getByTitle("Cestino").click();
    const message = page.getByText("Cestino vuoto");
    await expectStyle(message, { color: "#999", "font-size": "14px", "margin-top": "12px" });
    await expectStyle(page.getByText("Trascina file qui o clicca Carica"), {
      color: "#ccc",
      "font-size": "12px",
      "margin-top": "4px",
    });
    await expectStyle(message.locator("..").locator("svg.lucide-hard-drive"), {
      stroke: "#E2E1DD",
      width: "40px",
    });
    await expectStyle(message.locator(".."), { padding: "80px", "text-align": "center" });

    await page.getByTitle("Cestino").click();
    await page
      .getByRole("row", { name: /Lista della spesa/ })
      .getByTitle("Cestina")
      .click();
    await page.getByText("Lista della spesa.md").waitFor({ state: "detached" });
    await page.getByTitle("Cestino").click();
    const row = page.getByRole("row", { name: /Lista della spesa/ });
    await row.waitFor();
    await expectStyle(page.getByTitle("Cestino"), { color: "#f87171" });
    expect(
      await row.getByRole("button").evaluateAll((els) => els.map((el) => el.getAttribute("title"))),
    ).toEqual(["Ripristina", "Elimina"]);
    await expectStyle(row.getByTitle("Ripristina"), { color: "#bbb" });
    await expectStyle(row.getByTitle("Elimina"), { color: "#f87171" });
    expect(await pictureOf(row.getByTitle("Ripristina"))).toMatchObject({
      icon: "refresh-cw",
      stroke: "#bbb",
    });
    expect(await pictureOf(row.getByTitle("Elimina"))).toMatchObject({
      icon: "trash-2",
      stroke: "#f87171",
    });
    await saveScreenshot(page, "trash");
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("shows an offered version in the update banner above the status bar", async ({
    page,
    problems,
    harness,
  }) => {
    await page.route(
      (url) => url.origin === harness.serviceOrigin && url.pathname === "/api/updates",
      (route) =>
        route.fulfill({
          json: { version: "1.2.0" },
          headers: { "Access-Control-Allow-Origin": "*" },
        }),
    );
    await signInAsDemo(page, harness.pageUrl);
    const link = page.getByRole("link", { name: "Scarica" });
    const banner = link.locator("..");
    await expectStyle(banner, {
      padding: "8px 12px",
      "background-image": "linear-gradient(90deg, #FCD34D20, #F59E0B20)",
      "border-top": "1px solid #FCD34D50",
      "justify-content": "center",
      gap: "8px",
    });
    expect(await banner.textContent()).toBe("Aggiornamento disponibile: v1.2.0Scarica");
    await expectStyle(banner.locator("b"), { "font-weight": "700" });
    expect(await banner.locator("b").textContent()).toBe("v1.2.0");
    await expectStyle(banner.getByText("Aggiornamento disponibile:"), {
      "font-size": "12px",
      color: "#4A4A4A",
    });
    await expectStyle(banner.locator("svg.lucide-circle-arrow-down"), {
      stroke: "#F59E0B",
      width: "14px",
    });
    expect(await link.getAttribute("href")).toBe(readSettings().downloadPageUrl);
    expect(await link.getAttribute("target")).toBe("_blank");
    expect(await link.getAttribute("rel")).toBe("noopener");
    await expectStyle(link, {
      "font-size": "11px",
      color: "#F59E0B",
      "font-weight": "600",
      "text-decoration-line": "none",
      "margin-left": "4px",
    });
    const close = banner.getByRole("button", { name: "Chiudi" });
    await expectStyle(close, { color: "#ccc", "margin-left": "4px", "border-style": "none" });

    const [bannerBox, footerBox] = await Promise.all([
      banner.boundingBox(),
      page.locator("footer").boundingBox(),
    ]);
    expect(bannerBox!.y + bannerBox!.height).toBeCloseTo(footerBox!.y, 0);
    await saveScreenshot(page, "update-banner");
    await close.click();
    expect(await link.count()).toBe(0);
    expect(problems).toEqual({ policy: [], script: [] });
  });
});
