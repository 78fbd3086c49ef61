// Every task of the page done with keys alone in Chromium, against the local drive service, and
// where the focus is after each key. The steps run in order on one demo drive.
import type { Page } from "playwright-core";
import { describeFocus } from "../focus";
import { describe, expect } from "vitest";
import { DEMO, saveScreenshot, test } from "./fixtures";

/**
 * Ends a run of typed letters, so that the next starts anew: the list joins letters 0.8 s apart,
 * and the page's clock (Playwright's, installed before the page loads) jumps 0.9 s on.
 */
const pause = (page: Page) => page.clock.fastForward(900);

/** Where the focus is, as `describeFocus` tells it. */
const focused = (page: Page): Promise<string> => page.evaluate(describeFocus);

/** One step: the keys pressed (text is typed when it does not name a key), then the focus. */
type Step = [keys: string[], focus: string, check?: (page: Page) => Promise<void>];

const KEY_NAMES =
  /^(?:Tab|Enter|Escape|Delete|Home|End|Arrow(?:Up|Down)|(?:Shift|Alt|Control)\+\w+)$/;

async function walk(page: Page, steps: Step[]) {
  for (const [index, [keys, focus, check]] of steps.entries()) {
    for (const key of keys) {
      if (KEY_NAMES.test(key)) await page.keyboard.press(key);
      else await page.keyboard.type(key);
    }
    await expect
      .poll(() => focused(page), { message: `step ${index + 1}: ${keys.join(" ")}` })
      .toBe(focus);
    await check?.(page);
  }
}

const rowNames = (page: Page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll("tbody > tr[aria-rowindex]")).map(
      (row) => (row as HTMLTableRowElement).cells[0].querySelector("span > span")!.textContent,
    ),
  );

const said = (page: Page, role: "status" | "alert") =>
  page.evaluate(
    (role) =>
      Array.from(document.querySelectorAll(`[role=${role}][aria-live]`))
        .map((r) => r.textContent)
        .join(),
    role,
  );

describe("the page from the keyboard", () => {
  test("does every task with keys alone, the focus following the work", async ({
    page,
    problems,
    harness,
  }) => {
    await page.clock.install();
    await page.goto(harness.pageUrl);
    await walk(page, [
      // Sign-in: the e-mail field holds the focus at start, the list after sign-in.
      [[], "field:Email"],
      [[DEMO.email, "Tab", DEMO.password, "Enter"], "row:Documenti"],
      [["ArrowDown"], "row:Foto"],
      [["End"], "row:Lista della spesa.md", (p) => saveScreenshot(p, "focus-row").then(() => {})],
      [["Home"], "row:Documenti"],
      [["ArrowUp"], "row:Documenti"],
      // Type-ahead: the next name that starts with the letter, the same letter moving on.
      [["p"], "row:Progetti", pause],
      [["f"], "row:Foto", pause],
      [["l", "i"], "row:Lista della spesa.md"],
      // Open a folder and go up: the folder left is the row after going up.
      [["Home", "ArrowDown", "ArrowDown", "Enter"], "row:Sito web"],
      [["Alt+ArrowUp"], "row:Progetti"],
      [["Alt+ArrowUp"], "row:Progetti"],
      // The row's buttons come after the row; the list is one stop between the bars.
      [["b", "Tab"], "button:Scarica Benvenuto.txt"],
      [["Tab"], "button:Preferiti Benvenuto.txt [true]"],
      [["Tab"], "button:Cestina Benvenuto.txt"],
      [["Tab"], "button:Esci"],
      [["Shift+Tab", "Shift+Tab"], "button:Preferiti Benvenuto.txt [true]"],
      // Favourite: the row stays the list's row with its new state.
      [
        ["Enter"],
        "row:Benvenuto.txt",
        async (p) => {
          await expect
            .poll(() => said(p, "status"))
            .toBe("Rimosso dai preferiti. Home, 5 elementi");
          expect(
            await p
              .getByRole("button", { name: "Preferiti Benvenuto.txt" })
              .getAttribute("aria-pressed"),
          ).toBe("false");
        },
      ],
      [["Shift+Tab"], "button:Aggiorna"],
      [["Tab"], "row:Benvenuto.txt"],
      // Delete moves to the trash; the next row takes the focus.
      [
        ["Delete"],
        "row:Lista della spesa.md",
        async (p) => {
          expect(await rowNames(p)).not.toContain("Benvenuto.txt");
          await expect.poll(() => said(p, "status")).toBe("Spostato nel cestino. Home, 4 elementi");
        },
      ],
      // The last row trashed: the row before it.
      [["Delete"], "row:Progetti"],
      // The trash: Delete does nothing there, Shift+Delete deletes for ever.
      [["Shift+Tab", "Shift+Tab"], "button:Cestino [false]"],
      [
        ["Enter"],
        "button:Cestino [true]",
        async (p) => await expect.poll(async () => (await rowNames(p)).length).toBe(2),
      ],
      [["Tab", "Tab"], "row:Benvenuto.txt"],
      [["Delete"], "row:Benvenuto.txt"],
      [
        ["Shift+Delete"],
        "row:Lista della spesa.md",
        async (p) => expect(await rowNames(p)).toEqual(["Lista della spesa.md"]),
      ],
      [["Tab"], "button:Ripristina Lista della spesa.md"],
      // Restore empties the trash: the file area holds the focus.
      [["Enter"], "main", async (p) => await p.getByText("Cestino vuoto").waitFor()],
      [["Shift+Tab", "Shift+Tab", "Enter"], "button:Cestino [false]"],
      // New folder: Escape closes the bar, the opener takes the focus back; the new folder is
      // the row once created.
      [
        ["Shift+Tab", "Shift+Tab", "Enter"],
        "field:Nome cartella",
        (p) => saveScreenshot(p, "focus-field").then(() => {}),
      ],
      [["Bozza", "Escape"], "button:Nuova cartella"],
      [["Enter"], "field:Nome cartella"],
      [["Control+a", "Relazioni", "Enter"], "row:Relazioni"],
      // Search: the field keeps the focus while its results come.
      [["Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"], "field:Cerca"],
      [
        ["Tramonto"],
        "field:Cerca",
        async (p) => await expect.poll(() => rowNames(p)).toEqual(["Tramonto.svg"]),
      ],
      [["Tab", "Tab", "Tab", "Tab", "Tab"], "row:Tramonto.svg"],
    ]);

    // Upload: the picker opens from "Carica"; the announcement follows, and the focus goes to the
    // banner's stop button while the run lasts, then to the row that the run's listing lands on.
    await walk(page, [[["Shift+Tab", "Shift+Tab", "Shift+Tab"], "button:Carica"]]);
    const chooser = page.waitForEvent("filechooser");
    // Space: headless Chromium runs the picker's click for Enter too, but shows no picker.
    await page.keyboard.press("Space");
    await (
      await chooser
    ).setFiles({ name: "nota.txt", mimeType: "text/plain", buffer: Buffer.from("ciao") });
    await expect.poll(() => said(page, "status")).toMatch(/^1 file caricato\. /);
    await walk(page, [[[], "row:Tramonto.svg"]]);

    // Download: Enter on a file opens its link in a new window.
    // The new window downloads and closes; its request is what shows the link was opened.
    const opened = page
      .context()
      .waitForEvent("request", (request) => request.url().includes("/download/"));
    await page.keyboard.press("Enter");
    await opened;
    await expect.poll(() => said(page, "status")).toBe("Download avviato");

    // Sign-out: the e-mail field takes the focus.
    await page.getByRole("button", { name: "Esci" }).focus();
    await walk(page, [[["Enter"], "field:Email"]]);
    expect(problems).toEqual({ policy: [], script: [] });
  });
});
