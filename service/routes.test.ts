// @vitest-environment node
// Every route with good and bad input, in process through the app's own request function. A
// bad request must be answered with a 4xx and a JSON body naming the fault, and change nothing.
import { mkdtemp, readdir, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { DriveItem, ItemResponse, ListingResponse } from "../src/api/types";
import { createApp, MAX_JSON_BYTES } from "./app";
import * as passwords from "./passwords";
import { seedDemo } from "./seed";
import { DriveStore } from "./store";
import { DEMO } from "./test-service";

vi.mock("./passwords", { spy: true });

const ORIGIN = "http://drive.test";
let dataDir: string;
let store: DriveStore;
let app: ReturnType<typeof createApp>;
let token: string;
/** Uids of the demo drive by name, and one item of another account. */
const uid: Record<string, string> = {};

type Init = { headers?: Record<string, string>; body?: BodyInit };

function call(method: string, path: string, init: Init = {}, bearer = token) {
  const headers = new Headers(init.headers);
  if (bearer && !headers.has("Authorization")) headers.set("Authorization", `Bearer ${bearer}`);
  return app.request(`${ORIGIN}${path}`, { method, headers, body: init.body });
}

const json = (body: unknown): Init => ({
  headers: { "Content-Type": "application/json" },
  body: typeof body === "string" ? body : JSON.stringify(body),
});

/** A multipart body written out by hand, with the parts given and a declared length. */
function multipart(parts: string[], boundary = "b0undary"): Init {
  const body = Buffer.from(
    parts.map((part) => `--${boundary}\r\n${part}\r\n`).join("") + `--${boundary}--\r\n`,
  );
  return {
    headers: {
      "Content-Type": `multipart/form-data; boundary=${boundary}`,
      "Content-Length": String(body.length),
    },
    body,
  };
}

const filePart = (name: string, content = "abc", type = "text/plain") =>
  `Content-Disposition: form-data; name="file"; filename="${name}"\r\nContent-Type: ${type}\r\n\r\n${content}`;
const fieldPart = (name: string, value: string) =>
  `Content-Disposition: form-data; name="${name}"\r\n\r\n${value}`;

/** What a request could change: the drive as listed, the quota, the files and the journal. */
async function fingerprint() {
  const everything = (await (
    await call("GET", "/api/drive/files?search=")
  ).json()) as ListingResponse;
  const trash = (await (
    await call("GET", "/api/drive/files?deleted=true")
  ).json()) as ListingResponse;
  return {
    items: everything.files,
    trash: trash.files,
    storage: everything.storage,
    blobs: (await readdir(join(dataDir, "blobs"))).sort(),
    uploads: await readdir(join(dataDir, "uploads")),
    journal: (await stat(join(dataDir, "journal.log"))).size,
  };
}

beforeAll(async () => {
  dataDir = await mkdtemp(join(tmpdir(), "orvella-routes-"));
  ({ store } = await DriveStore.open(dataDir));
  await seedDemo(store, DEMO);
  app = createApp(store, {
    allowedOrigins: [],
    origin: () => ORIGIN,
    ticketLifetimeMs: 60_000,
    // Far from the cases below: sign-in slowing has its own tests.
    signInThrottle: {
      freeFailures: 1000,
      firstWaitMs: 1,
      maxWaitMs: 1,
      forgetAfterMs: 1,
      maxKeys: 10,
    },
  });
  const login = await call("POST", "/api/auth/login", json(DEMO), "");
  token = ((await login.json()) as { token: string }).token;
  const listing = (await (await call("GET", "/api/drive/files?search=")).json()) as ListingResponse;
  for (const item of listing.files!) uid[item.name] = item.uid;
  const other = await store.addAccount("altro@test.invalid", "scrypt$x", 1000);
  uid.foreign = (await store.createFolder(other.id, "Privata", null)).uid;
});

afterAll(async () => {
  await store.close();
  await rm(dataDir, { recursive: true, force: true });
});

describe("bad input changes nothing and is answered with a 4xx and a JSON reason", () => {
  const big = "x".repeat(MAX_JSON_BYTES);
  // Paths and bodies that name items of the fixture are thunks: uids are known only once it is made.
  const cases: [string, string, string | (() => string), Init | (() => Init), number][] = [
    // Sign-in.
    ["sign-in, body not JSON", "POST", "/api/auth/login", json("{email"), 400],
    ["sign-in, body a JSON array", "POST", "/api/auth/login", json([DEMO.email]), 400],
    ["sign-in, body null", "POST", "/api/auth/login", json("null"), 400],
    [
      "sign-in, body not UTF-8",
      "POST",
      "/api/auth/login",
      { body: Buffer.from([0x7b, 0xff, 0x7d]) },
      400,
    ],
    [
      "sign-in, e-mail not a string",
      "POST",
      "/api/auth/login",
      json({ email: 1, password: "x" }),
      400,
    ],
    ["sign-in, password missing", "POST", "/api/auth/login", json({ email: DEMO.email }), 400],
    ["sign-in, wrong password", "POST", "/api/auth/login", json({ ...DEMO, password: "no" }), 401],
    ["sign-in, unknown e-mail", "POST", "/api/auth/login", json({ ...DEMO, email: "x@y.z" }), 401],
    ["sign-in, body too long", "POST", "/api/auth/login", json({ ...DEMO, big }), 413],
    [
      "sign-in, declared length too long",
      "POST",
      "/api/auth/login",
      { headers: { "Content-Length": String(10 * MAX_JSON_BYTES) }, body: JSON.stringify(DEMO) },
      413,
    ],
    // Update check and downloads.
    ["update check without target", "GET", "/api/updates?current_version=1.0.0", {}, 400],
    ["update check without version", "GET", "/api/updates?target=windows-x86_64", {}, 400],
    ["download with an unknown ticket", "GET", "/download/nope", {}, 404],
    ["an unknown address", "GET", "/api/drive", {}, 404],
    ["an unknown method", "PATCH", "/api/drive/files", {}, 404],
    // The bearer token.
    ["no token", "GET", "/api/drive/files", { headers: { Authorization: "" } }, 401],
    [
      "another scheme",
      "GET",
      "/api/drive/files",
      { headers: { Authorization: "Basic ZGVtbw==" } },
      401,
    ],
    [
      "a scheme without token",
      "GET",
      "/api/drive/files",
      { headers: { Authorization: "Bearer" } },
      401,
    ],
    ["two tokens", "GET", "/api/drive/files", { headers: { Authorization: "Bearer a b" } }, 401],
    [
      "an unknown token",
      "GET",
      "/api/drive/files",
      { headers: { Authorization: "Bearer nope" } },
      401,
    ],
    // Listing.
    ["listing with two selectors", "GET", "/api/drive/files?search=a&deleted=true", {}, 400],
    ["listing with deleted=false", "GET", "/api/drive/files?deleted=false", {}, 400],
    ["listing an unknown folder", "GET", "/api/drive/files?parentId=AAAAAAAAAAAAAAAA", {}, 404],
    [
      "listing a file as a folder",
      "GET",
      () => `/api/drive/files?parentId=${uid["Benvenuto.txt"]}`,
      {},
      404,
    ],
    [
      "listing another account's folder",
      "GET",
      () => `/api/drive/files?parentId=${uid.foreign}`,
      {},
      404,
    ],
    // Folder creation.
    [
      "a body neither JSON nor form",
      "POST",
      "/api/drive/files",
      { headers: { "Content-Type": "text/plain" }, body: "x" },
      415,
    ],
    ["a body without type", "POST", "/api/drive/files", { body: "x" }, 415],
    ["a folder body not JSON", "POST", "/api/drive/files", json("{name"), 400],
    ["a folder without name", "POST", "/api/drive/files", json({ parentId: null }), 400],
    [
      "a folder named by a number",
      "POST",
      "/api/drive/files",
      json({ name: 7, parentId: null }),
      400,
    ],
    [
      "a folder with a numeric parent",
      "POST",
      "/api/drive/files",
      json({ name: "a", parentId: 7 }),
      400,
    ],
    [
      "a folder in an unknown folder",
      "POST",
      "/api/drive/files",
      json({ name: "a", parentId: "AAAAAAAAAAAAAAAA" }),
      404,
    ],
    [
      "a folder in a file",
      "POST",
      "/api/drive/files",
      () => json({ name: "a", parentId: uid["Benvenuto.txt"] }),
      404,
    ],
    [
      "a folder in another account's folder",
      "POST",
      "/api/drive/files",
      () => json({ name: "a", parentId: uid.foreign }),
      404,
    ],
    [
      "a folder body too long",
      "POST",
      "/api/drive/files",
      json({ name: "a", parentId: null, big }),
      413,
    ],
    // Uploads.
    [
      "a form without boundary",
      "POST",
      "/api/drive/files",
      { headers: { "Content-Type": "multipart/form-data" }, body: "x" },
      400,
    ],
    [
      "a form cut short",
      "POST",
      "/api/drive/files",
      {
        headers: { "Content-Type": "multipart/form-data; boundary=b" },
        body: '--b\r\nContent-Disposition: form-data; name="file"; filename="a"\r\n\r\nabc',
      },
      400,
    ],
    [
      "a form without file",
      "POST",
      "/api/drive/files",
      multipart([fieldPart("parentId", "AAAAAAAAAAAAAAAA")]),
      400,
    ],
    [
      "a form with two files",
      "POST",
      "/api/drive/files",
      multipart([filePart("a.txt"), filePart("b.txt")]),
      400,
    ],
    [
      "a file part without file name",
      "POST",
      "/api/drive/files",
      multipart([fieldPart("file", "abc")]),
      400,
    ],
    [
      "a form with another part",
      "POST",
      "/api/drive/files",
      multipart([filePart("a.txt"), fieldPart("owner", "x")]),
      400,
    ],
    [
      "a file part with a malformed type",
      "POST",
      "/api/drive/files",
      multipart([filePart("a.txt", "abc", "text")]),
      400,
    ],
    [
      "a parentId too long",
      "POST",
      "/api/drive/files",
      multipart([filePart("a.txt"), fieldPart("parentId", "A".repeat(100))]),
      400,
    ],
    [
      "an upload to an unknown folder",
      "POST",
      "/api/drive/files",
      multipart([filePart("a.txt"), fieldPart("parentId", "AAAAAAAAAAAAAAAA")]),
      404,
    ],
    [
      "an upload beyond the quota",
      "POST",
      "/api/drive/files",
      multipart([filePart("a.bin", "x".repeat(DEMO.quotaBytes))]),
      413,
    ],
    // One item.
    ["reading a malformed uid", "GET", "/api/drive/files/..%2Fdrive.json", {}, 404],
    ["reading an unknown item", "GET", "/api/drive/files/AAAAAAAAAAAAAAAA", {}, 404],
    ["reading another account's item", "GET", () => `/api/drive/files/${uid.foreign}`, {}, 404],
    [
      "updating an unknown item",
      "PUT",
      "/api/drive/files/AAAAAAAAAAAAAAAA",
      json({ isFavorite: true }),
      404,
    ],
    [
      "updating another account's item",
      "PUT",
      () => `/api/drive/files/${uid.foreign}`,
      json({ isDeleted: true }),
      404,
    ],
    ["an update not JSON", "PUT", () => `/api/drive/files/${uid.Foto}`, json("{"), 400],
    ["an update without key", "PUT", () => `/api/drive/files/${uid.Foto}`, json({}), 400],
    [
      "an update with two keys",
      "PUT",
      () => `/api/drive/files/${uid.Foto}`,
      json({ isFavorite: true, isDeleted: true }),
      400,
    ],
    [
      "an update of another key",
      "PUT",
      () => `/api/drive/files/${uid.Foto}`,
      json({ name: "Altro" }),
      400,
    ],
    [
      "an update to a string",
      "PUT",
      () => `/api/drive/files/${uid.Foto}`,
      json({ isDeleted: "true" }),
      400,
    ],
    [
      "an update body too long",
      "PUT",
      () => `/api/drive/files/${uid.Foto}`,
      json({ isFavorite: true, big }),
      413,
    ],
    ["deleting an unknown item", "DELETE", "/api/drive/files/AAAAAAAAAAAAAAAA", {}, 404],
    ["deleting another account's item", "DELETE", () => `/api/drive/files/${uid.foreign}`, {}, 404],
  ];

  it.each(cases)("%s", async (_, method, path, init, status) => {
    const before = await fingerprint();
    const response = await call(
      method,
      typeof path === "function" ? path() : path,
      typeof init === "function" ? init() : init,
    );
    expect(response.status).toBe(status);
    expect(response.headers.get("Content-Type")).toMatch(/^application\/json/);
    expect(await response.json()).toEqual({ error: expect.stringMatching(/\w/) });
    expect(await fingerprint()).toEqual(before);
  });

  const names: [string, string][] = [
    ["empty", ""],
    ["spaces alone", "   "],
    ["a slash", "a/b"],
    ["a dot", "."],
    ["two dots", ".."],
    ["a NUL", "a\u0000b"],
    ["a line break", "a\nb"],
    ["DEL", "a\u007fb"],
    ["a C1 control", "a\u0085b"],
    ["a right-to-left override", "fattura\u202egpj.exe"],
    ["a left-to-right isolate", "a\u2066b"],
    ["a lone high surrogate", "a\ud800b"],
    ["a lone low surrogate", "a\udc00"],
    ["256 characters", "x".repeat(256)],
    ["a line separator", "a\u2028b"],
    ["a paragraph separator", "a\u2029b"],
    ["a zero-width space", "fattura\u200b.pdf"],
    ["a zero-width non-joiner between Latin letters", "pay\u200cpal"],
    ["a zero-width joiner between Latin letters", "pay\u200dpal"],
    ["a zero-width joiner after an emoji, before text", "foto \u{1f4f7}\u200d.jpg"],
    ["a non-joiner after an Arabic letter, before a Latin one", "\u0628\u200ca"],
    ["a zero-width space between Latin and Thai", "a\u200b\u0e01"],
    ["a word joiner", "a\u2060b"],
    ["a byte order mark in front", "\ufeffnota.txt"],
    ["a byte order mark inside", "no\ufeffta.txt"],
    ["a soft hyphen", "fattu\u00adra.pdf"],
    ["tags that hide a text", "nota\u{e0069}\u{e0067}\u{e006e}.txt"],
    ["tags without their flag", "\u{e0067}\u{e0062}\u{e007f}"],
  ];

  it.each(names)("refuses a folder name with %s", async (_, name) => {
    const before = await fingerprint();
    const response = await call("POST", "/api/drive/files", json({ name, parentId: null }));
    expect([response.status, await response.json()]).toEqual([400, { error: expect.any(String) }]);
    expect(await fingerprint()).toEqual(before);
  });

  // A form carries its file name as UTF-8 text in a quoted header, which has no way to write a
  // lone surrogate and escapes line breaks.
  it.each(names.filter(([, name]) => !/[\r\n"]|[\ud800-\udfff]/u.test(name)))(
    "refuses a file name with %s",
    async (_, name) => {
      const before = await fingerprint();
      const response = await call("POST", "/api/drive/files", multipart([filePart(name)]));
      expect([response.status, await response.json()]).toEqual([
        400,
        { error: expect.any(String) },
      ]);
      expect(await fingerprint()).toEqual(before);
    },
  );
});

describe("good input", () => {
  it.each([
    ["application/json", "Bearer"],
    ["Application/JSON; charset=UTF-8", "bearer"],
    ["APPLICATION/JSON", "BEARER"],
  ])("creates a folder with Content-Type %j and the scheme %j", async (type, scheme) => {
    const name = `Cartella ${type.replace("/", " ")} ${scheme}`;
    const response = await call("POST", "/api/drive/files", {
      headers: { "Content-Type": type, Authorization: `${scheme}  ${token}` },
      body: JSON.stringify({ name, parentId: null }),
    });
    expect(response.status).toBe(201);
    expect(await response.json()).toMatchObject({ name, type: "folder" });
  });

  it.each([
    ["names that are unusual but whole", "…a.b.c", "…a.b.c"],
    ["emoji (surrogate pairs)", "foto 📷.jpg", "foto 📷.jpg"],
    ["three dots", "...", "..."],
    ["an emoji family, joined", "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}", null],
    ["a rainbow flag, joined", "\u{1f3f3}\ufe0f\u200d\u{1f308}", null],
    ["an emoji with a skin tone, joined", "\u{1f469}\u{1f3fd}\u200d\u{1f4bb}.png", null],
    ["a subdivision flag", "\u{1f3f4}\u{e0067}\u{e0062}\u{e0065}\u{e006e}\u{e0067}\u{e007f}", null],
    ["Persian with a non-joiner", "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645.txt", null],
    ["Sinhala with a joiner after the virama", "\u0dc1\u0dca\u200d\u0dbb\u0dd3", null],
    ["Hindi with a non-joiner after the virama", "\u0915\u094d\u200c\u0937", null],
    [
      "Khmer words apart by a zero-width space",
      "\u1797\u17b6\u179f\u17b6\u200b\u1781\u17d2\u1798\u17c2\u179a",
      null,
    ],
    ["right-to-left and left-to-right marks", "\u05e9\u05dc\u05d5\u05dd\u200f (1)\u200e", null],
  ])("keeps %s", async (_, name, stored) => {
    const response = await call("POST", "/api/drive/files", json({ name, parentId: null }));
    expect([response.status, ((await response.json()) as DriveItem).name]).toEqual([
      201,
      stored ?? name,
    ]);
  });

  it("uploads a form whose type and boundary parameter are in capitals, into a folder", async () => {
    const init = multipart(
      [filePart("nota.txt", "ciao"), fieldPart("parentId", uid.Documenti!)],
      "QQ",
    );
    init.headers!["Content-Type"] = "Multipart/Form-Data; BOUNDARY=QQ";
    const response = await call("POST", "/api/drive/files", init);
    expect(response.status).toBe(201);
    const listing = (await (
      await call("GET", `/api/drive/files?parentId=${uid.Documenti}`)
    ).json()) as ListingResponse;
    expect(listing.files!.find((file) => file.name === "nota.txt")).toMatchObject({
      size: 4,
      mimeType: "text/plain",
    });
  });

  it("uploads a form the fetch standard writes, of undeclared length", async () => {
    const form = new FormData();
    form.append(
      "file",
      new Blob(["\u0000\u0001binario"], { type: "application/octet-stream" }),
      'dati "grezzi".bin',
    );
    const response = await call("POST", "/api/drive/files", { body: form });
    expect(response.status).toBe(201);
    expect(await response.json()).toMatchObject({ name: 'dati "grezzi".bin', size: 9 });
  });

  // A form writes a quote as %22: that is read as a quote, and everything else as sent.
  it.each([
    ["backslashes", "C:\\x\\y.txt", "C:\\x\\y.txt"],
    ["a backslash at the end", "cartella\\", "cartella\\"],
    ["percent signs", "sconto 100%25 %zz.pdf", "sconto 100%25 %zz.pdf"],
    ["what a form writes for a quote", "dati %22grezzi%22.bin", 'dati "grezzi".bin'],
    ["what a form writes for a line break", "a%0Ab.txt", "a%0Ab.txt"],
  ])("keeps a file name with %s as sent", async (_, sent, name) => {
    const response = await call("POST", "/api/drive/files", multipart([filePart(sent)]));
    expect([response.status, ((await response.json()) as DriveItem).name]).toEqual([201, name]);
  });
});

describe("names written in decomposed form", () => {
  const composed = "Caffè città";
  const decomposed = composed.normalize("NFD");
  const search = async (text: string) =>
    (
      (await (
        await call("GET", `/api/drive/files?search=${encodeURIComponent(text)}`)
      ).json()) as ListingResponse
    ).files!.filter((item) => item.name === composed).length;

  it("are stored composed, by folder creation and by upload, and found by either form", async () => {
    expect(decomposed).not.toBe(composed);
    const made = [
      await call("POST", "/api/drive/files", json({ name: composed, parentId: null })),
      await call("POST", "/api/drive/files", json({ name: decomposed, parentId: null })),
      await call("POST", "/api/drive/files", multipart([filePart(decomposed)])),
    ];
    const names = await Promise.all(
      made.map(async (response) => ((await response.json()) as DriveItem).name),
    );
    expect(names).toEqual([composed, composed, composed]);
    // The service takes two items of one name, in one folder too: the twins are two of them.
    const root = (await (await call("GET", "/api/drive/files")).json()) as ListingResponse;
    expect(root.files!.filter((item) => item.name === composed)).toHaveLength(3);
    expect([
      await search("caffè"),
      await search("CAFFE\u0300"),
      await search("è citta\u0300"),
    ]).toEqual([3, 3, 3]);
  });

  it("are measured composed: 255 letters with accents are a name of 255", async () => {
    const long = "è".repeat(255);
    const response = await call("POST", "/api/drive/files", json({ name: long.normalize("NFD") }));
    expect([response.status, ((await response.json()) as DriveItem).name]).toEqual([201, long]);
  });
});

describe("downloads", () => {
  let path: string;
  beforeAll(async () => {
    const reply = await call("GET", `/api/drive/files/${uid["Lista della spesa.md"]}`);
    path = new URL(((await reply.json()) as ItemResponse).downloadUrl!).pathname;
  });
  const content = "- pane\n- latte\n- pomodori\n";
  const size = content.length;

  it.each([
    [undefined, 200, content, undefined],
    ["bytes=0-5", 206, content.slice(0, 6), `bytes 0-5/${size}`],
    ["bytes=2-", 206, content.slice(2), `bytes 2-${size - 1}/${size}`],
    ["bytes=-9", 206, content.slice(-9), `bytes ${size - 9}-${size - 1}/${size}`],
    ["bytes=-1000", 206, content, `bytes 0-${size - 1}/${size}`],
    ["bytes=20-1000", 206, content.slice(20), `bytes 20-${size - 1}/${size}`],
    ["BYTES=0-0", 206, "-", `bytes 0-0/${size}`],
    ["bytes=5-2", 200, content, undefined],
    ["bytes=0-1,4-5", 200, content, undefined],
    ["items=0-5", 200, content, undefined],
    ["bytes=x-y", 200, content, undefined],
  ])("answers the range %j with %i", async (range, status, body, contentRange) => {
    const response = await call("GET", path, { headers: range ? { Range: range } : {} }, "");
    expect(response.status).toBe(status);
    expect(await response.text()).toBe(body);
    expect(response.headers.get("Content-Length")).toBe(String(Buffer.byteLength(body)));
    expect(response.headers.get("Content-Range")).toBe(contentRange ?? null);
    expect(response.headers.get("Content-Type")).toBe("text/markdown");
    expect(response.headers.get("Accept-Ranges")).toBe("bytes");
  });

  it.each(["bytes=26-", "bytes=1000-2000", "bytes=-0"])(
    "refuses the range %j with 416",
    async (range) => {
      const response = await call("GET", path, { headers: { Range: range } }, "");
      expect(response.status).toBe(416);
      expect(response.headers.get("Content-Range")).toBe(`bytes */${size}`);
      expect(await response.json()).toEqual({ error: expect.any(String) });
    },
  );

  it("answers HEAD with the headers alone", async () => {
    const response = await call("HEAD", path, {}, "");
    expect([
      response.status,
      response.headers.get("Content-Length"),
      await response.text(),
    ]).toEqual([200, String(size), ""]);
  });
});

describe("sign-in", () => {
  it("checks a password hash whether or not the e-mail has an account", async () => {
    const verify = vi.mocked(passwords.verifyPassword);
    verify.mockClear();
    await call(
      "POST",
      "/api/auth/login",
      json({ email: "nessuno@test.invalid", password: "x" }),
      "",
    );
    await call("POST", "/api/auth/login", json({ email: DEMO.email, password: "x" }), "");
    expect(verify).toHaveBeenCalledTimes(2);
    const [[, decoy], [, real]] = verify.mock.calls as [string, string][];
    // The decoy has the same cost parameters as a real hash.
    expect(decoy!.split("$").slice(0, 4)).toEqual(real!.split("$").slice(0, 4));
    expect(decoy).not.toBe(real);
  });
});
