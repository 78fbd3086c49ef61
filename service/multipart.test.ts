// @vitest-environment node
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { checkBoundary, FormError, readMultipart, type PartHeaders } from "./multipart";

const B = "XyZ-boundary";

interface Parsed {
  headers: PartHeaders;
  offset: number;
  content: string;
}

/** Reads the body handed over in pieces cut at the given places. */
async function parse(body: Buffer, cuts: number[] = []): Promise<Parsed[]> {
  const places = [...new Set(cuts.map((cut) => cut % (body.length + 1)))].sort((a, b) => a - b);
  const pieces = [0, ...places, body.length]
    .slice(1)
    .map((end, i, ends) => body.subarray(i === 0 ? 0 : ends[i - 1], end));
  const parts: Parsed[] = [];
  await readMultipart(
    (async function* () {
      for (const piece of pieces) if (piece.length > 0) yield piece;
    })(),
    B,
    ({ headers, offset }) => {
      const part = { headers, offset, content: "" };
      parts.push(part);
      return {
        write(piece) {
          part.content += Buffer.from(piece).toString("latin1");
        },
      };
    },
  );
  return parts;
}

const form = (...lines: string[]) => Buffer.from(lines.join("\r\n"), "latin1");

const upload = form(
  "this preamble is ignored",
  `--${B}`,
  'Content-Disposition: form-data; name="file"; filename="a%22b.txt"',
  "Content-Type: Text/Plain; charset=utf-8",
  "",
  `line one --${B} is not a delimiter\r\n-${B} nor this\r\n--XyZ-boun`,
  `--${B}  `,
  'content-disposition: FORM-DATA; name="parentId"',
  "",
  "AAAAAAAAAAAAAAAA",
  `--${B}--`,
  "epilogue, ignored too",
);

describe("readMultipart", () => {
  it("reads the parts, their headers and their content", async () => {
    const parts = await parse(upload);
    expect(parts).toEqual([
      {
        headers: { name: "file", filename: 'a"b.txt', contentType: "text/plain" },
        offset: upload.indexOf("line one"),
        content: `line one --${B} is not a delimiter\r\n-${B} nor this\r\n--XyZ-boun`,
      },
      {
        headers: { name: "parentId" },
        offset: upload.indexOf("AAAA"),
        content: "AAAAAAAAAAAAAAAA",
      },
    ]);
  });

  it("reads the same parts however the body is cut into pieces", async () => {
    const whole = await parse(upload);
    await fc.assert(
      fc.asyncProperty(fc.array(fc.nat(), { maxLength: 40 }), async (cuts) => {
        expect(await parse(upload, cuts)).toEqual(whole);
      }),
      { numRuns: 300 },
    );
  });

  it.each([
    [
      "a UTF-8 file name in the extended form",
      `Content-Disposition: form-data; name="file"; filename*=UTF-8''%C3%A8%20%E2%80%9Cok%E2%80%9D.txt`,
      { name: "file", filename: "è “ok”.txt" },
    ],
    [
      "percent signs and backslashes as sent, a quote as a quote",
      'Content-Disposition: form-data; name="file"; filename="C:\\x\\y %0A%22%25.txt"',
      { name: "file", filename: 'C:\\x\\y %0A"%25.txt' },
    ],
    [
      "a file name that ends in a backslash",
      'Content-Disposition: form-data; name="file"; filename="cartella\\"; x="y"',
      { name: "file", filename: "cartella\\" },
    ],
    [
      "a semicolon inside quotes",
      'Content-Disposition: form-data; name="file"; filename="a;b.txt"',
      { name: "file", filename: "a;b.txt" },
    ],
    ["no file name", 'Content-Disposition: form-data; name="parentId"', { name: "parentId" }],
  ])("reads %s", async (_, header, headers) => {
    const body = Buffer.concat([form(`--${B}`, header, "", "x", `--${B}--`), Buffer.from("\r\n")]);
    expect((await parse(body))[0]!.headers).toEqual(headers);
  });

  it("reads a part whose content is empty", async () => {
    const parts = await parse(
      form(`--${B}`, 'Content-Disposition: form-data; name="a"', "", "", `--${B}--`),
    );
    expect(parts[0]!.content).toBe("");
  });

  it.each([
    ["no closing delimiter", form(`--${B}`, 'Content-Disposition: form-data; name="a"', "", "x")],
    ["no delimiter at all", form("just text")],
    ["an empty body", Buffer.alloc(0)],
    [
      "a part without Content-Disposition",
      form(`--${B}`, "Content-Type: text/plain", "", "x", `--${B}--`),
    ],
    ["a part without headers", form(`--${B}`, "", "x", `--${B}--`)],
    [
      "a disposition that is not form data",
      form(`--${B}`, 'Content-Disposition: attachment; name="a"', "", "x", `--${B}--`),
    ],
    [
      "a part without a name",
      form(`--${B}`, "Content-Disposition: form-data", "", "x", `--${B}--`),
    ],
    [
      "an unclosed quote",
      form(`--${B}`, 'Content-Disposition: form-data; name="a', "", "x", `--${B}--`),
    ],
    [
      "a header line without a colon",
      form(`--${B}`, 'Content-Disposition: form-data; name="a"', "junk", "", "x", `--${B}--`),
    ],
    [
      "headers that are not UTF-8",
      Buffer.concat([
        form(`--${B}`, 'Content-Disposition: form-data; name="'),
        Buffer.from([0xff]),
        form('"', "", "x", `--${B}--`),
      ]),
    ],
    [
      "an extended name in another charset",
      form(
        `--${B}`,
        "Content-Disposition: form-data; name=\"a\"; filename*=ISO-8859-1''%E8",
        "",
        "x",
        `--${B}--`,
      ),
    ],
    [
      "headers too long",
      form(
        `--${B}`,
        `Content-Disposition: form-data; name="a"; x="${"y".repeat(20_000)}"`,
        "",
        "x",
        `--${B}--`,
      ),
    ],
    ["endless headers", form(`--${B}`, `X-Long: ${"y".repeat(20_000)}`)],
    [
      "a long epilogue",
      form(
        `--${B}`,
        'Content-Disposition: form-data; name="a"',
        "",
        "x",
        `--${B}--`,
        "z".repeat(20_000),
      ),
    ],
    [
      "a delimiter followed by junk",
      form(`--${B}junk`, 'Content-Disposition: form-data; name="a"', "", "x", `--${B}--`),
    ],
    [
      "too many parts",
      form(
        ...Array.from({ length: 17 }, () => [
          `--${B}`,
          'Content-Disposition: form-data; name="a"',
          "",
          "x",
        ]).flat(),
        `--${B}--`,
      ),
    ],
  ])("refuses %s", async (_, body) => {
    await expect(parse(body)).rejects.toThrow(FormError);
  });
});

describe("checkBoundary", () => {
  it.each(["a", "----WebKitFormBoundary7MA4YWxkTrZu0gW", "with space inside", "x".repeat(70)])(
    "accepts %j",
    (boundary) => expect(checkBoundary(boundary)).toBe(boundary),
  );
  it.each([undefined, "", "ends with space ", "x".repeat(71), 'quote"', "semi;colon"])(
    "refuses %j",
    (boundary) => expect(() => checkBoundary(boundary)).toThrow(FormError),
  );
});
