// The HTTP side of the local drive service: sign-in, the drive API, download tickets, the
// update check and the cross-origin rules for the page's origins. Bad input is answered with a
// 4xx and a JSON body naming the fault, before anything changes.
import type { FileHandle } from "node:fs/promises";
import { isIP } from "node:net";
import { Hono, type Context, type MiddlewareHandler } from "hono";
import { HTTPException } from "hono/http-exception";
import type {
  ItemResponse,
  ListingResponse,
  LoginResponse,
  NewFolderRequest,
  UpdateInfo,
} from "../src/api/types";
import {
  bodyPieces,
  declaredLength,
  discardRest,
  mediaType,
  readJsonObject,
  type MediaType,
  type NodeBindings,
} from "./body";
import { listingBody } from "./listing";
import { checkBoundary, FormError, readMultipart, type PartSink } from "./multipart";
import { checkName } from "./names";
import { decoyHash, verifyPassword } from "./passwords";
import { Refusal } from "./refusal";
import type { Account, DriveStore, ItemRecord, Selection } from "./store";
import { SignInThrottle, type ThrottleOptions } from "./throttle";
import { TicketTable } from "./tickets";

export interface AppOptions {
  /** Origins whose pages may call the service from a browser. */
  allowedOrigins: readonly string[];
  /** The service's own origin, for the download links it hands out. */
  origin: () => string;
  /** The version offered to clients that run another one; none offers no update. */
  offeredVersion?: string;
  ticketLifetimeMs: number;
  /** Download links kept at most; the oldest goes first. */
  maxTickets?: number;
  signInThrottle?: ThrottleOptions;
  /**
   * The service is reached through a reverse proxy that puts each client's address last in
   * X-Forwarded-For: sign-ins are counted by that address.
   */
  behindProxy?: boolean;
  /**
   * A request whose body sends nothing for this long is refused with 408 and its connection
   * closed; an upload's room in the quota is freed with it.
   */
  bodyIdleMs?: number;
  /** Requests whose body is still arriving, at most; a further one is refused with 503. */
  maxUnfinishedRequests?: number;
  /** Uploads are read no faster than this, as over a slow link (tests and benchmarks). */
  uploadBytesPerSecond?: number;
}

type Env = { Bindings: NodeBindings; Variables: { account: Account } };

/** JSON bodies are small records: anything longer is refused before it is parsed. */
export const MAX_JSON_BYTES = 64 * 1024;
const MEDIA_TYPE = /^[a-z0-9][a-z0-9!#$&^_.+-]*\/[a-z0-9][a-z0-9!#$&^_.+-]*$/;
/** A folder uid in a form is 16 characters; its part is never longer than this. */
const MAX_PARENT_PART_BYTES = 64;
const DOWNLOAD_PIECE_BYTES = 256 * 1024;
const BODY_IDLE_MS = 30_000;
const MAX_UNFINISHED_REQUESTS = 100;

function fail(status: Refusal["status"], message: string): never {
  throw new Refusal(status, message);
}

/** Content-Disposition for a download, with an ASCII fallback and the UTF-8 name (RFC 6266). */
function attachment(name: string): string {
  const fallback = name.replace(/[^\x20-\x7e]|["\\]/g, "_");
  return `attachment; filename="${fallback}"; filename*=UTF-8''${encodeURIComponent(name)}`;
}

/** The one byte range a request asks for (RFC 9110); undefined for the whole file. */
export function byteRange(
  header: string | undefined,
  size: number,
): { start: number; end: number } | "unsatisfiable" | undefined {
  // Anything but one well-formed range is ignored, as the RFC allows: the whole file is sent.
  const match = header === undefined ? null : /^bytes=(\d*)-(\d*)$/i.exec(header.trim());
  if (!match || (match[1] === "" && match[2] === "")) return undefined;
  const [, first, last] = match;
  if (first === "") {
    const suffix = Number(last);
    if (suffix === 0 || size === 0) return "unsatisfiable";
    return { start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(first);
  if (last !== "" && Number(last) < start) return undefined;
  if (start >= size) return "unsatisfiable";
  return { start, end: last === "" ? size - 1 : Math.min(Number(last), size - 1) };
}

/** Streams bytes start..end of an open file, a piece at a time, and closes it at the end. */
function fileStream(handle: FileHandle, start: number, end: number): ReadableStream<Uint8Array> {
  let position = start;
  const close = () => handle.close().catch(() => undefined);
  return new ReadableStream<Uint8Array>({
    async pull(controller) {
      try {
        const left = end + 1 - position;
        if (left <= 0) {
          await close();
          controller.close();
          return;
        }
        const piece = Buffer.allocUnsafe(Math.min(DOWNLOAD_PIECE_BYTES, left));
        const { bytesRead } = await handle.read(piece, 0, piece.length, position);
        if (bytesRead === 0) throw new Error("a stored file is shorter than its record");
        position += bytesRead;
        controller.enqueue(piece.subarray(0, bytesRead));
      } catch (error) {
        await close();
        controller.error(error);
      }
    },
    cancel: close,
  });
}

/** Refuses a sign-in that must wait this many milliseconds; 0 lets it go on. */
function tooManySignIns(waitMs: number): void {
  if (waitMs <= 0) return;
  throw new Refusal(429, "too many failed sign-ins; wait before trying again", {
    "Retry-After": String(Math.ceil(waitMs / 1000)),
  });
}

/** 127.0.0.0/8 and ::1, IPv4 ones also as IPv6 writes them. */
function isLoopback(address: string): boolean {
  return /^(::ffff:)?127\./i.test(address) || address === "::1";
}

/**
 * The address whose failed sign-ins are counted together; undefined for a client on this
 * machine, which has no address count (throttle.ts). Behind a reverse proxy every request comes
 * from the proxy: the client's address is then the last one in X-Forwarded-For, the one the
 * proxy adds itself (any before it are the client's own say).
 */
function clientAddress(c: Context<Env>, behindProxy: boolean): string | undefined {
  let address = c.env?.incoming?.socket?.remoteAddress;
  if (behindProxy) {
    const forwarded = c.req.header("X-Forwarded-For")?.split(",").at(-1)?.trim();
    if (forwarded && isIP(forwarded)) address = forwarded;
  }
  return address === undefined || isLoopback(address) ? undefined : address;
}

/**
 * Cross-origin rules: a request from an allowed origin gets that origin echoed back; a request
 * from any other origin is refused before it reaches a handler, so no foreign page can make
 * the service act. Requests without an Origin (navigations, other clients) pass unchanged.
 */
function crossOrigin(allowed: ReadonlySet<string>): MiddlewareHandler {
  return async (c, next) => {
    const origin = c.req.header("Origin");
    if (origin !== undefined && !allowed.has(origin)) {
      return c.json({ error: "origin not allowed" }, 403, { Vary: "Origin" });
    }
    if (origin !== undefined && c.req.method === "OPTIONS") {
      return c.body(null, 204, {
        "Access-Control-Allow-Origin": origin,
        "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE",
        "Access-Control-Allow-Headers": "Authorization, Content-Type",
        "Access-Control-Max-Age": "600",
        Vary: "Origin",
      });
    }
    await next();
    c.header("Vary", "Origin");
    if (origin !== undefined) c.header("Access-Control-Allow-Origin", origin);
  };
}

/**
 * Bounds the requests whose body is still arriving. Each holds a connection for as long as its
 * client takes to send the body, up to the idle limit between pieces; past the bound a new one
 * is refused at once, its body unread and its connection closed. Requests without a body are
 * never held up by the client, and are not counted: stalled bodies do not stop them.
 */
function unfinishedRequests(limit: number): MiddlewareHandler<Env> {
  let unfinished = 0;
  return async (c, next) => {
    const incoming = c.env?.incoming;
    const headers = incoming?.headers;
    const hasBody =
      headers?.["transfer-encoding"] !== undefined || Number(headers?.["content-length"] ?? 0) > 0;
    if (incoming && hasBody && !incoming.complete) {
      if (unfinished >= limit) {
        throw new Refusal(503, "too many requests under way; try again shortly", {
          "Retry-After": "1",
          Connection: "close",
        });
      }
      unfinished += 1;
      // The body has all arrived, or the connection is gone: a request already answered is not
      // told when its connection closes, only the socket is.
      const socket = incoming.socket;
      const done = () => {
        unfinished -= 1;
        incoming.off("end", done);
        socket.off("close", done);
      };
      incoming.once("end", done);
      socket.once("close", done);
    }
    await next();
  };
}

export function createApp(store: DriveStore, options: AppOptions): Hono<Env> {
  const app = new Hono<Env>();
  const tickets = new TicketTable(options.ticketLifetimeMs, options.maxTickets);
  const throttle = new SignInThrottle(options.signInThrottle);
  const idleMs = options.bodyIdleMs ?? BODY_IDLE_MS;
  // Made now, so that the first sign-in with an unknown e-mail takes no longer than others.
  void decoyHash();

  app.onError((error, c) => {
    discardRest(c);
    if (error instanceof Refusal) {
      return c.json({ error: error.message }, error.status, error.headers);
    }
    if (error instanceof HTTPException) return c.json({ error: error.message }, error.status);
    console.error(error);
    return c.json({ error: "internal error" }, 500);
  });
  app.notFound((c) => c.json({ error: "no such address" }, 404));
  app.use("*", crossOrigin(new Set(options.allowedOrigins)));
  app.use("*", unfinishedRequests(options.maxUnfinishedRequests ?? MAX_UNFINISHED_REQUESTS));

  app.post("/api/auth/login", async (c) => {
    const address = clientAddress(c, options.behindProxy ?? false);
    // An address that must wait is refused before its body is read.
    tooManySignIns(throttle.addressWait(address));
    const { email, password } = await readJsonObject(c, MAX_JSON_BYTES, idleMs);
    if (typeof email !== "string" || typeof password !== "string") {
      fail(400, "email and password must be strings");
    }
    // Checked and counted together, before the password is: guesses sent at once are counted
    // as they arrive, and those beyond the allowance are refused unchecked.
    tooManySignIns(throttle.begin(address, email));
    const account = store.findAccount(email);
    let matches = false;
    try {
      // The password is checked against a decoy when there is no such account: the reply takes
      // as long either way, so it does not tell which e-mails have accounts.
      matches = await verifyPassword(password, account?.passwordHash ?? (await decoyHash()));
    } finally {
      // A check that could not be made counts as a failure.
      throttle.end(address, email, account !== undefined && matches);
    }
    if (!account || !matches) fail(401, "wrong e-mail or password");
    const reply: LoginResponse = { token: await store.createSession(account.id) };
    return c.json(reply);
  });

  app.get("/api/updates", (c) => {
    const current = c.req.query("current_version");
    if (!c.req.query("target") || !current) fail(400, "target and current_version are required");
    const offered = options.offeredVersion;
    if (!offered || offered === current) return c.body(null, 204);
    const reply: UpdateInfo = { version: offered };
    return c.json(reply);
  });

  // Opened by a browser window, which sends no bearer header: the ticket in the address is the
  // credential. It is random, bound to one file of one account and short-lived.
  app.get("/download/:ticket", async (c) => {
    const ticket = tickets.find(c.req.param("ticket"));
    const item = ticket && store.item(ticket.accountId, ticket.uid);
    if (!item || item.type !== "file") fail(404, "unknown or expired download link");
    const headers: Record<string, string> = {
      "Content-Type": item.mimeType ?? "application/octet-stream",
      "Content-Disposition": attachment(item.name),
      "X-Content-Type-Options": "nosniff",
      "Accept-Ranges": "bytes",
    };
    const range = byteRange(c.req.header("Range"), item.size);
    if (range === "unsatisfiable") {
      throw new Refusal(416, "the range is outside the file", {
        "Content-Range": `bytes */${item.size}`,
      });
    }
    const { start, end } = range ?? { start: 0, end: item.size - 1 };
    headers["Content-Length"] = String(end + 1 - start);
    if (range) headers["Content-Range"] = `bytes ${start}-${end}/${item.size}`;
    const status = range ? 206 : 200;
    if (c.req.method === "HEAD" || start > end) return c.body(null, status, headers);
    const handle = await store.openContent(item);
    return c.body(fileStream(handle, start, end), status, headers);
  });

  const drive = new Hono<Env>();

  drive.use("*", async (c, next) => {
    const match = /^bearer[ \t]+(\S+)[ \t]*$/i.exec(c.req.header("Authorization") ?? "");
    const account = match ? store.accountForToken(match[1]!) : undefined;
    if (!account) throw new Refusal(401, "sign-in required", { "WWW-Authenticate": "Bearer" });
    c.set("account", account);
    await next();
  });

  /** The folder named by a request, null for the root; an unknown one is refused. */
  const folderOf = (account: Account, id: unknown): ItemRecord | null => {
    if (id === null || id === undefined) return null;
    if (typeof id !== "string") fail(400, "parentId must be a string or null");
    const folder = store.item(account.id, id);
    if (folder?.type !== "folder") fail(404, "no such folder");
    return folder;
  };

  const itemOf = (c: Context<Env>): ItemRecord =>
    store.item(c.get("account").id, c.req.param("uid")) ?? fail(404, "no such item");

  drive.get("/files", (c) => {
    const account = c.get("account");
    const query = c.req.query();
    const selectors = ["parentId", "search", "deleted"].filter((key) => key in query);
    if (selectors.length > 1) fail(400, "at most one of parentId, search and deleted");

    let items: Selection;
    let breadcrumb: ListingResponse["breadcrumb"] = [];
    if (query.deleted !== undefined) {
      if (query.deleted !== "true") fail(400, "deleted must be true");
      items = store.trash(account.id);
    } else if (query.search !== undefined) {
      items = store.search(account.id, query.search);
    } else if (query.parentId !== undefined) {
      const folder = folderOf(account, query.parentId)!;
      items = store.folderEntries(account.id, folder.uid);
      breadcrumb = store.breadcrumb(folder);
    } else {
      items = store.folderEntries(account.id, null);
    }
    const body = listingBody(store, items, { breadcrumb, storage: store.usage(account) });
    return c.body(body, 200, { "Content-Type": "application/json" });
  });

  const createFolder = async (c: Context<Env>) => {
    const account = c.get("account");
    const body = (await readJsonObject(c, MAX_JSON_BYTES, idleMs)) as Partial<
      Record<keyof NewFolderRequest, unknown>
    >;
    const name = checkName(body.name);
    const parentId = folderOf(account, body.parentId)?.uid ?? null;
    const folder = await store.createFolder(account.id, name, parentId);
    return c.json(store.toWire([folder])[0], 201);
  };

  // The form's "file" part streams to a file of its own; "parentId" follows it (the page sends
  // it last), so the folder is checked only when the file lands.
  const uploadFile = async (c: Context<Env>, type: MediaType) => {
    const account = c.get("account");
    let boundary: string;
    try {
      boundary = checkBoundary(type.parameters.get("boundary"));
    } catch (error) {
      throw new Refusal(400, (error as Error).message);
    }
    const declared = declaredLength(c);
    const upload = await store.startUpload(account);
    let file: { name: string; mimeType: string } | undefined;
    let parentPart: Buffer[] | undefined;
    try {
      const pieces = bodyPieces(c, idleMs, options.uploadBytesPerSecond);
      await readMultipart(pieces, boundary, ({ headers, offset }): PartSink => {
        if (headers.name === "file") {
          if (file) fail(400, 'the form has more than one "file" part');
          if (headers.filename === undefined) fail(400, 'the "file" part has no file name');
          const mimeType = headers.contentType ?? "application/octet-stream";
          if (!MEDIA_TYPE.test(mimeType)) fail(400, 'the "file" part has a malformed type');
          file = { name: checkName(headers.filename), mimeType };
          // The quota is checked on the declared length before the content is read: all of
          // the body that is left, less what may still follow the file.
          if (declared !== undefined) {
            upload.expect(declared - offset - (2 * boundary.length + 512));
          }
          return upload;
        }
        if (headers.name === "parentId") {
          if (parentPart) fail(400, 'the form has more than one "parentId" part');
          const pieces: Buffer[] = [];
          parentPart = pieces;
          let length = 0;
          return {
            write(piece) {
              length += piece.byteLength;
              if (length > MAX_PARENT_PART_BYTES) fail(400, "parentId is too long");
              pieces.push(Buffer.from(piece));
            },
          };
        }
        fail(400, `the form has an unexpected part "${headers.name.slice(0, 40)}"`);
      });
      if (!file) fail(400, 'the form has no "file" part');
      const parentId = parentPart ? Buffer.concat(parentPart).toString("utf8") : null;
      // The folder is checked where the file lands, under the account's lock.
      const item = await store.commitUpload(upload, file.name, file.mimeType, parentId);
      return c.json(store.toWire([item])[0], 201);
    } catch (error) {
      await upload.discard();
      if (error instanceof FormError) throw new Refusal(400, error.message);
      throw error;
    }
  };

  // One address for two requests: a JSON body makes a folder, a multipart form uploads a file.
  drive.post("/files", async (c) => {
    const type = mediaType(c.req.header("Content-Type"));
    if (type.type === "application/json") return createFolder(c);
    if (type.type === "multipart/form-data") return uploadFile(c, type);
    fail(415, "send JSON for a folder or multipart/form-data for a file");
  });

  drive.get("/files/:uid", (c) => {
    const item = itemOf(c);
    if (item.type !== "file") return c.json({} satisfies ItemResponse);
    const ticket = tickets.issue(item.uid, c.get("account").id);
    const reply: ItemResponse = { downloadUrl: `${options.origin()}/download/${ticket}` };
    return c.json(reply);
  });

  drive.put("/files/:uid", async (c) => {
    const item = itemOf(c);
    const body = await readJsonObject(c, MAX_JSON_BYTES, idleMs);
    const keys = Object.keys(body);
    const key = keys[0];
    if (keys.length !== 1 || (key !== "isFavorite" && key !== "isDeleted")) {
      fail(400, 'send exactly one of "isFavorite" and "isDeleted"');
    }
    if (typeof body[key] !== "boolean") fail(400, `${key} must be a boolean`);
    const updated = await store.update(item.ownerId, item.uid, { [key]: body[key] });
    return c.json(store.toWire([updated])[0]);
  });

  drive.delete("/files/:uid", async (c) => {
    const item = itemOf(c);
    await store.remove(item.ownerId, item.uid);
    return c.body(null, 204);
  });

  app.route("/api/drive", drive);
  return app;
}
