// @vitest-environment node
import { access, mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { DriveItem, ItemResponse } from "../src/api/types";
import { startService } from "./server";
import { startTestService, type TestService } from "./test-service";

const names = (files: DriveItem[] | null | undefined) => (files ?? []).map((file) => file.name);

/** The uid of the item with this name in the listing named by query. */
async function uidOf(service: TestService, token: string, name: string, query = "") {
  const item = (await service.list(token, query)).files!.find((file) => file.name === name);
  if (!item) throw new Error(`${name} is not listed`);
  return item.uid;
}

const jsonRequest = (
  method: string,
  token: string,
  body: unknown,
): RequestInit & { token: string } => ({
  method,
  token,
  headers: { "Content-Type": "application/json" },
  body: JSON.stringify(body),
});

function uploadForm(name: string, content: string, type: string, parentId?: string): FormData {
  const form = new FormData();
  form.append("file", new Blob([content], { type }), name);
  if (parentId !== undefined) form.append("parentId", parentId);
  return form;
}

describe("listing", () => {
  let service: TestService;
  let token: string;
  beforeAll(async () => {
    service = await startTestService();
    token = await service.signIn();
  });
  afterAll(() => service.close());

  it("lists the root's folders, then its files, with counts and the quota", async () => {
    const listing = await service.list(token);
    expect(names(listing.files)).toEqual([
      "Documenti",
      "Foto",
      "Progetti",
      "Benvenuto.txt",
      "Lista della spesa.md",
    ]);
    const [documents, photos, , welcome] = listing.files!;
    expect(documents!.en).toEqual({ shares: 0, children: 2 });
    expect(photos!.en).toEqual({ shares: 2, children: 1 });
    expect(welcome).toMatchObject({ type: "file", mimeType: "text/plain", isFavorite: true });
    expect(new Date(welcome!.updatedAt).toISOString()).toBe(welcome!.updatedAt);
    expect(listing.breadcrumb).toEqual([]);
    expect(listing.storage).toEqual({ used: 525, limit: 4096, percentage: 12.8 });
  });

  it("lists a folder with the breadcrumb from the top level down to it", async () => {
    const projects = await uidOf(service, token, "Progetti");
    const site = await uidOf(service, token, "Sito web", `?parentId=${projects}`);
    const listing = await service.list(token, `?parentId=${site}`);
    expect(names(listing.files)).toEqual(["Idee.md"]);
    expect(listing.breadcrumb).toEqual([
      { uid: projects, name: "Progetti" },
      { uid: site, name: "Sito web" },
    ]);
  });

  it.each([
    ["IDEE", ["Idee.md"]],
    ["foto", ["Foto"]],
    [".md", ["Idee.md", "Lista della spesa.md"]],
    ["a d", ["Lista della spesa.md"]],
    ["nulla di simile", []],
  ])("finds %j in every folder, ignoring case", async (text, expected) => {
    const listing = await service.list(token, `?search=${encodeURIComponent(text)}`);
    expect(names(listing.files)).toEqual(expected);
    expect(listing.breadcrumb).toEqual([]);
  });

  it.each([
    ["?parentId=AAAAAAAAAAAAAAAA&search=a", 400],
    ["?search=a&deleted=true", 400],
    ["?deleted=false", 400],
    ["?parentId=AAAAAAAAAAAAAAAA", 404],
    ["?parentId=..%2F..%2Fdrive.json", 404],
    ["?parentId=", 404],
  ])("refuses the selector %s", async (query, status) => {
    expect((await service.request(`/api/drive/files${query}`, { token })).status).toBe(status);
  });

  it("refuses to list a file as a folder", async () => {
    const file = await uidOf(service, token, "Benvenuto.txt");
    const response = await service.request(`/api/drive/files?parentId=${file}`, { token });
    expect(response.status).toBe(404);
  });

  // Over HTTP, as the service is run: every reply of a refusal is JSON, unknown addresses too.
  it.each([
    ["GET", "/api/drive/nulla", true],
    ["GET", "/api/drive", true],
    ["GET", "/api/drive/files/", true],
    ["PATCH", "/api/drive/files", true],
    ["DELETE", "/api/drive/files", true],
    ["GET", "/api/drive/files/AAAAAAAAAAAAAAAA/altro", true],
    ["GET", "/", false],
    ["GET", "/nulla", false],
    ["GET", "/api", false],
    ["POST", "/api/updates", false],
    ["GET", "/api/auth/login", false],
    ["GET", "/download", false],
    ["PUT", "/download/nulla", false],
  ])("answers %s %s with a JSON 404", async (method, path, signedIn) => {
    const response = await service.request(path, { method, token: signedIn ? token : undefined });
    expect(response.status).toBe(404);
    expect(response.headers.get("Content-Type")).toMatch(/^application\/json/);
    expect(await response.json()).toEqual({ error: expect.stringMatching(/\w/) });
  });
});

describe("changes", () => {
  let service: TestService;
  let token: string;
  beforeEach(async () => {
    service = await startTestService();
    token = await service.signIn();
  });
  afterEach(() => service.close());

  const create = (body: unknown) =>
    service.request("/api/drive/files", jsonRequest("POST", token, body));
  const update = (uid: string, body: unknown) =>
    service.request(`/api/drive/files/${uid}`, jsonRequest("PUT", token, body));
  const upload = (form: FormData) =>
    service.request("/api/drive/files", { method: "POST", token, body: form });

  it("creates folders at the root and inside a folder", async () => {
    expect((await create({ name: "Nuova", parentId: null })).status).toBe(201);
    const photos = await uidOf(service, token, "Foto");
    const created = await create({ name: " Vacanze 2025 ", parentId: photos });
    expect(created.status).toBe(201);
    expect(await created.json()).toMatchObject({ name: " Vacanze 2025 ", type: "folder" });

    expect(names((await service.list(token)).files)).toContain("Nuova");
    expect(names((await service.list(token, `?parentId=${photos}`)).files)).toEqual([
      " Vacanze 2025 ",
      "Tramonto.svg",
    ]);
    const listed = (await service.list(token)).files!.find((file) => file.uid === photos);
    expect(listed!.en.children).toBe(2);
  });

  it.each([
    ["an empty name", { name: "", parentId: null }, 400],
    ["a name of spaces", { name: "   ", parentId: null }, 400],
    ["a name with a slash", { name: "a/b", parentId: null }, 400],
    ["a name with a control character", { name: "a\u0000b", parentId: null }, 400],
    ["a name too long", { name: "x".repeat(256), parentId: null }, 400],
    ["a name that is no string", { name: 7, parentId: null }, 400],
    ["an unknown parent", { name: "x", parentId: "AAAAAAAAAAAAAAAA" }, 404],
    ["a path as parent", { name: "x", parentId: "../blobs" }, 404],
  ])("refuses a folder with %s", async (_, body, status) => {
    expect((await create(body)).status).toBe(status);
    expect(names((await service.list(token)).files)).toHaveLength(5);
  });

  it("refuses a body that is neither JSON nor a form", async () => {
    const response = await service.request("/api/drive/files", {
      method: "POST",
      token,
      headers: { "Content-Type": "text/plain" },
      body: "Nuova",
    });
    expect(response.status).toBe(415);
  });

  it("uploads into a folder and hands out a download link that needs no token", async () => {
    const documents = await uidOf(service, token, "Documenti");
    const name = "Relazione “finale” è pronta.txt";
    const response = await upload(uploadForm(name, "ciao, mondo", "text/plain", documents));
    expect(response.status).toBe(201);
    const uid = ((await response.json()) as DriveItem).uid;

    const listed = (await service.list(token, `?parentId=${documents}`)).files!;
    expect(listed.find((file) => file.uid === uid)).toMatchObject({
      name,
      type: "file",
      mimeType: "text/plain",
      size: 11,
    });

    const { downloadUrl } = (await (
      await service.request(`/api/drive/files/${uid}`, { token })
    ).json()) as ItemResponse;
    expect(downloadUrl).toMatch(new RegExp(`^${service.origin}/download/[A-Za-z0-9_-]{43}$`));
    const download = await fetch(downloadUrl!);
    expect(download.status).toBe(200);
    expect(await download.text()).toBe("ciao, mondo");
    expect(download.headers.get("Content-Type")).toBe("text/plain");
    expect(download.headers.get("Content-Disposition")).toBe(
      `attachment; filename="Relazione _finale_ _ pronta.txt"; ` +
        `filename*=UTF-8''${encodeURIComponent(name)}`,
    );
  });

  it("uploads to the root without a parentId part, keeping the part's media type", async () => {
    expect((await upload(uploadForm("foto.png", "\u0089PNG", "image/png"))).status).toBe(201);
    expect(
      (await service.list(token)).files!.find((file) => file.name === "foto.png"),
    ).toMatchObject({
      mimeType: "image/png",
    });
  });

  it.each([
    ["no file part", () => new FormData(), 400],
    [
      "a file beyond the quota",
      () => uploadForm("grande.bin", "x".repeat(4096), "application/octet-stream"),
      413,
    ],
    ["an unknown folder", () => uploadForm("a.txt", "a", "text/plain", "AAAAAAAAAAAAAAAA"), 404],
  ])("refuses an upload with %s and stores nothing", async (_, form, status) => {
    expect((await upload(form())).status).toBe(status);
    expect(await readdir(join(service.dataDir, "blobs"))).toHaveLength(6);
  });

  it("gives a folder no download link", async () => {
    const photos = await uidOf(service, token, "Foto");
    const response = await service.request(`/api/drive/files/${photos}`, { token });
    expect([response.status, await response.json()]).toEqual([200, {}]);
  });

  it("refuses an unknown download ticket", async () => {
    expect((await service.request("/download/not-a-ticket")).status).toBe(404);
  });

  it("marks and unmarks a favourite", async () => {
    const uid = await uidOf(service, token, "Lista della spesa.md");
    for (const isFavorite of [true, false]) {
      expect((await update(uid, { isFavorite })).status).toBe(200);
      const listed = (await service.list(token)).files!.find((file) => file.uid === uid);
      expect(listed!.isFavorite).toBe(isFavorite);
    }
  });

  it("moves a folder to the trash, hides what it holds and restores it", async () => {
    const documents = await uidOf(service, token, "Documenti");
    expect((await update(documents, { isDeleted: true })).status).toBe(200);
    expect(names((await service.list(token)).files)).not.toContain("Documenti");
    expect(names((await service.list(token, "?deleted=true")).files)).toEqual(["Documenti"]);
    expect(names((await service.list(token, "?search=bilancio")).files)).toEqual([]);
    // A folder in the trash can still be opened.
    expect(names((await service.list(token, `?parentId=${documents}`)).files)).toHaveLength(2);

    expect((await update(documents, { isDeleted: false })).status).toBe(200);
    expect(names((await service.list(token)).files)).toContain("Documenti");
    expect((await service.list(token, "?deleted=true")).files).toEqual([]);
    expect(names((await service.list(token, "?search=bilancio")).files)).toEqual([
      "Bilancio 2024.csv",
    ]);
  });

  it.each([
    ["no key", {}],
    ["two keys", { isFavorite: true, isDeleted: true }],
    ["another key", { name: "Altro" }],
    ["a value that is no boolean", { isDeleted: "true" }],
  ])("refuses an update with %s", async (_, body) => {
    const uid = await uidOf(service, token, "Benvenuto.txt");
    expect((await update(uid, body)).status).toBe(400);
  });

  it("deletes a folder for ever with everything below it, contents included", async () => {
    const projects = await uidOf(service, token, "Progetti");
    const site = await uidOf(service, token, "Sito web", `?parentId=${projects}`);
    const idea = await uidOf(service, token, "Idee.md", `?parentId=${site}`);
    await access(join(service.dataDir, "blobs", idea));

    const response = await service.request(`/api/drive/files/${projects}`, {
      method: "DELETE",
      token,
    });
    expect(response.status).toBe(204);
    expect(names((await service.list(token)).files)).not.toContain("Progetti");
    expect(names((await service.list(token, "?search=e")).files)).not.toContain("Idee.md");
    await expect(access(join(service.dataDir, "blobs", idea))).rejects.toThrow();
    for (const uid of [projects, site, idea]) {
      expect((await service.request(`/api/drive/files/${uid}`, { token })).status).toBe(404);
    }
  });

  it("keeps everything across a restart: items, contents and the session", async () => {
    const documents = await uidOf(service, token, "Documenti");
    await create({ name: "Archivio", parentId: documents });
    const uploaded = (await (
      await upload(uploadForm("nota.txt", "resta qui", "text/plain"))
    ).json()) as DriveItem;
    await update(uploaded.uid, { isFavorite: true });
    await update(documents, { isDeleted: true });
    const before = [await service.list(token), await service.list(token, "?deleted=true")];

    await service.restart();

    expect([await service.list(token), await service.list(token, "?deleted=true")]).toEqual(before);
    expect(names((await service.list(token, `?parentId=${documents}`)).files)).toContain(
      "Archivio",
    );
    const { downloadUrl } = (await (
      await service.request(`/api/drive/files/${uploaded.uid}`, { token })
    ).json()) as ItemResponse;
    expect(await (await fetch(downloadUrl!)).text()).toBe("resta qui");
  });
});

describe("download tickets", () => {
  it("stop working when their time is up", async () => {
    const service = await startTestService({ ticketLifetimeMs: 0 });
    try {
      const token = await service.signIn();
      const uid = await uidOf(service, token, "Benvenuto.txt");
      const reply = await service.request(`/api/drive/files/${uid}`, { token });
      const { downloadUrl } = (await reply.json()) as ItemResponse;
      expect((await fetch(downloadUrl!)).status).toBe(404);
    } finally {
      await service.close();
    }
  });
});

describe("the data folder", () => {
  it("is left untouched when its metadata cannot be read", async () => {
    const dataDir = await mkdtemp(join(tmpdir(), "orvella-service-"));
    try {
      await writeFile(join(dataDir, "drive.json"), "{ torn");
      await expect(startService({ dataDir, port: 0 })).rejects.toThrow(SyntaxError);
      expect(await readFile(join(dataDir, "drive.json"), "utf8")).toBe("{ torn");
    } finally {
      await rm(dataDir, { recursive: true });
    }
  });
});
