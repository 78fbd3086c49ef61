// @vitest-environment node
import { http, HttpResponse } from "msw";
import { describe, expect, it } from "vitest";
import { DRIVE_API } from "../config";
import { gate, makePage } from "../test/page";
import { listenForSyncNow, SYNC_NOW_EVENT, syncNow } from "./sync";
import { listingsOf, useDriveService } from "./testContext";

const { server, sent } = useDriveService();
const FILES = `${DRIVE_API}/files`;
const entry = { uid: "n", name: "nuovo.txt", type: "file", size: 1, updatedAt: "2024-03-05" };

describe("syncNow", () => {
  it.each([
    { reply: "ok", status: 200, items: [entry], syncFailed: false },
    { reply: "refused", status: 500, items: [], syncFailed: true },
  ])("lists the current mode once with the indicator on, until the $reply reply", async (c) => {
    const held = gate();
    server.use(
      http.get(FILES, async () => {
        await held.promise;
        return HttpResponse.json({ files: [entry], breadcrumb: [] }, { status: c.status });
      }),
    );
    // A failure before is forgotten by a sync that succeeds, and kept by one that fails.
    const { ctx } = makePage({
      view: "main",
      authToken: "t",
      currentFolderId: "f",
      syncFailed: true,
    });

    const sync = syncNow(ctx);
    expect(ctx.get().syncing).toBe(true);
    held.open();
    await sync;

    expect(listingsOf(sent)).toEqual(["parentId=f"]);
    expect(ctx.get()).toMatchObject({
      syncing: false,
      listLoading: false,
      items: c.items,
      syncFailed: c.syncFailed,
    });
  });

  it("does nothing in the sign-in view", async () => {
    const { ctx } = makePage({ view: "login", authToken: "t" });
    await syncNow(ctx);
    expect(sent).toEqual([]);
    expect(ctx.get().syncing).toBe(false);
  });

  it("starts nothing more while a sync runs", async () => {
    const held = gate();
    server.use(
      http.get(FILES, async () => {
        await held.promise;
        return HttpResponse.json({ files: [], breadcrumb: [] });
      }),
    );
    const { ctx } = makePage({ view: "main", authToken: "t" });
    const first = syncNow(ctx);
    await syncNow(ctx);
    held.open();
    await first;
    expect(listingsOf(sent)).toHaveLength(1);
    expect(ctx.get().syncing).toBe(false);
  });
});

describe("listenForSyncNow", () => {
  it("syncs on each event until it stops listening", async () => {
    const target = new EventTarget();
    const { ctx } = makePage({ view: "main", authToken: "t", searchText: "foto" });
    const stop = listenForSyncNow(ctx, target);

    target.dispatchEvent(new Event(SYNC_NOW_EVENT));
    await expect.poll(() => ctx.get().syncing).toBe(false);
    expect(listingsOf(sent)).toEqual(["search=foto"]);

    stop();
    target.dispatchEvent(new Event(SYNC_NOW_EVENT));
    expect(ctx.get().syncing).toBe(false);
    expect(listingsOf(sent)).toHaveLength(1);
  });
});
