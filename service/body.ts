// Request bodies read as they arrive: in pieces, with their limits enforced while reading, and
// the rest of a refused body discarded so that the client still reads the refusal.
import type { IncomingMessage } from "node:http";
import type { Context } from "hono";
import { Refusal } from "./refusal";

/** What the Node adapter hands the app; absent when the app is called in process. */
export type NodeBindings = { incoming?: IncomingMessage };

export interface MediaType {
  /** Lower-cased type and subtype, without parameters. */
  type: string;
  /** Parameters by lower-cased name, values unquoted. */
  parameters: Map<string, string>;
}

/** Parses a Content-Type; media types and parameter names are matched without case. */
export function mediaType(header: string | undefined): MediaType {
  const [type = "", ...rest] = (header ?? "").split(";");
  const parameters = new Map<string, string>();
  for (const parameter of rest) {
    const equals = parameter.indexOf("=");
    if (equals <= 0) continue;
    let value = parameter.slice(equals + 1).trim();
    if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) {
      value = value.slice(1, -1).replace(/\\(.)/g, "$1");
    }
    parameters.set(parameter.slice(0, equals).trim().toLowerCase(), value);
  }
  return { type: type.trim().toLowerCase(), parameters };
}

/** The declared Content-Length, undefined when the body is sent in chunks. */
export function declaredLength(c: Context): number | undefined {
  const header = c.req.header("Content-Length");
  if (header === undefined) return undefined;
  if (!/^\d{1,16}$/.test(header.trim())) throw new Refusal(400, "Content-Length is not a number");
  return Number(header.trim());
}

function incomingOf(c: Context): IncomingMessage | undefined {
  return (c.env as NodeBindings | undefined)?.incoming;
}

/** How far the app has read the body of each request. */
const reading = new WeakMap<Request, "reading" | "done">();

/** A reply to a client that stopped sending; its connection is closed once it is answered. */
class Stalled extends Refusal {
  constructor(idleMs: number) {
    super(408, `nothing of the body arrived for ${idleMs / 1000} s`, { Connection: "close" });
  }
}

/** The next piece, or a Stalled refusal once idleMs pass without one. */
async function within<T>(next: Promise<T>, idleMs: number | undefined): Promise<T> {
  // A read still waiting when the request is given up ends with the connection, unheeded.
  next.catch(() => undefined);
  if (idleMs === undefined) return next;
  let timer: NodeJS.Timeout | undefined;
  const idle = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Stalled(idleMs)), idleMs);
  });
  try {
    return await Promise.race([next, idle]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The body in pieces. On the Node server the socket's own stream is read directly: it pauses
 * the client as soon as the reader falls behind, so memory does not grow with the body. With
 * idleMs, a client that sends nothing for that long is refused with 408 and its connection
 * closed; the rest of its body is not waited for. With bytesPerSecond, the body is read no
 * faster than that, as over a slow link: the client's sending slows with it.
 */
export async function* bodyPieces(
  c: Context,
  idleMs?: number,
  bytesPerSecond?: number,
): AsyncGenerator<Uint8Array> {
  const request = c.req.raw;
  const started = Date.now();
  let taken = 0;
  const keepPace = async (bytes: number) => {
    if (bytesPerSecond === undefined) return;
    taken += bytes;
    const wait = started + (taken / bytesPerSecond) * 1000 - Date.now();
    if (wait > 0) await new Promise((resolve) => setTimeout(resolve, wait));
  };
  reading.set(request, "reading");
  const incoming = incomingOf(c);
  let waiting = false;
  const next = async <T>(read: () => Promise<T>): Promise<T> => {
    waiting = true;
    try {
      const result = await within(read(), idleMs);
      waiting = false;
      return result;
    } catch (error) {
      if (error instanceof Stalled) reading.set(request, "done");
      throw error;
    }
  };
  if (incoming) {
    const pieces = incoming.iterator({ destroyOnReturn: false });
    try {
      for (;;) {
        let result: IteratorResult<Buffer>;
        try {
          result = await next(() => pieces.next());
        } catch (error) {
          if (error instanceof Stalled) throw error;
          // Only the stream's own errors land here: the client went away mid-body.
          throw new Refusal(400, "the request body was cut short");
        }
        if (result.done) break;
        await keepPace(result.value.byteLength);
        yield result.value;
      }
    } finally {
      // Leaving the loop early must not destroy the stream: that would close the connection
      // before the refusal is written. A read still waiting is left as it is.
      if (!waiting) await pieces.return?.();
    }
  } else if (request.body) {
    const reader = request.body.getReader();
    try {
      for (;;) {
        const { done, value } = await next(() => reader.read());
        if (done) break;
        yield value;
      }
    } finally {
      reader.releaseLock();
    }
  }
  reading.set(request, "done");
}

/** Past this, the rest of a refused body of unknown length is not read: the connection closes. */
const MAX_DISCARD_UNDECLARED = 64 * 1024 * 1024;

/**
 * After a refusal, lets the rest of a half-read body run out unread, so that the client can
 * finish sending and read the answer. Bodies nobody started to read are left to the server,
 * which discards them itself.
 */
export function discardRest(c: Context): void {
  const request = c.req.raw;
  if (reading.get(request) !== "reading") return;
  reading.set(request, "done");
  const incoming = incomingOf(c);
  if (!incoming) {
    void request.body?.cancel().catch(() => undefined);
    return;
  }
  const declared = Number(incoming.headers["content-length"] ?? NaN);
  const limit = Number.isFinite(declared) ? declared : MAX_DISCARD_UNDECLARED;
  void (async () => {
    let discarded = 0;
    try {
      for await (const piece of incoming.iterator({ destroyOnReturn: false })) {
        discarded += (piece as Buffer).length;
        if (discarded > limit) break;
      }
    } catch {
      // The client went away: nothing is left to discard.
    }
    if (discarded > limit) incoming.socket.destroy();
  })();
}

/**
 * Reads a whole body of at most limit bytes; a longer one is refused with 413 at once, and one
 * that sends nothing for idleMs with 408.
 */
export async function readLimited(c: Context, limit: number, idleMs?: number): Promise<Buffer> {
  const declared = declaredLength(c);
  if (declared !== undefined && declared > limit) {
    throw new Refusal(413, `the body is larger than ${limit} bytes`);
  }
  const pieces: Uint8Array[] = [];
  let total = 0;
  for await (const piece of bodyPieces(c, idleMs)) {
    total += piece.byteLength;
    if (total > limit) throw new Refusal(413, `the body is larger than ${limit} bytes`);
    pieces.push(piece);
  }
  return Buffer.concat(pieces);
}

const utf8 = new TextDecoder("utf-8", { fatal: true });

/** A JSON object body of at most limit bytes, refused with 408 once it sends nothing for idleMs. */
export async function readJsonObject(
  c: Context,
  limit: number,
  idleMs?: number,
): Promise<Record<string, unknown>> {
  const raw = await readLimited(c, limit, idleMs);
  let body: unknown;
  try {
    body = JSON.parse(utf8.decode(raw));
  } catch {
    throw new Refusal(400, "the body is not JSON");
  }
  if (typeof body !== "object" || body === null || Array.isArray(body)) {
    throw new Refusal(400, "the body is not a JSON object");
  }
  return body as Record<string, unknown>;
}
