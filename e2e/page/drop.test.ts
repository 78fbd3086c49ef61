// Uploading by drag and drop and through the file picker, in Chromium against the local drive
// service. Drags go through Chromium's own drag machinery (DevTools' Input.dispatchDragEvent):
// real files from disk, real hit-testing, and the drag-leave events a user's drag raises.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect } from "vitest";
import { demoDrive } from "../demo-drive";
import { DEMO, gateOf, saveScreenshot, test } from "./fixtures";
import { expectStyle, styleOf } from "./styles";

interface DragData {
  items: { mimeType: string; data: string }[];
  files?: string[];
  dragOperationsMask: number;
}

const COPY = 1;

/** A drag of `data` in the page, moved and dropped like a user's. */
async function dragInto(page: Page, data: DragData) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type: "dragEnter" | "dragOver" | "drop", [x, y]: readonly [number, number]) =>
    cdp.send("Input.dispatchDragEvent", { type, x, y, data });
  return {
    enter: (at: readonly [number, number]) => send("dragEnter", at),
    /**
     * A move to `at` and a rest there. Passing onto another element raises its drag-enter and the
     * drag-leave of the element left behind; its drag-over comes with the next event, which the
     * browser repeats while the pointer rests.
     */
    over: async (at: readonly [number, number]) => {
      await send("dragOver", at);
      await send("dragOver", at);
    },
    drop: (at: readonly [number, number]) => send("drop", at),
  };
}

/**
 * The upload banner's line at each upload request the page sends, in order. The browser does not
 * show a file's bytes to the request log, but the banner names the file under way.
 */
async function recordUploads(page: Page, serviceOrigin: string): Promise<string[]> {
  const lines: string[] = [];
  await page.route(`${serviceOrigin}/api/drive/files`, async (route) => {
    if (route.request().method() === "POST") {
      lines.push(
        // The run's line, the banner's first text, without the figures beside it.
        (await page
          .getByRole("region", { name: "Caricamento file" })
          .locator("span")
          .first()
          .textContent()) ?? "",
      );
    }
    await route.continue();
  });
  return lines;
}

/**
 * Whether each drop the page saw was cancelled, read at the window after the page's own handler,
 * which is what tells the browser to leave the dropped data alone.
 */
async function watchDrops(page: Page): Promise<() => Promise<boolean[]>> {
  await page.evaluate(() => {
    const seen: boolean[] = [];
    Object.assign(window, { droppedCancelled: seen });
    window.addEventListener("drop", (event) => seen.push(event.defaultPrevented));
  });
  return () =>
    page.evaluate(() => (window as unknown as { droppedCancelled: boolean[] }).droppedCancelled);
}

const overlayText = (page: Page) => page.getByText("Rilascia per caricare");

/** How many times, from now on, an element holding `text` leaves the page. */
async function countRemovals(page: Page, text: string): Promise<() => Promise<number>> {
  const key = await page.evaluate((text) => {
    const key = `removals${Math.random()}`;
    const record = { count: 0 };
    Object.assign(window, { [key]: record });
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of Array.from(change.removedNodes)) {
          if (node.textContent?.includes(text)) record.count++;
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
    return key;
  }, text);
  return () =>
    page.evaluate(
      (key) => (window as unknown as Record<string, { count: number }>)[key].count,
      key,
    );
}

/**
 * Waits for two frames drawn after this moment: the page has then drawn what the events before
 * it changed.
 */
const framesDrawn = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<void>((resolve) =>
        requestAnimationFrame(() => requestAnimationFrame(() => resolve())),
      ),
  );

/** Places over a row, the table header, the toolbar and the empty part of the file area. */
const PATH = [
  [300, 140],
  [300, 180],
  [300, 105],
  [600, 70],
  [450, 450],
] as const;

let folder: string;
const files = {
  text: { name: "relazione.txt", data: Buffer.from("Relazione trimestrale\nè tutto in ordine\n") },
  binary: {
    name: "grafico.bin",
    data: Buffer.from(Array.from({ length: 300 }, (_, i) => i % 256)),
  },
  slow: { name: "lento.txt", data: Buffer.from("caricato piano\n") },
  picked: { name: "scelto.txt", data: Buffer.from("scelto due volte\n") },
};
const pathOf = (file: { name: string }) => join(folder, file.name);

beforeAll(async () => {
  folder = await mkdtemp(join(tmpdir(), "orvella-drop-"));
  for (const file of Object.values(files)) await writeFile(pathOf(file), file.data);
});
afterAll(() => rm(folder, { recursive: true, force: true }));

describe("dropping on the sign-in view", () => {
  test("a file is not taken and the page stays where it is", async ({
    page,
    problems,
    harness,
  }) => {
    await page.goto(harness.pageUrl);
    const signIn = page.getByRole("button", { name: "Accedi" });
    await signIn.waitFor();
    const sent: string[] = [];
    page.on("request", (request) => {
      if (request.url().startsWith(harness.serviceOrigin)) sent.push(request.url());
    });
    const drops = await watchDrops(page);
    const drag = await dragInto(page, {
      items: [],
      files: [pathOf(files.text)],
      dragOperationsMask: COPY,
    });
    // On the backdrop, then on the e-mail field.
    for (const at of [
      [450, 80],
      [450, 330],
    ] as const) {
      await drag.enter(at);
      await drag.over(at);
      await drag.drop(at);
    }
    // Left to it, a web view opens a dropped file in place of the page. The page refuses the drag
    // (no drop reaches it) or cancels the drop.
    expect((await drops()).filter((cancelled) => !cancelled)).toEqual([]);
    expect(page.url()).toBe(harness.pageUrl);
    // The page still signs in, and the sign-in is the first request it sends.
    await page.getByPlaceholder("Email").fill(DEMO.email);
    await page.getByPlaceholder("Password").fill(DEMO.password);
    await signIn.click();
    await page.getByText("Benvenuto.txt", { exact: true }).waitFor();
    expect(sent[0]).toMatch(/\/api\/auth\/login$/);
    expect(problems).toEqual({ policy: [], script: [] });
  });
});

describe("dropping on the main view", () => {
  test("keeps the overlay while files are dragged about, then uploads them in order", async ({
    signedInPage: page,
    problems,
    harness,
  }) => {
    const uploads = await recordUploads(page, harness.serviceOrigin);
    const drops = await watchDrops(page);
    const drag = await dragInto(page, {
      items: [],
      files: [pathOf(files.text), pathOf(files.binary)],
      dragOperationsMask: COPY,
    });
    await drag.enter(PATH[0]);
    for (const at of PATH) {
      await drag.over(at);
      await overlayText(page).waitFor();
      // The overlay itself takes no drag: drag-overs that go on at the same place keep it, through
      // the frames the page draws after them.
      const hidden = await countRemovals(page, "Rilascia per caricare");
      await drag.over(at);
      await framesDrawn(page);
      expect(await hidden()).toBe(0);
      expect(await overlayText(page).count()).toBe(1);
    }
    const overlay = overlayText(page).locator("..");
    await expectStyle(overlay, {
      position: "fixed",
      inset: "0px",
      "z-index": "999",
      "background-color": "rgba(252,211,77,0.15)",
      border: "3px dashed #FCD34D",
      "border-radius": "16px",
      "align-items": "center",
      "justify-content": "center",
    });
    await expectStyle(overlayText(page), {
      "font-size": "18px",
      "font-weight": "700",
      color: "#4A4A4A",
      "margin-top": "12px",
    });
    await expectStyle(overlay.locator("svg.lucide-upload"), { stroke: "#F59E0B", width: "48px" });
    await saveScreenshot(page, "drop-overlay");

    await drag.drop(PATH.at(-1)!);
    await overlayText(page).waitFor({ state: "detached" });
    await page.getByText(files.text.name, { exact: true }).waitFor();
    await page.getByText(files.binary.name, { exact: true }).waitFor();
    expect(uploads).toEqual([`1/2: ${files.text.name}`, `2/2: ${files.binary.name}`]);
    // The web view's own handling, which would open the file, was cancelled.
    expect(await drops()).toEqual([true]);
    expect(page.url()).toBe(harness.pageUrl);

    const drive = await demoDrive(harness.serviceOrigin);
    const root = await drive.list();
    for (const file of [files.text, files.binary]) {
      const stored = root.find((item) => item.name === file.name)!;
      expect(await drive.content(stored.uid)).toEqual(file.data);
    }
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("a drag that leaves the view hides the overlay", async ({
    signedInPage: page,
    problems,
  }) => {
    const drag = await dragInto(page, {
      items: [],
      files: [pathOf(files.text)],
      dragOperationsMask: COPY,
    });
    await drag.enter([450, 300]);
    await drag.over([450, 300]);
    await overlayText(page).waitFor();
    await page.locator("#root > *").first().dispatchEvent("dragleave");
    await overlayText(page).waitFor({ state: "detached" });
    await drag.over([450, 310]);
    await overlayText(page).waitFor();
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("a drop of text hides the overlay and sends nothing", async ({
    signedInPage: page,
    problems,
    harness,
  }) => {
    const sent: string[] = [];
    page.on("request", (request) => {
      if (request.url().startsWith(harness.serviceOrigin)) sent.push(request.method());
    });
    const drag = await dragInto(page, {
      items: [
        { mimeType: "text/plain", data: "solo testo" },
        { mimeType: "text/uri-list", data: "https://example.org/" },
      ],
      dragOperationsMask: COPY,
    });
    const drops = await watchDrops(page);
    // Over the search box, where the browser's own handling would type the text into the field.
    const search = page.getByPlaceholder("Cerca...");
    const box = (await search.boundingBox())!;
    const at = [box.x + box.width / 2, box.y + box.height / 2] as const;
    await drag.enter(at);
    await drag.over(at);
    await overlayText(page).waitFor();
    await drag.drop(at);
    await overlayText(page).waitFor({ state: "detached" });
    // A refresh afterwards: its listing is the first request the page sends.
    const listed = page.waitForResponse((response) => response.url().includes("/files?"));
    await page.getByTitle("Aggiorna").click();
    await listed;
    expect(await drops()).toEqual([true]);
    expect(await search.inputValue()).toBe("");
    expect(sent).toEqual(["GET"]);
    expect(page.url()).toBe(harness.pageUrl);
    expect(problems).toEqual({ policy: [], script: [] });
  });

  test("turns the spinner of the upload banner while an upload is under way", async ({
    signedInPage: page,
    problems,
    harness,
  }) => {
    const held = gateOf();
    await page.route(`${harness.serviceOrigin}/api/drive/files`, async (route) => {
      if (route.request().method() === "POST") await held.promise;
      await route.continue();
    });
    const drag = await dragInto(page, {
      items: [],
      files: [pathOf(files.slow)],
      dragOperationsMask: COPY,
    });
    await drag.enter([450, 300]);
    await drag.over([450, 300]);
    await drag.drop([450, 300]);

    const banner = page.getByRole("region", { name: "Caricamento file" });
    await banner.getByText("1/1: lento.txt", { exact: true }).waitFor();
    await expectStyle(banner, {
      padding: "6px 12px",
      "background-color": "#FCD34D10",
      "border-bottom": "1px solid #FCD34D30",
      "font-size": "12px",
      gap: "8px",
      "align-items": "center",
    });
    const spinner = banner.locator("svg.lucide-refresh-cw");
    await expectStyle(spinner, {
      stroke: "#F59E0B",
      width: "13px",
      "animation-name": "spin",
      "animation-duration": "1s",
      "animation-timing-function": "linear",
      "animation-iteration-count": "infinite",
    });
    const angle = async () => {
      const { transform } = await styleOf(spinner, ["transform"]);
      const [a, b] = /^matrix\(([^,]+), ([^,]+)/.exec(transform)!.slice(1).map(Number);
      return Math.atan2(b!, a!);
    };
    const first = await angle();
    await expect.poll(angle, { timeout: 5_000 }).not.toBeCloseTo(first, 2);
    // The banner brings no style element of its own: the document's one defines the turn.
    expect(await page.locator("style").count()).toBe(1);
    await saveScreenshot(page, "upload-banner");

    held.open();
    await banner.waitFor({ state: "detached" });
    await page.getByText(files.slow.name, { exact: true }).waitFor();
    expect(problems).toEqual({ policy: [], script: [] });
  });
});

describe("the file picker", () => {
  test("uploads the same files again when they are chosen again", async ({
    signedInPage: page,
    problems,
    harness,
  }) => {
    const uploads = await recordUploads(page, harness.serviceOrigin);
    for (let choice = 1; choice <= 2; choice++) {
      const chooser = page.waitForEvent("filechooser");
      await page.getByTitle("Carica", { exact: true }).click();
      await (await chooser).setFiles([pathOf(files.picked)]);
      await expect
        .poll(() => page.getByText(files.picked.name, { exact: true }).count())
        .toBe(choice);
    }
    expect(uploads).toEqual([`1/1: ${files.picked.name}`, `1/1: ${files.picked.name}`]);
    expect(problems).toEqual({ policy: [], script: [] });
  });
});
