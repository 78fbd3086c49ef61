// What a signed-in person does with their files, in the real host window against the local
// drive service: one host for the whole file, the tests in order, each leaving the root shown.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { DEMO, Desktop, PATIENCE_MS, saveScreenshot, Service } from "./harness";
import { button, field, gone, rowButton, shown, signIn, text } from "./page";

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;
let files: string;

beforeAll(async () => {
  files = await mkdtemp(join(tmpdir(), "orvella-host-e2e-files-"));
  desktop = await Desktop.start();
  service = await Service.start();
  host = await desktop.startHost();
  await signIn(host, DEMO.email, DEMO.password);
  await shown(text(host, "Benvenuto.txt"));
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close(), files && rm(files, { recursive: true })]);
});

/** A double-click on an item's name, which opens it. */
async function openRow(name: string): Promise<void> {
  await text(host, name).doubleClick();
}

async function stored(name: string, query = "") {
  const drive = await service.demoDrive();
  return (await drive.list(query)).find((item) => item.name === name);
}

describe("the drive in the real host", () => {
  test("opens folders, follows the breadcrumb back and goes home", async () => {
    await openRow("Progetti");
    await shown(text(host, "Sito web"));
    await gone(text(host, "Benvenuto.txt"));
    await openRow("Sito web");
    await shown(text(host, "Idee.md"));
    // The breadcrumb names each open folder; its first step leads back one level.
    await button(host, "Progetti").click();
    await shown(text(host, "Sito web"));
    await gone(text(host, "Idee.md"));
    await button(host, "Home").click();
    await shown(text(host, "Benvenuto.txt"));
  });

  test("searches the whole drive and leaves the search for the folder", async () => {
    await field(host, "Cerca...").setValue("Idee");
    await shown(text(host, "Idee.md"));
    await gone(text(host, "Benvenuto.txt"));
    await button(host, "Home").click();
    await shown(text(host, "Benvenuto.txt"));
    expect(await field(host, "Cerca...").getValue()).toBe("");
  });

  test("creates a folder", async () => {
    await button(host, "Nuova cartella").click();
    await field(host, "Nome cartella").setValue("Ricette");
    await button(host, "Crea").click();
    await shown(text(host, "Ricette"));
    await gone(field(host, "Nome cartella"));
    expect((await stored("Ricette"))?.type).toBe("folder");
  });

  test("uploads through the file picker", async () => {
    const path = join(files, "scelto.txt");
    await writeFile(path, "scelto dal selettore\n");
    // The driver sets the files of the page's file input, as the picker would.
    await host.$("input[type=file]").addValue(path);
    await shown(text(host, "scelto.txt"));
    const item = await stored("scelto.txt");
    expect(item).toBeDefined();
    const drive = await service.demoDrive();
    expect((await drive.content(item!.uid)).toString()).toBe("scelto dal selettore\n");
  });

  test("uploads what is dropped on the file area", async () => {
    // The driver cannot drag files in from outside the window: the page is handed the drop
    // events of one file, at the middle of the file area, as the engine would raise them.
    await host.execute(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(["lasciato cadere\n"], "rilasciato.txt", { type: "text/plain" }));
      const area = document.querySelector("main")!.getBoundingClientRect();
      const target = document.elementFromPoint(
        area.left + area.width / 2,
        area.top + area.height / 2,
      )!;
      for (const type of ["dragenter", "dragover", "drop"]) {
        target.dispatchEvent(
          new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }),
        );
      }
    });
    await shown(text(host, "rilasciato.txt"));
    const item = await stored("rilasciato.txt");
    const drive = await service.demoDrive();
    expect((await drive.content(item!.uid)).toString()).toBe("lasciato cadere\n");
  });

  test("marks a favourite and takes the mark off again", async () => {
    expect((await stored("Lista della spesa.md"))?.isFavorite).toBe(false);
    await rowButton(host, "Lista della spesa.md", "Preferiti").click();
    await host.waitUntil(async () => (await stored("Lista della spesa.md"))?.isFavorite === true, {
      timeout: PATIENCE_MS,
      timeoutMsg: "the favourite's mark stored",
    });
    await rowButton(host, "Lista della spesa.md", "Preferiti").click();
    await host.waitUntil(async () => (await stored("Lista della spesa.md"))?.isFavorite === false, {
      timeout: PATIENCE_MS,
      timeoutMsg: "the favourite's mark taken off in the store",
    });
  });

  test("trashes, restores, and deletes for ever through the trash", async () => {
    await rowButton(host, "rilasciato.txt", "Cestina").click();
    await gone(text(host, "rilasciato.txt"));
    await rowButton(host, "scelto.txt", "Cestina").click();
    await gone(text(host, "scelto.txt"));

    await button(host, "Cestino").click();
    await shown(text(host, "rilasciato.txt"));
    await shown(text(host, "scelto.txt"));
    expect(await text(host, "Benvenuto.txt").isExisting()).toBe(false);
    await saveScreenshot(host, "trash");

    await rowButton(host, "scelto.txt", "Ripristina").click();
    await gone(text(host, "scelto.txt"));
    await rowButton(host, "rilasciato.txt", "Elimina").click();
    await gone(text(host, "rilasciato.txt"));

    // Back out of the trash: the restored file is in its folder, the deleted one nowhere.
    await button(host, "Cestino").click();
    await shown(text(host, "scelto.txt"));
    expect(await text(host, "rilasciato.txt").isExisting()).toBe(false);
    expect(await stored("rilasciato.txt")).toBeUndefined();
    expect(await stored("rilasciato.txt", "deleted=true")).toBeUndefined();
  });

  test("the download button hands the file's link to the user's browser", async () => {
    await rowButton(host, "Benvenuto.txt", "Scarica").click();
    await host.waitUntil(async () => (await desktop.opened()).length > 0, {
      timeout: PATIENCE_MS,
      timeoutMsg: "no address handed to the user's browser",
    });
    const [address] = await desktop.opened();
    expect(address).toMatch(new RegExp(`^${service.origin}/download/`));
    const reply = await fetch(address!);
    expect(await reply.text()).toContain("Benvenuto in Orvella Drive!");
    // The window stays on the page.
    await shown(text(host, "Benvenuto.txt"));
  });
});
