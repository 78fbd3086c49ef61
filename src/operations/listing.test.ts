// @vitest-environment node
import { http, HttpResponse } from "msw";
import { describe, expect, it, vi } from "vitest";
import { DRIVE_API } from "../config";
import type { PageState } from "../state";
import { gate, makePage } from "../test/page";
import { editSearch, loadListing, openFolder, openItem, readListing, toggleTrash } from "./listing";
import { listingsOf, useDriveService } from "./testContext";

const { server, sent } = useDriveService();
const FILES = `${DRIVE_API}/files`;

const item = (uid: string, type: "file" | "folder" = "file") => ({
  uid,
  name: uid,
  type,
  size: 1,
  updatedAt: "2024-03-05T13:30:00Z",
  isFavorite: false,
  en: { shares: 0, children: 0 },
});
const shown: Partial<PageState> = {
  items: [item("old")],
  crumbs: [{ uid: "f", name: "F" }],
  usage: { used: 1, limit: 2, percentage: 50 },
};

describe("loadListing", () => {
  it.each([
    {
      reply: "ok",
      respond: () =>
        HttpResponse.json({
          files: [item("a")],
          breadcrumb: [{ uid: "r", name: "R" }],
          storage: { used: 5, limit: 10, percentage: 50 },
        }),
      after: {
        items: [item("a")],
        crumbs: [{ uid: "r", name: "R" }],
        usage: { used: 5, limit: 10, percentage: 50 },
      },
    },
    {
      reply: "ok with an empty object",
      respond: () => HttpResponse.json({}),
      after: { items: [], crumbs: [], usage: null },
    },
    {
      reply: "ok with null keys",
      respond: () => HttpResponse.json({ files: null, breadcrumb: null, storage: null }),
      after: { items: [], crumbs: [], usage: null },
    },
    { reply: "401", respond: () => new HttpResponse(null, { status: 401 }), after: shown },
    {
      reply: "500",
      respond: () => HttpResponse.json({ files: [] }, { status: 500 }),
      after: shown,
    },
    { reply: "ok but HTML", respond: () => HttpResponse.html("<h1>portal</h1>"), after: shown },
    { reply: "unreachable", respond: () => HttpResponse.error(), after: shown },
  ])("$reply", async ({ respond, after }) => {
    server.use(http.get(FILES, respond));
    const page = makePage({ view: "main", authToken: "t", ...shown });
    const pending = loadListing(page.ctx);
    expect(page.ctx.get().listLoading).toBe(true);
    await pending;
    expect(page.ctx.get()).toMatchObject({ ...after, listLoading: false });
    expect(sent[0].request.headers.get("authorization")).toBe("Bearer t");
  });

  it.each([
    {
      reply: "ok, in a folder",
      respond: () =>
        HttpResponse.json({ files: [item("a")], breadcrumb: [{ uid: "r", name: "Lavoro" }] }),
      said: "Lavoro, 1 elemento",
      syncFailed: false,
    },
    {
      reply: "refused",
      respond: () => new HttpResponse(null, { status: 500 }),
      said: "Impossibile caricare l'elenco",
      syncFailed: true,
    },
  ])(
    "$reply: says where and how many or that it failed; the drive is up to date only after an ok",
    async ({ respond, said, syncFailed }) => {
      server.use(http.get(FILES, respond));
      for (const before of [false, true]) {
        const page = makePage({
          view: "main",
          authToken: "t",
          currentFolderId: "r",
          syncFailed: before,
        });
        await loadListing(page.ctx, before ? undefined : "Ripristinato");
        const text = before || syncFailed ? said : `Ripristinato. ${said}`;
        expect(page.ctx.get()).toMatchObject({ syncFailed, listingResult: { text } });
      }
    },
  );

  it.each([
    [null, { items: [], crumbs: [], usage: null }],
    [[1, 2], { items: [], crumbs: [], usage: null }],
    [
      { files: {}, breadcrumb: "x", storage: 5 },
      { items: [], crumbs: [], usage: null },
    ],
    [
      { files: [null, 3, "x", [], { uid: "a" }], breadcrumb: [null, { uid: "r" }] },
      { items: [{ uid: "a" }], crumbs: [{ uid: "r" }], usage: null },
    ],
  ])("reads the wrong-shaped reply %j without failing", (body, listing) => {
    expect(readListing(body)).toEqual(listing);
  });

  it("keeps the latest request's listing when an older reply comes after it", async () => {
    const older = gate();
    server.use(
      http.get(FILES, async ({ request }) => {
        const search = new URL(request.url).searchParams.get("search");
        if (search === "a") await older.promise;
        return HttpResponse.json({ files: [item(`result-${search}`)] });
      }),
    );
    const page = makePage({ view: "main", authToken: "t", searchText: "a" });
    const first = loadListing(page.ctx);
    page.ctx.set({ searchText: "ab" });
    await loadListing(page.ctx);
    expect(page.ctx.get()).toMatchObject({ items: [item("result-ab")], listLoading: false });
    older.open();
    await first;
    expect(page.ctx.get()).toMatchObject({ items: [item("result-ab")], listLoading: false });
  });

  it("stays loading until the latest request's reply has come", async () => {
    const latest = gate();
    server.use(
      http.get(FILES, async ({ request }) => {
        const search = new URL(request.url).searchParams.get("search");
        if (search === "ab") await latest.promise;
        return HttpResponse.json({ files: [item(`result-${search}`)] });
      }),
    );
    const page = makePage({ view: "main", authToken: "t", searchText: "a", ...shown });
    const first = loadListing(page.ctx);
    page.ctx.set({ searchText: "ab" });
    const second = loadListing(page.ctx);
    await first;
    expect(page.ctx.get()).toMatchObject({ items: shown.items, listLoading: true });
    latest.open();
    await second;
    expect(page.ctx.get()).toMatchObject({ items: [item("result-ab")], listLoading: false });
  });

  it("drops a reply that comes after its session has ended", async () => {
    const reply = gate();
    server.use(
      http.get(FILES, async () => {
        await reply.promise;
        return HttpResponse.json({ files: [item("previous user's")] });
      }),
    );
    const page = makePage({ view: "main", authToken: "t", ...shown });
    const loading = loadListing(page.ctx);
    page.ctx.set({ view: "login", authToken: "" });
    reply.open();
    await loading;
    expect(page.ctx.get()).toMatchObject({ items: shown.items, listLoading: false });
  });
});

describe("navigation", () => {
  const start = { currentFolderId: "f", searchText: "q", trashMode: true };
  it.each([
    ["Home", (p: ReturnType<typeof makePage>) => openFolder(p.ctx, null), [null, "", false]],
    ["a folder", (p: ReturnType<typeof makePage>) => openFolder(p.ctx, "g"), ["g", "", false]],
    [
      "a search edit",
      (p: ReturnType<typeof makePage>) => editSearch(p.ctx, "qx"),
      ["f", "qx", false],
    ],
    ["the trash toggle", (p: ReturnType<typeof makePage>) => toggleTrash(p.ctx), ["f", "", false]],
  ] as const)("%s", (_, act, [currentFolderId, searchText, trashMode]) => {
    const page = makePage(start);
    act(page);
    expect(page.ctx.get()).toMatchObject({ currentFolderId, searchText, trashMode });
    expect(page.published()).toBe(1);
  });

  it("changes nothing when Home is pressed at the root", () => {
    const page = makePage();
    openFolder(page.ctx, null);
    expect(page.published()).toBe(0);
  });

  it("opens a folder row and downloads any other, in the trash too", async () => {
    const page = makePage({ view: "main", authToken: "t", trashMode: true });
    openItem(page.ctx, { uid: "doc", type: "file" });
    await vi.waitFor(() => expect(sent.map((r) => r.url)).toEqual([`${FILES}/doc`]));
    openItem(page.ctx, { uid: "dir", type: "folder" });
    expect(page.ctx.get()).toMatchObject({ currentFolderId: "dir", trashMode: false });
    expect(listingsOf(sent)).toEqual([]);
  });
});
