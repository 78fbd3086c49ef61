// Operations need no document: the runtime's own fetch, FormData and File keep file names in forms,
// which the test window's File class would lose on the way to the service.
// @vitest-environment node
import { delay, http, HttpResponse } from "msw";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DRIVE_API } from "../config";
import type { PageContext, PageState } from "../state";
import {
  createFolder,
  deleteForever,
  downloadItem,
  moveToTrash,
  onDragLeave,
  onDragOver,
  onDrop,
  restoreItem,
  stopUpload,
  toggleFavorite,
  uploadChosenFiles,
  uploadFiles,
} from "./files";
import { signOut } from "./session";
import { gate } from "../test/page";
import { useFetchXhr, type OutgoingBody } from "../test/fetchXhr";
import { formParts, listingsOf, makeContext, TOKEN, useDriveService } from "./testContext";

const { server, sent } = useDriveService();
const { pace } = useFetchXhr();
afterEach(() => {
  pace.current = () => {};
});

const FILES = `${DRIVE_API}/files`;
const posts = () => sent.filter((r) => r.method === "POST");

function file(name: string, type = "text/plain"): File {
  return new File([`content of ${name}`], name, { type });
}

async function uploadedName(request: Request): Promise<string> {
  const part = (await request.formData()).get("file");
  return typeof part === "string" || part === null ? "" : part.name;
}

describe("createFolder", () => {
  it.each([
    { name: "Documenti", folder: null, body: '{"name":"Documenti","parentId":null}' },
    { name: "Foto 2024", folder: "f-1", body: '{"name":"Foto 2024","parentId":"f-1"}' },
    { name: "  spazi  ", folder: null, body: '{"name":"  spazi  ","parentId":null}' },
  ])("sends $body, closes the bar and lists", async ({ name, folder, body }) => {
    const t = makeContext({ newFolderOpen: true, newFolderName: name, currentFolderId: folder });
    await createFolder(t.ctx);

    const [create] = posts();
    expect(create.url).toBe(FILES);
    expect(create.request.headers.get("content-type")).toBe("application/json");
    expect(create.request.headers.get("authorization")).toBe(`Bearer ${TOKEN}`);
    expect(await create.request.text()).toBe(body);
    expect(t.state()).toMatchObject({ newFolderOpen: false, newFolderName: "" });
    expect(listingsOf(sent)).toEqual([folder === null ? "" : `parentId=${folder}`]);
  });

  it.each(["", "   ", "\t"])("sends nothing for the blank name %j", async (name) => {
    const t = makeContext({ newFolderOpen: true, newFolderName: name });
    await createFolder(t.ctx);
    expect(sent).toEqual([]);
    expect(t.state()).toMatchObject({ newFolderOpen: true, newFolderName: name });
  });

  it("closes the bar and lists after a refusal as after a success", async () => {
    server.use(http.post(FILES, () => HttpResponse.json({ error: "exists" }, { status: 409 })));
    const t = makeContext({ newFolderOpen: true, newFolderName: "Doppia" });
    await createFolder(t.ctx);
    expect(t.state()).toMatchObject({ newFolderOpen: false, newFolderName: "" });
    expect(listingsOf(sent)).toEqual([""]);
  });

  it("keeps the bar open with its name and sends no listing when unreachable", async () => {
    server.use(http.post(FILES, () => HttpResponse.error()));
    const t = makeContext({ newFolderOpen: true, newFolderName: "Lavoro" });
    await createFolder(t.ctx);
    expect(t.state()).toMatchObject({ newFolderOpen: true, newFolderName: "Lavoro" });
    expect(listingsOf(sent)).toEqual([]);
  });
});

describe("uploadFiles", () => {
  it.each([
    { folder: null, parts: [["file", "file report.pdf (application/pdf)"]] },
    {
      folder: "f-7",
      parts: [
        ["file", "file report.pdf (application/pdf)"],
        ["parentId", "f-7"],
      ],
    },
  ])("sends a form of $parts.length part(s) in folder $folder", async ({ folder, parts }) => {
    const t = makeContext({ currentFolderId: folder });
    await uploadFiles(t.ctx, [file("report.pdf", "application/pdf")]);

    const [upload] = posts();
    expect(upload.url).toBe(FILES);
    expect(upload.request.headers.get("content-type")).toMatch(/^multipart\/form-data; boundary=/);
    expect(upload.request.headers.get("authorization")).toBe(`Bearer ${TOKEN}`);
    expect(await formParts(upload.request)).toEqual(parts);
  });

  it("sends one file at a time, shows progress, passes over a refused file and lists once", async () => {
    const events: string[] = [];
    server.use(
      http.post(FILES, async ({ request }) => {
        const name = await uploadedName(request);
        events.push(`start ${name}`);
        await delay(5);
        events.push(`end ${name}`);
        return HttpResponse.json({}, { status: name === "b.txt" ? 413 : 201 });
      }),
    );
    const t = makeContext();
    await uploadFiles(t.ctx, [file("a.txt"), file("b.txt"), file("c.txt")]);

    expect(events).toEqual([
      "start a.txt",
      "end a.txt",
      "start b.txt",
      "end b.txt",
      "start c.txt",
      "end c.txt",
    ]);
    expect(t.patches.filter((p) => "uploadStatus" in p).map((p) => p.uploadStatus)).toEqual([
      "1/3: a.txt",
      "2/3: b.txt",
      "3/3: c.txt",
      "",
    ]);
    expect(t.patches[0]).toEqual({ uploading: true });
    expect(t.state()).toMatchObject({ uploading: false, uploadStatus: "" });
    expect(listingsOf(sent)).toEqual([""]);
  });

  it("ends the run at a file that cannot reach the service, hides the banner and lists", async () => {
    server.use(
      http.post(FILES, async ({ request }) => {
        const name = await uploadedName(request);
        return name === "b.txt" ? HttpResponse.error() : HttpResponse.json({});
      }),
    );
    const t = makeContext();
    await uploadFiles(t.ctx, [file("a.txt"), file("b.txt"), file("c.txt")]);

    expect(posts()).toHaveLength(2);
    expect(t.state()).toMatchObject({ uploading: false, uploadStatus: "" });
    expect(listingsOf(sent)).toEqual([""]);
  });

  it("keeps the run's folder when another is opened meanwhile, and lists the one then open", async () => {
    const t = makeContext({ currentFolderId: "f-start" });
    server.use(
      http.post(FILES, () => {
        t.ctx.set({ currentFolderId: "f-other" });
        return HttpResponse.json({});
      }),
    );
    await uploadFiles(t.ctx, [file("a.txt"), file("b.txt")]);

    for (const upload of posts()) {
      expect(await formParts(upload.request)).toContainEqual(["parentId", "f-start"]);
    }
    expect(listingsOf(sent)).toEqual(["parentId=f-other"]);
  });

  it.each([
    ["a sign-out", (t: ReturnType<typeof makeContext>) => signOut(t.ctx)],
    [
      "a sign-out and another sign-in",
      (t: ReturnType<typeof makeContext>) => {
        signOut(t.ctx);
        t.ctx.set({ view: "main", authToken: "next-user" });
      },
    ],
  ])("stops at %s, sending no further file and changing nothing", async (_, endSession) => {
    const t = makeContext();
    let changesAtEnd = 0;
    server.use(
      http.post(FILES, () => {
        endSession(t);
        changesAtEnd = t.patches.length;
        return HttpResponse.json({});
      }),
    );
    await uploadFiles(t.ctx, [file("a.txt"), file("b.txt"), file("c.txt")]);

    expect(posts()).toHaveLength(1);
    expect(listingsOf(sent)).toEqual([]);
    expect(t.patches).toHaveLength(changesAtEnd);
    expect(t.state()).toMatchObject({ uploading: false, uploadStatus: "", alert: null });
  });

  it("with no files sends only the listing", async () => {
    const t = makeContext();
    await uploadFiles(t.ctx, []);
    expect(sent.map((r) => r.method)).toEqual(["GET"]);
    expect(t.state().uploading).toBe(false);
  });
});

describe("while the trash or a search is shown", () => {
  it.each<{ mode: Partial<PageState>; folder: string | null; listing: string }>([
    { mode: { trashMode: true }, folder: "f-3", listing: "deleted=true" },
    { mode: { trashMode: true }, folder: null, listing: "deleted=true" },
    { mode: { searchText: "nota spese" }, folder: "f-3", listing: "search=nota%20spese" },
  ])("creating and uploading go to folder $folder, then $listing is listed", async (c) => {
    const t = makeContext({ ...c.mode, currentFolderId: c.folder, newFolderName: "Nuova" });
    await createFolder(t.ctx);
    await uploadFiles(t.ctx, [file("a.txt")]);

    const [create, upload] = posts();
    expect(JSON.parse(await create.request.text())).toEqual({ name: "Nuova", parentId: c.folder });
    const parentParts = (await formParts(upload.request)).filter(([name]) => name === "parentId");
    expect(parentParts).toEqual(c.folder === null ? [] : [["parentId", c.folder]]);
    expect(listingsOf(sent)).toEqual([c.listing, c.listing]);
  });
});

describe("item changes", () => {
  const row = { uid: "u-1", name: "a.txt", type: "file" } as const;

  it.each([
    {
      label: "unfavourite a favourite",
      run: (ctx: PageContext) => toggleFavorite(ctx, { ...row, isFavorite: true }),
      method: "PUT",
      body: '{"isFavorite":false}',
    },
    {
      label: "favourite a plain row",
      run: (ctx: PageContext) => toggleFavorite(ctx, { ...row, isFavorite: false }),
      method: "PUT",
      body: '{"isFavorite":true}',
    },
    {
      label: "favourite a row without the flag",
      run: (ctx: PageContext) => toggleFavorite(ctx, row),
      method: "PUT",
      body: '{"isFavorite":true}',
    },
    {
      label: "move to the trash",
      run: (ctx: PageContext) => moveToTrash(ctx, "u-1"),
      method: "PUT",
      body: '{"isDeleted":true}',
    },
    {
      label: "restore",
      run: (ctx: PageContext) => restoreItem(ctx, "u-1"),
      method: "PUT",
      body: '{"isDeleted":false}',
    },
    {
      label: "delete for ever",
      run: (ctx: PageContext) => deleteForever(ctx, "u-1"),
      method: "DELETE",
      body: "",
    },
  ])("$label: $method $body, then one listing", async ({ run, method, body }) => {
    await run(makeContext().ctx);

    const [change, listing, ...rest] = sent;
    expect(rest).toEqual([]);
    expect([change.method, change.url]).toEqual([method, `${FILES}/u-1`]);
    expect(change.request.headers.get("authorization")).toBe(`Bearer ${TOKEN}`);
    const contentType = change.request.headers.get("content-type");
    expect(contentType).toBe(body === "" ? null : "application/json");
    expect(await change.request.text()).toBe(body);
    expect([listing.method, listing.url]).toEqual(["GET", `${FILES}?`]);
  });

  const operations = [
    ["toggleFavorite", () => toggleFavorite(makeContext().ctx, row)],
    ["moveToTrash", () => moveToTrash(makeContext().ctx, "u-1")],
    ["restoreItem", () => restoreItem(makeContext().ctx, "u-1")],
    ["deleteForever", () => deleteForever(makeContext().ctx, "u-1")],
  ] as const;

  it.each(operations)("%s lists after a refusal too", async (_, run) => {
    server.use(
      http.put(`${FILES}/:uid`, () => new HttpResponse(null, { status: 404 })),
      http.delete(`${FILES}/:uid`, () => new HttpResponse(null, { status: 500 })),
    );
    await run();
    expect(listingsOf(sent)).toEqual([""]);
  });

  it.each(operations)("%s does nothing further when unreachable", async (_, run) => {
    server.use(
      http.put(`${FILES}/:uid`, () => HttpResponse.error()),
      http.delete(`${FILES}/:uid`, () => HttpResponse.error()),
    );
    await run();
    expect(sent).toHaveLength(1);
  });
});

describe("what the actions announce", () => {
  const row = { uid: "u-1", name: "a.txt", type: "file" } as const;
  const said = (t: ReturnType<typeof makeContext>) => ({
    notice: t.state().notice?.text ?? null,
    alert: t.state().alert?.text ?? null,
  });

  it.each<[string, (ctx: PageContext) => Promise<void>, string, string]>([
    [
      "favourite",
      (ctx) => toggleFavorite(ctx, row),
      "Aggiunto ai preferiti",
      "Impossibile aggiornare i preferiti",
    ],
    [
      "unfavourite",
      (ctx) => toggleFavorite(ctx, { ...row, isFavorite: true }),
      "Rimosso dai preferiti",
      "Impossibile aggiornare i preferiti",
    ],
    [
      "trash",
      (ctx) => moveToTrash(ctx, "u-1"),
      "Spostato nel cestino",
      "Impossibile spostare nel cestino",
    ],
    ["restore", (ctx) => restoreItem(ctx, "u-1"), "Ripristinato", "Impossibile ripristinare"],
    [
      "delete",
      (ctx) => deleteForever(ctx, "u-1"),
      "Eliminato definitivamente",
      "Impossibile eliminare",
    ],
  ])("%s: what it did with the count, or its failure at once", async (_, run, done, failed) => {
    const ok = makeContext();
    await run(ok.ctx);
    expect(said(ok)).toEqual({ notice: `${done}. Home, 0 elementi`, alert: null });

    server.use(
      http.put(`${FILES}/:uid`, () => new HttpResponse(null, { status: 500 })),
      http.delete(`${FILES}/:uid`, () => new HttpResponse(null, { status: 500 })),
    );
    const refused = makeContext();
    await run(refused.ctx);
    expect(said(refused)).toEqual({ notice: "Home, 0 elementi", alert: failed });

    server.use(
      http.put(`${FILES}/:uid`, () => HttpResponse.error()),
      http.delete(`${FILES}/:uid`, () => HttpResponse.error()),
    );
    const unreachable = makeContext();
    await run(unreachable.ctx);
    expect(said(unreachable)).toEqual({ notice: null, alert: failed });
  });

  it("makes the created folder the list's row", async () => {
    server.use(http.post(FILES, () => HttpResponse.json({ uid: "nuova" }, { status: 201 })));
    const t = makeContext({ newFolderOpen: true, newFolderName: "Nuova" });
    await createFolder(t.ctx);
    expect(t.state().activeRow.uid).toBe("nuova");
    expect(said(t)).toEqual({ notice: "Cartella creata. Home, 0 elementi", alert: null });
  });

  it("names the files an upload could not send", async () => {
    server.use(
      http.post(FILES, async ({ request }) => {
        const part = (await request.formData()).get("file") as File;
        return new HttpResponse(null, { status: part.name === "no.txt" ? 413 : 201 });
      }),
    );
    const t = makeContext();
    await uploadFiles(t.ctx, [file("si.txt"), file("no.txt"), file("anche.txt")]);
    expect(said(t)).toEqual({
      notice: "2 file caricati. Home, 0 elementi",
      alert: "Caricamento non riuscito: no.txt",
    });
  });
});

describe("downloadItem", () => {
  it.each(["http://127.0.0.1:8787/download/t-1", "HTTPS://EU1.Storage.orvella.invalid/a%20b"])(
    "opens the link %s on the service's or the storage's origin",
    async (url) => {
      server.use(http.get(`${FILES}/:uid`, () => HttpResponse.json({ downloadUrl: url })));
      const t = makeContext();
      await downloadItem(t.ctx, "u-9");
      expect(t.opened).toEqual([url]);
    },
  );

  it("opens the download link of the item it reads", async () => {
    const t = makeContext();
    await downloadItem(t.ctx, "u-9");
    expect(sent.map((r) => [r.method, r.url])).toEqual([["GET", `${FILES}/u-9`]]);
    expect(sent[0].request.headers.get("authorization")).toBe(`Bearer ${TOKEN}`);
    expect(t.opened).toEqual(["https://eu1.storage.orvella.invalid/u-9"]);
  });

  it.each([
    ["a reply without downloadUrl", () => HttpResponse.json({})],
    ["an empty downloadUrl", () => HttpResponse.json({ downloadUrl: "" })],
    ["a null body", () => HttpResponse.json(null)],
    ["a refusal", () => HttpResponse.json({ downloadUrl: "https://x.example/f" }, { status: 403 })],
    ["a body that is not JSON", () => HttpResponse.text("https://x.example/f")],
    ["a javascript: link", () => HttpResponse.json({ downloadUrl: "javascript:alert(1)" })],
    ["a data: link", () => HttpResponse.json({ downloadUrl: "data:text/html,<script>1</script>" })],
    ["a relative link", () => HttpResponse.json({ downloadUrl: "/download/t-1" })],
    ["a downloadUrl that is not text", () => HttpResponse.json({ downloadUrl: 42 })],
    ["a link to another site", () => HttpResponse.json({ downloadUrl: "https://x.example/f" })],
    [
      "a link to another port of the service's host",
      () => HttpResponse.json({ downloadUrl: "http://127.0.0.1:9/download/t-1" }),
    ],
    [
      "a link beside the storage's origins",
      () => HttpResponse.json({ downloadUrl: "https://storage.orvella.invalid.example/f" }),
    ],
    ["an unreachable service", () => HttpResponse.error()],
  ])("does nothing after %s", async (_, reply) => {
    server.use(http.get(`${FILES}/:uid`, reply));
    const t = makeContext();
    await downloadItem(t.ctx, "u-9");
    expect(t.opened).toEqual([]);
    // Nothing changes but the failure said aloud.
    expect(t.patches).toEqual([{ alert: { text: "Impossibile scaricare il file" } }]);
    expect(sent).toHaveLength(1);
  });
});

describe("drag and drop", () => {
  function dragEvent(files: File[] = []) {
    let prevented = 0;
    return {
      event: { preventDefault: () => void prevented++, dataTransfer: { files } },
      prevented: () => prevented,
    };
  }

  it("shows the overlay on every drag-over, accepting it, and hides it on leave", () => {
    const t = makeContext();
    const over = dragEvent();
    onDragOver(t.ctx, over.event);
    onDragLeave(t.ctx);
    onDragOver(t.ctx, over.event);
    expect(t.patches).toEqual([{ dropActive: true }, { dropActive: false }, { dropActive: true }]);
    expect(over.prevented()).toBe(2);
  });

  it.each([
    ["without files", { files: [] }],
    ["without a data transfer", null],
  ])("a drop %s hides the overlay and sends nothing", async (_, dataTransfer) => {
    const t = makeContext({ dropActive: true });
    let prevented = false;
    await onDrop(t.ctx, { preventDefault: () => (prevented = true), dataTransfer });
    expect(prevented).toBe(true);
    expect(t.state().dropActive).toBe(false);
    expect(sent).toEqual([]);
  });

  it("a drop of files uploads them in the drop's order", async () => {
    const t = makeContext({ dropActive: true });
    const drop = dragEvent([file("uno.txt"), file("due.txt")]);
    await onDrop(t.ctx, drop.event);
    expect(drop.prevented()).toBe(1);
    const names = await Promise.all(posts().map((p) => uploadedName(p.request)));
    expect(names).toEqual(["uno.txt", "due.txt"]);
    expect(t.state().dropActive).toBe(false);
    expect(listingsOf(sent)).toEqual([""]);
  });
});

describe("uploadChosenFiles", () => {
  /** A picker whose files, like the web view's, are emptied when its value is reset. */
  function picker(chosen: File[]) {
    let files = chosen;
    return {
      get files() {
        return files;
      },
      get value() {
        return files.length > 0 ? `C:\\fakepath\\${files[0].name}` : "";
      },
      set value(v: string) {
        if (v === "") files = [];
      },
    };
  }

  it("uploads the chosen files and empties the picker, so choosing them again is a new choice", async () => {
    const t = makeContext();
    const input = picker([file("a.txt"), file("b.txt")]);
    await uploadChosenFiles(t.ctx, input);
    expect(input.value).toBe("");
    const names = await Promise.all(posts().map((p) => uploadedName(p.request)));
    expect(names).toEqual(["a.txt", "b.txt"]);
  });
});

describe("following and stopping an upload run", () => {
  const sentNames = () => Promise.all(posts().map((p) => uploadedName(p.request)));

  /** Holds every body before it leaves; `next` waits for the next one to be held. */
  function holdBodies() {
    const held: { body: OutgoingBody; release: () => void }[] = [];
    let arrived = gate();
    pace.current = (body) => {
      const release = gate();
      held.push({ body, release: release.open });
      arrived.open();
      arrived = gate();
      return release.promise;
    };
    return {
      held,
      async next(count: number) {
        while (held.length < count) await arrived.promise;
        return held[count - 1];
      },
    };
  }

  it("reports the file's bytes, scaled from the form's, with no time left before there is data", async () => {
    const bodies = holdBodies();
    const t = makeContext();
    const big = new File([new Uint8Array(10_000)], "grande.bin");
    const run = uploadFiles(t.ctx, [big]);
    expect(t.state().uploadProgress).toEqual({ sent: 0, total: 10_000, secondsLeft: null });
    const { body, release } = await bodies.next(1);
    expect(body.total).toBeGreaterThan(10_000);
    body.progress(body.total / 2);
    expect(t.state().uploadProgress).toEqual({ sent: 5_000, total: 10_000, secondsLeft: null });
    release();
    await run;
    expect(t.state()).toMatchObject({ uploading: false, uploadStatus: "", uploadProgress: null });
  });

  // Stop as the banner's button gives it at each step of a run of three files.
  it.each([
    { when: "before the first byte", sentFiles: [], stopAt: "held a.txt" },
    { when: "mid-file", sentFiles: [], stopAt: "half of a.txt" },
    { when: "between files", sentFiles: ["a.txt"], stopAt: "a.txt done" },
  ])("a stop $when sends no further file and ends with one listing", async (c) => {
    const t = makeContext();
    const set = t.ctx.set.bind(t.ctx);
    t.ctx.set = (patch) => {
      set(patch);
      if (c.stopAt === "a.txt done" && patch.notice?.text === "a.txt caricato") stopUpload(t.ctx);
    };
    pace.current = (body) => {
      if (c.stopAt === "held a.txt") stopUpload(t.ctx);
      if (c.stopAt === "half of a.txt") {
        body.progress(body.total / 2);
        expect(t.state().uploadProgress?.sent).toBeGreaterThan(0);
        stopUpload(t.ctx);
      }
      expect(body.aborted).toBe(c.stopAt !== "a.txt done");
    };
    await uploadFiles(t.ctx, [file("a.txt"), file("b.txt"), file("c.txt")]);

    expect(await sentNames()).toEqual(c.sentFiles);
    expect(t.state()).toMatchObject({
      uploading: false,
      uploadStatus: "",
      uploadProgress: null,
      alert: null,
    });
    expect(listingsOf(sent)).toEqual([""]);
    const done = c.sentFiles.length === 1 ? "1 file caricato" : "0 file caricati";
    expect(t.state().notice?.text).toBe(`Caricamento interrotto, ${done}. Home, 0 elementi`);
  });

  it("with two runs side by side, stops the one the banner shows and lets the other end", async () => {
    const bodies = holdBodies();
    const t = makeContext();
    const first = uploadFiles(t.ctx, [file("a1.txt"), file("a2.txt")]);
    const a1 = await bodies.next(1);
    const second = uploadFiles(t.ctx, [file("b1.txt"), file("b2.txt")]);
    const b1 = await bodies.next(2);
    expect(t.state().uploadStatus).toBe("1/2: b1.txt");

    stopUpload(t.ctx);
    expect(b1.body.aborted).toBe(true);
    expect(a1.body.aborted).toBe(false);
    await second;
    // The first run to end hides the banner; the other goes on unseen.
    expect(t.state()).toMatchObject({ uploading: false, uploadStatus: "" });
    // The stop button now reaches no run: the banner that showed it is gone.
    stopUpload(t.ctx);
    a1.release();
    (await bodies.next(3)).release();
    await first;

    expect(await sentNames()).toEqual(["a1.txt", "a2.txt"]);
    expect(listingsOf(sent)).toEqual(["", ""]);
  });

  it("announces the start and each file done, never a progress tick", async () => {
    const t = makeContext();
    pace.current = (body) => {
      for (const part of [4, 3, 2]) body.progress(body.total / part);
    };
    await uploadFiles(t.ctx, [file("a.txt"), file("b.txt"), file("c.txt")]);
    const notices = t.patches.flatMap((p) => (p.notice ? [p.notice.text] : []));
    expect(notices).toEqual([
      "Caricamento di 3 file",
      "a.txt caricato",
      "b.txt caricato",
      "3 file caricati. Caricamento...",
      "3 file caricati. Home, 0 elementi",
    ]);
  });
});

describe("the desktop notification of a run's end", () => {
  const shown: { title: string; body?: string }[] = [];
  let permission: NotificationPermission;
  const asked = vi.fn(async () => permission);

  class StubNotification {
    static get permission() {
      return permission;
    }
    static requestPermission = asked;
    onclick: (() => void) | null = null;
    constructor(title: string, options?: NotificationOptions) {
      shown.push({ title, body: options?.body });
    }
  }

  // The file runs without a document: both are set here and taken away after each test.
  function window(focused: boolean) {
    Object.assign(globalThis, {
      Notification: StubNotification,
      document: { hasFocus: () => focused },
    });
  }

  afterEach(() => {
    const globals = globalThis as Record<string, unknown>;
    delete globals.Notification;
    delete globals.document;
    shown.length = 0;
    asked.mockClear();
  });

  it.each([
    { permission: "granted", focused: false, refused: 1, body: "Caricati 2 file su 3" },
    { permission: "granted", focused: false, refused: 0, body: "Caricati 3 file su 3" },
    { permission: "granted", focused: true, refused: 1, body: null },
    { permission: "denied", focused: false, refused: 1, body: null },
    { permission: "default", focused: false, refused: 1, body: null },
  ] as const)(
    "permission $permission, window focused $focused: $body",
    async ({ permission: given, focused, refused, body }) => {
      permission = given;
      window(focused);
      server.use(
        http.post(FILES, async ({ request }) => {
          const name = await uploadedName(request);
          return HttpResponse.json({}, { status: refused > 0 && name === "b.txt" ? 413 : 201 });
        }),
      );
      await uploadFiles(makeContext().ctx, [file("a.txt"), file("b.txt"), file("c.txt")]);
      expect(shown).toEqual(body === null ? [] : [{ title: "Orvella Drive", body }]);
      // Asked once at the start, and only of a user who has not answered.
      expect(asked).toHaveBeenCalledTimes(given === "default" ? 1 : 0);
    },
  );

  it("says one file in the singular", async () => {
    permission = "granted";
    window(false);
    await uploadFiles(makeContext().ctx, [file("solo.txt")]);
    expect(shown).toEqual([{ title: "Orvella Drive", body: "Caricato 1 file su 1" }]);
  });

  it("shows nothing for a run without files", async () => {
    permission = "default";
    window(false);
    await uploadFiles(makeContext().ctx, []);
    expect(shown).toEqual([]);
    expect(asked).not.toHaveBeenCalled();
  });
});
