// Serves the built page (dist/) the way the host serves it from memory: every file is loaded
// once into an asset table keyed by path, requests resolve through the same fallbacks, and each
// document gets a fresh style nonce and the completed Content-Security-Policy header.
import { createHash, randomBytes } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { join, relative, sep } from "node:path";
import type { Settings } from "../../settings";

export const STYLE_NONCE_PLACEHOLDER = "__ORVELLA_STYLE_NONCE__";

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** The policy of the application configuration, before the server completes it per document. */
export function configuredPolicy(settings: Settings): string {
  return [
    "default-src 'self'",
    `connect-src 'self' ${settings.serviceOrigin} ${settings.storageOriginPattern}`,
    "img-src 'self' https: data:",
    "style-src 'self' 'unsafe-inline'",
  ].join("; ");
}

/** 8 random bytes read as one unsigned 64-bit number, in decimal. */
function newNonce(): string {
  return randomBytes(8).readBigUInt64LE().toString();
}

/**
 * Completes the policy for one document: script-src gains 'self' and the script hashes,
 * style-src gains one nonce per style placeholder, which the document gets in its place.
 */
export function completeDocument(
  policy: string,
  document: string,
  scriptHashes: readonly string[],
): { policy: string; document: string } {
  const directives = new Map<string, string[]>();
  for (const piece of policy.split(";")) {
    const [name, ...sources] = piece.trim().split(/ +/);
    if (name) directives.set(name, sources);
  }
  const addSources = (name: string, sources: string[]) => {
    if (sources.length === 0) return;
    const list = directives.get(name) ?? [];
    if (!list.includes("'self'")) list.push("'self'");
    directives.set(name, [...list, ...sources]);
  };
  const nonces: string[] = [];
  const completed = document.replaceAll(STYLE_NONCE_PLACEHOLDER, () => {
    nonces.push(newNonce());
    return nonces.at(-1)!;
  });
  addSources("script-src", [...scriptHashes]);
  addSources(
    "style-src",
    nonces.map((nonce) => `'nonce-${nonce}'`),
  );
  const text = [...directives].map(([name, sources]) => [name, ...sources].join(" ")).join("; ");
  return { policy: text, document: completed };
}

async function loadAssets(folder: string): Promise<Map<string, Buffer>> {
  const assets = new Map<string, Buffer>();
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    assets.set(`/${relative(folder, path).split(sep).join("/")}`, await readFile(path));
  }
  if (!assets.has("/index.html")) throw new Error(`${folder} holds no index.html: build the page`);
  return assets;
}

/** Percent-decodes a path; bytes that are not valid UTF-8 become U+FFFD. */
function percentDecode(path: string): string {
  const pieces = path.match(/%[0-9A-Fa-f]{2}|[^%]+|%/g) ?? [];
  const bytes = pieces.map((piece) =>
    /^%[0-9A-Fa-f]{2}$/.test(piece) ? Buffer.of(parseInt(piece.slice(1), 16)) : Buffer.from(piece),
  );
  return Buffer.concat(bytes).toString("utf8");
}

/** The asset key a request path resolves to: the path, then .html, /index.html, the document. */
function resolveKey(assets: Map<string, Buffer>, url: string): string {
  let path = url.replace(/[?#].*$/s, "");
  if (path.endsWith("/")) path = path.slice(0, -1);
  path = percentDecode(path);
  path = path === "" ? "index.html" : path.replace(/^\//, "");
  const candidates = [path, `${path}.html`, `${path}/index.html`, "index.html"];
  return candidates.map((name) => `/${name}`).find((key) => assets.has(key))!;
}

export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

export async function startPageServer(distFolder: string, settings: Settings): Promise<PageServer> {
  const assets = await loadAssets(distFolder);
  const policy = configuredPolicy(settings);
  const scriptHashes = [...assets]
    .filter(([key]) => key.endsWith(".js"))
    .map(([, bytes]) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`);

  let origin = "";
  const server: Server = createServer((request, response) => {
    const key = resolveKey(assets, request.url ?? "/");
    const extension = /\.[^./]*$/.exec(key)?.[0] ?? "";
    const headers: Record<string, string> = {
      "Content-Type": CONTENT_TYPES[extension] ?? "application/octet-stream",
      "Access-Control-Allow-Origin": origin,
    };
    let body = assets.get(key)!;
    if (extension === ".html") {
      const completed = completeDocument(policy, body.toString("utf8"), scriptHashes);
      headers["Content-Security-Policy"] = completed.policy;
      body = Buffer.from(completed.document);
    }
    response.writeHead(200, headers).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
