// @vitest-environment node
import fc from "fast-check";
import { http, HttpResponse } from "msw";
import { beforeEach, describe, expect, it } from "vitest";
import { APP_VERSION, DRIVE_API, SERVICE_ORIGIN } from "../config";
import { useDriveService } from "../operations/testContext";
import {
  createFolderRequest,
  encodeSearchText,
  itemDeleteRequest,
  itemReadRequest,
  itemUpdateRequest,
  listingRequest,
  loginRequest,
  probeRequest,
  send,
  updateCheckRequest,
  uploadRequest,
  type ApiRequest,
} from "./requests";

const { server, sent } = useDriveService();
const FILES = `${DRIVE_API}/files`;
const ROOT = { trashMode: false, searchText: "", currentFolderId: null };

beforeEach(() => {
  server.use(
    http.post(`${SERVICE_ORIGIN}/api/auth/login`, () => HttpResponse.json({ token: "t" })),
  );
});

describe("requests on the wire", () => {
  const table: {
    name: string;
    req: ApiRequest;
    method: string;
    url: string;
    contentType: string | null;
    body: string | null;
    bearer: boolean;
  }[] = [
    {
      name: "1 sign-in",
      req: loginRequest(" a@b.it ", "pässword"),
      method: "POST",
      url: `${SERVICE_ORIGIN}/api/auth/login`,
      contentType: "application/json",
      body: '{"email":" a@b.it ","password":"pässword"}',
      bearer: false,
    },
    {
      name: "2 token probe",
      req: probeRequest(),
      method: "GET",
      url: FILES,
      contentType: null,
      body: null,
      bearer: true,
    },
    {
      name: "3 root listing",
      req: listingRequest(ROOT),
      method: "GET",
      url: `${FILES}?`,
      contentType: null,
      body: null,
      bearer: true,
    },
    {
      name: "4 create folder at the root",
      req: createFolderRequest("Nuova", null),
      method: "POST",
      url: FILES,
      contentType: "application/json",
      body: '{"name":"Nuova","parentId":null}',
      bearer: true,
    },
    {
      name: "4 create folder in a folder",
      req: createFolderRequest(" x ", "f-1"),
      method: "POST",
      url: FILES,
      contentType: "application/json",
      body: '{"name":" x ","parentId":"f-1"}',
      bearer: true,
    },
    {
      name: "6 item read",
      req: itemReadRequest("u-9"),
      method: "GET",
      url: `${FILES}/u-9`,
      contentType: null,
      body: null,
      bearer: true,
    },
    {
      name: "7 favourite",
      req: itemUpdateRequest("u-9", { isFavorite: true }),
      method: "PUT",
      url: `${FILES}/u-9`,
      contentType: "application/json",
      body: '{"isFavorite":true}',
      bearer: true,
    },
    {
      name: "7 restore",
      req: itemUpdateRequest("u-9", { isDeleted: false }),
      method: "PUT",
      url: `${FILES}/u-9`,
      contentType: "application/json",
      body: '{"isDeleted":false}',
      bearer: true,
    },
    {
      name: "8 delete",
      req: itemDeleteRequest("u-9"),
      method: "DELETE",
      url: `${FILES}/u-9`,
      contentType: null,
      body: null,
      bearer: true,
    },
    {
      name: "9 update check",
      req: updateCheckRequest("windows-x86_64"),
      method: "GET",
      url: `${SERVICE_ORIGIN}/api/updates?target=windows-x86_64&current_version=${APP_VERSION}`,
      contentType: null,
      body: null,
      bearer: false,
    },
  ];

  it.each(
    table.flatMap((row) => [
      { ...row, token: "tok" },
      { ...row, token: "" },
    ]),
  )("$name with token $token", async ({ req, method, url, contentType, body, bearer, token }) => {
    await send(token, req);
    const [{ request }] = sent;
    expect(request.method).toBe(method);
    expect(request.url).toBe(url);
    expect(request.headers.get("content-type")).toBe(contentType);
    // No empty header with an empty token, and never one on sign-in or the update check.
    expect(request.headers.get("authorization")).toBe(
      bearer && token !== "" ? `Bearer ${token}` : null,
    );
    // The page sets no other header (no "Accept", for instance).
    const expected = [contentType && "content-type", bearer && token !== "" && "authorization"];
    expect([...request.headers.keys()].sort()).toEqual(expected.filter(Boolean).sort());
    expect(request.credentials).toBe("omit");
    expect(body === null ? "" : await request.text()).toBe(body ?? "");
  });

  it("sends an upload as a form with the file, then parentId only inside a folder", async () => {
    const file = new File(["ciao"], "nota.txt", { type: "text/plain" });
    for (const parentId of [null, "f-1"]) await send("tok", uploadRequest(file, parentId));
    const forms = await Promise.all(
      sent.map(async ({ request }) => {
        expect(request.headers.get("content-type")).toMatch(/^multipart\/form-data; boundary=/);
        const form = await request.formData();
        return [...form.entries()].map(([k, v]) =>
          typeof v === "string" ? `${k}=${v}` : `${k}:${v.name}:${v.type}`,
        );
      }),
    );
    expect(forms).toEqual([
      ["file:nota.txt:text/plain"],
      ["file:nota.txt:text/plain", "parentId=f-1"],
    ]);
  });
});

describe("listing selector", () => {
  it.each([
    { sel: ROOT, query: "" },
    { sel: { ...ROOT, currentFolderId: "f-1" }, query: "parentId=f-1" },
    { sel: { ...ROOT, currentFolderId: "f-1", searchText: "a" }, query: "search=a" },
    { sel: { trashMode: true, searchText: "a", currentFolderId: "f-1" }, query: "deleted=true" },
    { sel: { ...ROOT, searchText: "a b&c" }, query: "search=a%20b%26c" },
    { sel: { ...ROOT, searchText: "   " }, query: "search=%20%20%20" },
    { sel: { ...ROOT, searchText: "città €" }, query: "search=citt%C3%A0%20%E2%82%AC" },
    { sel: { ...ROOT, searchText: "-_.!~*'()+/?#%" }, query: "search=-_.!~*'()%2B%2F%3F%23%25" },
    { sel: { ...ROOT, searchText: "😀" }, query: "search=%F0%9F%98%80" },
    { sel: { ...ROOT, searchText: "a\uD83Db" }, query: "search=a%EF%BF%BDb" },
    { sel: { ...ROOT, searchText: "\uDE00" }, query: "search=%EF%BF%BD" },
  ])("lists $query", ({ sel, query }) => {
    expect(listingRequest(sel).url).toBe(`${FILES}?${query}`);
  });

  it("encodes every text as its UTF-8 bytes, the unreserved marks kept", () => {
    fc.assert(
      fc.property(fc.string({ unit: "binary" }), (text) => {
        const encoded = encodeSearchText(text);
        expect(encoded).toMatch(/^(?:[A-Za-z0-9\-_.!~*'()]|%[0-9A-F]{2})*$/);
        expect(decodeURIComponent(encoded)).toBe(wellFormed(text));
      }),
    );
  });

  it("builds the URL of any listing selection without throwing", () => {
    fc.assert(
      fc.property(
        fc.boolean(),
        fc.string({ unit: "binary" }),
        // Uids go into the URL as the service made them: the service makes them URL-safe.
        fc.option(fc.stringMatching(/^[\w-]+$/)),
        (trash, search, folder) => {
          const url = new URL(
            listingRequest({ trashMode: trash, searchText: search, currentFolderId: folder }).url,
          );
          expect(`${url.origin}${url.pathname}`).toBe(FILES);
          expect([...url.searchParams.keys()].length).toBeLessThanOrEqual(1);
          if (!trash && search !== "")
            expect(url.searchParams.get("search")).toBe(wellFormed(search));
        },
      ),
    );
  });
});

/** The text with each lone surrogate replaced by U+FFFD. */
function wellFormed(text: string): string {
  return new TextDecoder().decode(new TextEncoder().encode(text));
}
