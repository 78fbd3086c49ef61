// Every task of the page done with keys alone in the real host window (WebKitGTK, the keys sent
// as the driver's key actions), against the local drive service, and where the focus is after
// each step. The steps run in order on one demo drive.
import { describeFocus } from "../focus";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { Key } from "webdriverio";
import { DEMO, Desktop, PATIENCE_MS, saveScreenshot, Service } from "./harness";
import { field, shown, signIn } from "./page";

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;

beforeAll(async () => {
  desktop = await Desktop.start();
  service = await Service.start();
  host = await desktop.startHost();
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

/** Where the focus is, as `describeFocus` tells it. */
const focused = (): Promise<string> => host.execute(describeFocus);

const rowNames = () =>
  host.execute(() =>
    Array.from(document.querySelectorAll("tbody > tr[aria-rowindex]")).map(
      (row) => (row as HTMLTableRowElement).cells[0]!.querySelector("span > span")!.textContent,
    ),
  );

/** What the live regions of one kind say now. */
const said = (role: "status" | "alert") =>
  host.execute(
    (role) =>
      Array.from(document.querySelectorAll(`[role=${role}][aria-live]`))
        .map((r) => r.textContent)
        .join(),
    role,
  );

const poll = <T>(read: () => Promise<T>, message: string) =>
  expect.poll(read, { timeout: PATIENCE_MS, message });

const MODIFIERS: Record<string, string> = { Shift: Key.Shift, Alt: Key.Alt, Control: Key.Ctrl };
const KEYS: Record<string, string> = {
  Tab: Key.Tab,
  Enter: Key.Enter,
  Escape: Key.Escape,
  Delete: Key.Delete,
  Home: Key.Home,
  End: Key.End,
  ArrowUp: Key.ArrowUp,
  ArrowDown: Key.ArrowDown,
  Space: Key.Space,
};

/** Presses a key ("Tab", "Shift+Delete") or types a text, one character at a time. */
async function press(keys: string): Promise<void> {
  const [modifier, key] = keys.split("+");
  if (key !== undefined && modifier! in MODIFIERS) {
    await host.keys([MODIFIERS[modifier!]!, KEYS[key] ?? key]);
  } else if (keys in KEYS) {
    await host.keys(KEYS[keys]!);
  } else {
    for (const character of keys) await host.keys(character);
  }
}

/** One step: the keys pressed, then where the focus is, then what else must hold. */
type Step = [keys: string[], focus: string, check?: () => Promise<unknown>];

async function walk(steps: Step[]): Promise<void> {
  for (const [index, [keys, focus, check]] of steps.entries()) {
    for (const key of keys) await press(key);
    await poll(focused, `step ${index + 1}: ${keys.join(" ")}`).toBe(focus);
    await check?.();
  }
}

const opened = () => desktop.opened();

describe("the real host from the keyboard", () => {
  test("does every task with keys alone, the focus following the work", async () => {
    await shown(field(host, "Email"));
    await walk([
      // Sign-in: the e-mail field holds the focus at start, the list after sign-in.
      [[], "field:Email"],
      [[DEMO.email, "Tab", DEMO.password, "Enter"], "row:Documenti"],
      [["ArrowDown"], "row:Foto"],
      [["End"], "row:Lista della spesa.md"],
      [["Home"], "row:Documenti"],
      // Open a folder with Enter and go up with Alt+Up: the folder left is the row after.
      [["ArrowDown", "ArrowDown", "Enter"], "row:Sito web"],
      [["Alt+ArrowUp"], "row:Progetti"],
      // Type-ahead.
      [["b"], "row:Benvenuto.txt", () => saveScreenshot(host, "keyboard-row")],
      // Favourite from the row's toggle: the row takes the focus back with its new state.
      [["Tab", "Tab"], "button:Preferiti Benvenuto.txt [true]"],
      [
        ["Enter"],
        "row:Benvenuto.txt",
        async () => {
          await poll(() => said("status"), "favourite said").toBe(
            "Rimosso dai preferiti. Home, 5 elementi",
          );
        },
      ],
      // Download: Enter on a file row hands its link to the user's browser.
      [
        ["Enter"],
        "row:Benvenuto.txt",
        async () => {
          await poll(opened, "download opened").toHaveLength(1);
          expect((await opened())[0]).toMatch(new RegExp(`^${service.origin}/download/`));
          await poll(() => said("status"), "download said").toBe("Download avviato");
        },
      ],
      // Delete moves to the trash; the next row takes the focus.
      [
        ["Delete"],
        "row:Lista della spesa.md",
        async () => {
          await poll(rowNames, "trashed").not.toContain("Benvenuto.txt");
          await poll(() => said("status"), "trash said").toBe("Spostato nel cestino. Home, 4 elementi");
        },
      ],
      [["Delete"], "row:Progetti"],
      // The trash: Delete does nothing there, Shift+Delete deletes for ever.
      [["Shift+Tab", "Shift+Tab"], "button:Cestino [false]"],
      [["Enter"], "button:Cestino [true]", () => poll(rowNames, "trash listed").toHaveLength(2)],
      [["Tab", "Tab"], "row:Benvenuto.txt"],
      [["Delete"], "row:Benvenuto.txt"],
      [
        ["Shift+Delete"],
        "row:Lista della spesa.md",
        () => poll(rowNames, "deleted").toEqual(["Lista della spesa.md"]),
      ],
      // Restore empties the trash: the file area holds the focus.
      [["Tab"], "button:Ripristina Lista della spesa.md"],
      [["Enter"], "main", () => poll(rowNames, "restored").toEqual([])],
      [["Shift+Tab", "Shift+Tab", "Enter"], "button:Cestino [false]"],
      // New folder: Escape closes the bar and the opener takes the focus back; the new folder
      // is the row once created.
      [["Shift+Tab", "Shift+Tab", "Enter"], "field:Nome cartella"],
      [["Bozza", "Escape"], "button:Nuova cartella"],
      [["Enter"], "field:Nome cartella"],
      [["Control+a", "Relazioni", "Enter"], "row:Relazioni"],
      // Search: the field keeps the focus while its results come; Tab leads to the result.
      [["Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"], "field:Cerca"],
      [["Tramonto"], "field:Cerca", () => poll(rowNames, "found").toEqual(["Tramonto.svg"])],
      [["Tab", "Tab", "Tab", "Tab", "Tab"], "row:Tramonto.svg"],
      // Sign-out: the e-mail field takes the focus.
      [["Tab", "Tab", "Tab", "Tab"], "button:Esci"],
      [["Enter"], "field:Email"],
    ]);

    // What the keys did, read straight from the service.
    const drive = await service.demoDrive();
    const root = (await drive.list()).map((item) => item.name);
    expect(root).toContain("Relazioni");
    expect(root).toContain("Lista della spesa.md");
    expect(root).not.toContain("Benvenuto.txt");
    expect(await drive.list("deleted=true")).toEqual([]);
  });

  test('"Carica" opens the file picker with Enter as with Space', async () => {
    await signIn(host, DEMO.email, DEMO.password);
    await walk([
      // The search of the last session is listed again.
      [[], "row:Tramonto.svg"],
      [["Shift+Tab", "Shift+Tab", "Shift+Tab"], "button:Carica"],
    ]);
    // The driver dismisses every picker that it was not given files for, and the page's file
    // input then tells of the dismissal: each one is a picker that the key opened.
    await host.execute(() => {
      const input = document.querySelector<HTMLInputElement>("input[type=file]")!;
      input.dataset.dismissed = "0";
      input.addEventListener("cancel", () => {
        input.dataset.dismissed = String(Number(input.dataset.dismissed) + 1);
      });
    });
    const dismissed = () =>
      host.execute(() => document.querySelector("input[type=file]")!.getAttribute("data-dismissed"));
    await walk([
      [["Enter"], "button:Carica", () => poll(dismissed, "picker after Enter").toBe("1")],
      [["Space"], "button:Carica", () => poll(dismissed, "picker after Space").toBe("2")],
    ]);
  });
});
