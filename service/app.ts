// The HTTP side of the local drive service: sign-in, the drive API, download tickets, the
// update check and the cross-origin rules for the page's origins.
import { randomBytes } from "node:crypto";
import { Hono, type Context, type MiddlewareHandler } from "hono";
import { HTTPException } from "hono/http-exception";
import type { ContentfulStatusCode } from "hono/utils/http-status";
import type {
  ItemResponse,
  ListingResponse,
  LoginResponse,
  NewFolderRequest,
  UpdateInfo,
} from "../src/api/types";
import { verifyPassword } from "./passwords";
import type { Account, DriveStore, ItemRecord } from "./store";

export interface AppOptions {
  /** Origins whose pages may call the service from a browser. */
  allowedOrigins: readonly string[];
  /** The service's own origin, for the download links it hands out. */
  origin: () => string;
  /** The version offered to clients that run another one; none offers no update. */
  offeredVersion?: string;
  ticketLifetimeMs: number;
}

type Env = { Variables: { account: Account } };

const MAX_NAME_LENGTH = 255;
const CONTROL_CHARACTERS = /[\u0000-\u001f\u007f]/;

function fail(status: ContentfulStatusCode, message: string): never {
  throw new HTTPException(status, { message });
}

/** A name is shown, never used as a path; it must still be a single, printable name. */
function checkName(name: unknown): string {
  if (
    typeof name !== "string" ||
    name.trim() === "" ||
    name.length > MAX_NAME_LENGTH ||
    name.includes("/") ||
    CONTROL_CHARACTERS.test(name)
  ) {
    fail(400, "invalid name");
  }
  return name;
}

async function readJsonObject(c: Context): Promise<Record<string, unknown>> {
  const body: unknown = await c.req.json().catch(() => fail(400, "body is not JSON"));
  if (typeof body !== "object" || body === null || Array.isArray(body)) {
    fail(400, "body is not a JSON object");
  }
  return body as Record<string, unknown>;
}

/** Content-Disposition for a download, with an ASCII fallback and the UTF-8 name (RFC 6266). */
function attachment(name: string): string {
  const fallback = name.replace(/[^\x20-\x7e]|["\\]/g, "_");
  return `attachment; filename="${fallback}"; filename*=UTF-8''${encodeURIComponent(name)}`;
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

export function createApp(store: DriveStore, options: AppOptions): Hono {
  const app = new Hono();
  const tickets = new Map<string, { uid: string; accountId: string; expiresAt: number }>();

  app.onError((error, c) => {
    if (error instanceof HTTPException) return c.json({ error: error.message }, error.status);
    console.error(error);
    return c.json({ error: "internal error" }, 500);
  });
  app.use("*", crossOrigin(new Set(options.allowedOrigins)));

  app.post("/api/auth/login", async (c) => {
    const { email, password } = await readJsonObject(c);
    if (typeof email !== "string" || typeof password !== "string") {
      fail(400, "email and password must be strings");
    }
    const account = store.findAccount(email);
    if (!account || !(await verifyPassword(password, account.passwordHash))) {
      fail(401, "wrong e-mail or password");
    }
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
    const ticket = tickets.get(c.req.param("ticket"));
    const item =
      ticket && Date.now() < ticket.expiresAt && store.item(ticket.accountId, ticket.uid);
    if (!item) fail(404, "unknown or expired download link");
    const content = await store.readContent(item);
    return c.body(new Uint8Array(content), 200, {
      "Content-Type": item.mimeType ?? "application/octet-stream",
      "Content-Disposition": attachment(item.name),
      "X-Content-Type-Options": "nosniff",
    });
  });

  const drive = new Hono<Env>();

  drive.use("*", async (c, next) => {
    const match = /^Bearer (\S+)$/.exec(c.req.header("Authorization") ?? "");
    const account = match ? store.accountForToken(match[1]) : undefined;
    if (!account) {
      c.header("WWW-Authenticate", "Bearer");
      fail(401, "sign-in required");
    }
    c.set("account", account);
    await next();
  });

  /** The folder named by a request, null for the root; an unknown one is refused. */
  const folderOf = (account: Account, id: unknown): ItemRecord | null => {
    if (id === null || id === undefined) return null;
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

    let items: ItemRecord[];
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
    const reply: ListingResponse = {
      files: store.toWire(items),
      breadcrumb,
      storage: store.usage(account),
    };
    return c.json(reply);
  });

  // One address for two requests: a JSON body makes a folder, a multipart form uploads a file.
  drive.post("/files", async (c) => {
    const account = c.get("account");
    const type = c.req.header("Content-Type") ?? "";
    if (type.startsWith("application/json")) {
      const body = (await readJsonObject(c)) as Partial<Record<keyof NewFolderRequest, unknown>>;
      const name = checkName(body.name);
      const parentId = folderOf(account, body.parentId)?.uid ?? null;
      const folder = await store.createFolder(account.id, name, parentId);
      return c.json(store.toWire([folder])[0], 201);
    }
    if (type.startsWith("multipart/form-data")) {
      const form = await c.req.parseBody().catch(() => fail(400, "unreadable form"));
      const file = form.file;
      if (!(file instanceof File)) fail(400, 'the form has no "file" part');
      const name = checkName(file.name);
      const parentId = folderOf(account, form.parentId)?.uid ?? null;
      const { used } = store.usage(account);
      if (Number(used) + file.size > account.quotaBytes) fail(413, "storage quota exceeded");
      const content = new Uint8Array(await file.arrayBuffer());
      const mimeType = file.type || "application/octet-stream";
      const item = await store.addFile(account.id, name, mimeType, parentId, content);
      return c.json(store.toWire([item])[0], 201);
    }
    fail(415, "send JSON for a folder or multipart/form-data for a file");
  });

  drive.get("/files/:uid", (c) => {
    const item = itemOf(c);
    if (item.type !== "file") return c.json({} satisfies ItemResponse);
    const ticket = randomBytes(32).toString("base64url");
    const expiresAt = Date.now() + options.ticketLifetimeMs;
    for (const [key, old] of tickets) if (old.expiresAt <= Date.now()) tickets.delete(key);
    tickets.set(ticket, { uid: item.uid, accountId: c.get("account").id, expiresAt });
    const reply: ItemResponse = { downloadUrl: `${options.origin()}/download/${ticket}` };
    return c.json(reply);
  });

  drive.put("/files/:uid", async (c) => {
    const item = itemOf(c);
    const body = await readJsonObject(c);
    const keys = Object.keys(body);
    const key = keys[0];
    if (keys.length !== 1 || (key !== "isFavorite" && key !== "isDeleted")) {
      fail(400, 'send exactly one of "isFavorite" and "isDeleted"');
    }
    if (typeof body[key] !== "boolean") fail(400, `${key} must be a boolean`);
    const updated = await store.update(item, { [key]: body[key] });
    return c.json(store.toWire([updated])[0]);
  });

  drive.delete("/files/:uid", async (c) => {
    await store.remove(itemOf(c));
    return c.body(null, 204);
  });

  app.route("/api/drive", drive);
  return app;
}
