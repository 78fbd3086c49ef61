// A 2 GiB file through the real server, in a process of its own whose memory is measured. The
// bytes are made as they are sent and checked as they come back: none is kept by the test.
import { createHash, randomBytes } from "node:crypto";
import { request, type IncomingMessage } from "node:http";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { DriveItem, ItemResponse } from "../src/api/types";
import { DEMO, spawnService, type ServiceProcess } from "./test-service";

const GiB = 1024 ** 3;
const SIZE = 2 * GiB;
const PIECE = 1024 * 1024;
const MAX_PEAK_MEMORY = 150 * 1024 * 1024;

let dataDir: string;
let service: ServiceProcess;
let token: string;

beforeAll(async () => {
  dataDir = await mkdtemp(join(tmpdir(), "orvella-streaming-"));
  service = await spawnService({ dataDir, demoAccount: { ...DEMO, quotaBytes: 3 * GiB } });
  const response = await fetch(`${service.origin}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: DEMO.email, password: DEMO.password }),
  });
  token = ((await response.json()) as { token: string }).token;
});

afterAll(async () => {
  await service?.stop();
  await rm(dataDir, { recursive: true, force: true });
});

/** Piece n of the file: a random piece stamped with its number, so no two are alike. */
function pieceOf(seed: Buffer, n: number): Buffer {
  const piece = Buffer.from(seed);
  piece.writeUInt32BE(n, 0);
  return piece;
}

function* content(seed: Buffer): Generator<Buffer> {
  for (let n = 0; n < SIZE / PIECE; n += 1) yield pieceOf(seed, n);
}

function send(
  method: string,
  path: string,
  headers: Record<string, string | number>,
  body?: Iterable<Buffer>,
): Promise<IncomingMessage> {
  return new Promise((resolve, reject) => {
    const outgoing = request(`${service.origin}${path}`, { method, headers, agent: false });
    outgoing.once("response", resolve).once("error", reject);
    void (async () => {
      for (const piece of body ?? []) {
        if (!outgoing.write(piece)) {
          await new Promise((drained) => outgoing.once("drain", drained));
        }
      }
      outgoing.end();
    })();
  });
}

async function readAll(response: IncomingMessage): Promise<string> {
  let text = "";
  for await (const piece of response) text += String(piece);
  return text;
}

it("uploads and downloads a 2 GiB file with flat memory", { timeout: 600_000 }, async () => {
  const seed = randomBytes(PIECE);
  const boundary = `orvella-${randomBytes(8).toString("hex")}`;
  const head = Buffer.from(
    `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="grande.bin"\r\n` +
      "Content-Type: application/octet-stream\r\n\r\n",
  );
  const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
  const sent = createHash("sha256");
  const before = await service.peakMemory();

  const uploaded = await send(
    "POST",
    "/api/drive/files",
    {
      Authorization: `Bearer ${token}`,
      "Content-Type": `multipart/form-data; boundary=${boundary}`,
      "Content-Length": head.length + SIZE + tail.length,
    },
    (function* () {
      yield head;
      for (const piece of content(seed)) {
        sent.update(piece);
        yield piece;
      }
      yield tail;
    })(),
  );
  const item = JSON.parse(await readAll(uploaded)) as DriveItem;
  expect(uploaded.statusCode).toBe(201);
  expect(item).toMatchObject({ name: "grande.bin", size: SIZE });
  expect(await readdir(join(dataDir, "uploads"))).toEqual([]);
  const afterUpload = await service.peakMemory();

  const read = await fetch(`${service.origin}/api/drive/files/${item.uid}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  const { downloadUrl } = (await read.json()) as ItemResponse;
  const downloaded = await send("GET", new URL(downloadUrl!).pathname, {});
  expect(downloaded.statusCode).toBe(200);
  expect(downloaded.headers["content-length"]).toBe(String(SIZE));
  expect(downloaded.headers["content-type"]).toBe("application/octet-stream");
  const received = createHash("sha256");
  let length = 0;
  for await (const piece of downloaded) {
    received.update(piece as Buffer);
    length += (piece as Buffer).length;
  }
  expect(length).toBe(SIZE);
  expect(received.digest("hex")).toBe(sent.digest("hex"));

  // A range far past 2 GiB: the last 16 bytes.
  const tailRange = await send("GET", new URL(downloadUrl!).pathname, { Range: "bytes=-16" });
  expect(tailRange.statusCode).toBe(206);
  expect(tailRange.headers["content-range"]).toBe(`bytes ${SIZE - 16}-${SIZE - 1}/${SIZE}`);
  const last = pieceOf(seed, SIZE / PIECE - 1);
  let tailBytes = Buffer.alloc(0);
  for await (const piece of tailRange) tailBytes = Buffer.concat([tailBytes, piece as Buffer]);
  expect(tailBytes.equals(last.subarray(last.length - 16))).toBe(true);

  const peak = await service.peakMemory();
  const MiB = (bytes: number) => (bytes / 1024 / 1024).toFixed(1);
  console.log(
    `service peak memory: ${MiB(before)} MiB at start, ${MiB(afterUpload)} MiB after the ` +
      `2 GiB upload, ${MiB(peak)} MiB after the download`,
  );
  expect(peak).toBeLessThan(MAX_PEAK_MEMORY);

  const removed = await fetch(`${service.origin}/api/drive/files/${item.uid}`, {
    method: "DELETE",
    headers: { Authorization: `Bearer ${token}` },
  });
  expect(removed.status).toBe(204);
});
