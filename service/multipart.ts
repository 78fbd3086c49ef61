// A streaming reader of multipart/form-data bodies (RFC 7578): each part's content is handed on
// in pieces as it arrives, so a form of any size passes through a fixed amount of memory.

export class FormError extends Error {}

export interface PartHeaders {
  /** The part's field name. */
  name: string;
  /** The file name, for a file part. */
  filename?: string;
  /** The part's media type, lower-cased, without parameters; absent when none is given. */
  contentType?: string;
}

export interface PartSink {
  /** Receives the next piece of the part's content; the reader waits for it. */
  write(piece: Uint8Array): void | Promise<void>;
}

/** What the reader knows when a part starts: where its content begins in the body. */
export interface PartStart {
  headers: PartHeaders;
  /** Bytes of the body read before this part's content. */
  offset: number;
}

const CRLF = Buffer.from("\r\n");
const HEADER_END = Buffer.from("\r\n\r\n");
/** Part headers are a few short lines; anything longer is not a form this service reads. */
const MAX_HEADER_BYTES = 16 * 1024;
const MAX_PARTS = 16;
const utf8 = new TextDecoder("utf-8", { fatal: true });

/** The boundary parameter of a multipart Content-Type, checked against RFC 2046's rules. */
export function checkBoundary(boundary: string | undefined): string {
  if (
    boundary === undefined ||
    !/^[0-9A-Za-z'()+_,\-./:=? ]{0,69}[0-9A-Za-z'()+_,\-./:=?]$/.test(boundary)
  ) {
    throw new FormError("the form has no valid boundary");
  }
  return boundary;
}

/**
 * Splits header parameters at semicolons that are not inside a quoted string. Form data
 * escapes no character with a backslash (a file name "C:\x\" is sent as it is), so a quote
 * always opens or closes a quoted string.
 */
function splitParameters(value: string): string[] {
  const parts: string[] = [];
  let current = "";
  let quoted = false;
  for (const char of value) {
    if (char === '"') quoted = !quoted;
    if (char === ";" && !quoted) {
      parts.push(current);
      current = "";
    } else {
      current += char;
    }
  }
  if (quoted) throw new FormError("a header has an unclosed quote");
  parts.push(current);
  return parts.map((part) => part.trim());
}

/**
 * A quoted parameter value as sent, backslashes and percent signs included, but for the quote:
 * browsers write a quote of a file name as %22 (HTML's multipart/form-data encoding), and a
 * quote is a common character of names, so %22 is read as one. A name that holds "%22" as it
 * stands reads the same way: nothing in the form tells the two apart. The line breaks that
 * browsers write as %0A and %0D are left as sent: a name may hold no line break.
 */
function unquote(raw: string): string {
  if (!raw.startsWith('"')) return raw;
  if (raw.length < 2 || !raw.endsWith('"')) throw new FormError("a header has an unclosed quote");
  return raw.slice(1, -1).replace(/%22/g, '"');
}

function parsePartHeaders(block: Buffer): PartHeaders {
  let text: string;
  try {
    text = utf8.decode(block);
  } catch {
    throw new FormError("part headers are not UTF-8");
  }
  let disposition: string | undefined;
  let contentType: string | undefined;
  for (const line of text.split("\r\n")) {
    const colon = line.indexOf(":");
    if (colon <= 0) throw new FormError("a part header is malformed");
    const key = line.slice(0, colon).trim().toLowerCase();
    const value = line.slice(colon + 1).trim();
    if (key === "content-disposition") disposition = value;
    if (key === "content-type") contentType = value.split(";")[0]!.trim().toLowerCase();
  }
  if (disposition === undefined) throw new FormError("a part has no Content-Disposition");
  const [kind, ...parameters] = splitParameters(disposition);
  if (kind!.toLowerCase() !== "form-data") throw new FormError("a part is not form data");
  const values = new Map<string, string>();
  for (const parameter of parameters) {
    const equals = parameter.indexOf("=");
    if (equals <= 0) throw new FormError("a part header is malformed");
    const key = parameter.slice(0, equals).trim().toLowerCase();
    let value = unquote(parameter.slice(equals + 1).trim());
    if (key.endsWith("*")) {
      const match = /^utf-8'[^']*'(.*)$/i.exec(value);
      if (!match) throw new FormError("an extended parameter is not UTF-8");
      try {
        value = decodeURIComponent(match[1]!);
      } catch {
        throw new FormError("an extended parameter is not UTF-8");
      }
    }
    values.set(key, value);
  }
  const name = values.get("name");
  if (name === undefined) throw new FormError("a part has no name");
  const filename = values.get("filename*") ?? values.get("filename");
  return { name, ...(filename !== undefined && { filename }), ...(contentType && { contentType }) };
}

/**
 * Reads a multipart body, calling onPart at the start of each part and writing the part's
 * content to the sink it returns. Throws FormError when the body is not a well-formed form.
 */
export async function readMultipart(
  body: AsyncIterable<Uint8Array>,
  boundary: string,
  onPart: (start: PartStart) => PartSink | Promise<PartSink>,
): Promise<void> {
  // The first delimiter may open the body without the line break before it; reading the body
  // as if one came first makes every delimiter the same.
  const delimiter = Buffer.from(`\r\n--${boundary}`);
  let buffer: Buffer = Buffer.from(CRLF);
  /** Bytes of the body (not counting the line break added above) before `buffer`. */
  let consumed = -CRLF.length;
  type Stage = "preamble" | "after-delimiter" | "headers" | "content" | "done";
  let state = "preamble" as Stage;
  let sink: PartSink | undefined;
  let parts = 0;

  const drop = (count: number) => {
    buffer = buffer.subarray(count);
    consumed += count;
  };

  /** Moves through the buffer as far as it allows; false when more bytes are needed. */
  const step = async (ended: boolean): Promise<boolean> => {
    switch (state) {
      case "preamble": {
        const at = buffer.indexOf(delimiter);
        if (at < 0) {
          drop(Math.max(0, buffer.length - delimiter.length + 1));
          return false;
        }
        drop(at + delimiter.length);
        state = "after-delimiter";
        return true;
      }
      case "after-delimiter": {
        if (buffer.length < 2) return false;
        if (buffer[0] === 0x2d && buffer[1] === 0x2d) {
          state = "done";
          return false;
        }
        // Transport padding (spaces and tabs) may follow a delimiter before its line break.
        let at = 0;
        while (at < buffer.length && (buffer[at] === 0x20 || buffer[at] === 0x09)) at += 1;
        if (buffer.length < at + 2) {
          if (at > 256) throw new FormError("a delimiter line is malformed");
          return false;
        }
        if (buffer[at] !== 0x0d || buffer[at + 1] !== 0x0a) {
          throw new FormError("a delimiter line is malformed");
        }
        drop(at + 2);
        state = "headers";
        return true;
      }
      case "headers": {
        // An empty header block ends at once; otherwise at the first empty line.
        if (buffer.length >= 2 && buffer[0] === 0x0d && buffer[1] === 0x0a) {
          throw new FormError("a part has no Content-Disposition");
        }
        const end = buffer.indexOf(HEADER_END);
        if (end < 0) {
          if (buffer.length > MAX_HEADER_BYTES) throw new FormError("part headers are too long");
          return false;
        }
        if (end > MAX_HEADER_BYTES) throw new FormError("part headers are too long");
        const headers = parsePartHeaders(buffer.subarray(0, end));
        drop(end + HEADER_END.length);
        parts += 1;
        if (parts > MAX_PARTS) throw new FormError("the form has too many parts");
        sink = await onPart({ headers, offset: consumed });
        state = "content";
        return true;
      }
      case "content": {
        const at = buffer.indexOf(delimiter);
        if (at >= 0) {
          if (at > 0) await sink!.write(buffer.subarray(0, at));
          drop(at + delimiter.length);
          state = "after-delimiter";
          return true;
        }
        // Keep back what could be the start of a delimiter split across two reads.
        const safe = buffer.length - delimiter.length + 1;
        if (safe > 0 && !ended) {
          await sink!.write(buffer.subarray(0, safe));
          drop(safe);
        }
        return false;
      }
      case "done":
        return false;
    }
  };

  let epilogue = 0;
  for await (const chunk of body) {
    if (state === "done") {
      // Text after the closing delimiter is ignored, up to a point.
      epilogue += chunk.byteLength;
      if (epilogue > MAX_HEADER_BYTES) throw new FormError("the form goes on after its end");
      continue;
    }
    const piece = Buffer.isBuffer(chunk)
      ? chunk
      : Buffer.from(chunk.buffer, chunk.byteOffset, chunk.byteLength);
    if (
      state === "content" &&
      buffer.length < delimiter.length &&
      piece.length >= delimiter.length
    ) {
      // Inside a part's content only the few bytes kept back from the last read are left. When
      // no delimiter starts among them they are content: hand them on and carry on in the new
      // piece as it is, instead of copying every piece onto them.
      const window = Buffer.concat([buffer, piece.subarray(0, delimiter.length - 1)]);
      const at = window.indexOf(delimiter);
      if (at < 0 || at >= buffer.length) {
        if (buffer.length > 0) await sink!.write(buffer);
        consumed += buffer.length;
        buffer = piece;
      } else {
        buffer = Buffer.concat([buffer, piece]);
      }
    } else {
      buffer = buffer.length === 0 ? piece : Buffer.concat([buffer, piece]);
    }
    while (await step(false));
    // step() moves the state on, which the compiler cannot see from here.
    if ((state as Stage) === "done") {
      epilogue += buffer.length;
      buffer = Buffer.alloc(0);
      if (epilogue > MAX_HEADER_BYTES) throw new FormError("the form goes on after its end");
    }
  }
  while (await step(true));
  if (state !== "done") throw new FormError("the form ends before its closing delimiter");
}
