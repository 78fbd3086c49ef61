// @vitest-environment node
// Changes that race, provoked in a fixed order by holding upload bodies open over real HTTP.
import { request } from "node:http";
import { readdir, stat } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, expect, it } from "vitest";
import { DEMO, startTestService, type TestService } from "./test-service";

const QUOTA = 1_000_000;
const FILE_SIZE = 600_000;
const BOUNDARY = "race-boundary";

let service: TestService;
afterEach(() => service?.close());

interface OpenUpload {
  /** Drops the connection mid-body, as a client that goes away does. */
  abort(): void;
  /** Sends this many more bytes of the file's content. */
  send(bytes: number): Promise<void>;
  /** Sends the rest of the form (the folder last, as the page does) and ends the body. */
  finish(): Promise<void>;
  /** The reply, whenever it comes: it may come before the body is complete. */
  reply: Promise<number>;
}

function openUpload(token: string, name: string, parentId?: string, declare = true): OpenUpload {
  const head = Buffer.from(
    `--${BOUNDARY}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\n` +
      "Content-Type: application/octet-stream\r\n\r\n",
  );
  const tail = Buffer.from(
    (parentId
      ? `\r\n--${BOUNDARY}\r\nContent-Disposition: form-data; name="parentId"\r\n\r\n${parentId}`
      : "") + `\r\n--${BOUNDARY}--\r\n`,
  );
  const headers: Record<string, string | number> = {
    Authorization: `Bearer ${token}`,
    "Content-Type": `multipart/form-data; boundary=${BOUNDARY}`,
  };
  if (declare) headers["Content-Length"] = head.length + FILE_SIZE + tail.length;
  const outgoing = request(`${service.origin}/api/drive/files`, {
    method: "POST",
    headers,
    agent: false,
  });
  // A refusal may end the exchange while the test is still writing: that is no error here.
  outgoing.on("error", () => undefined);
  const reply = new Promise<number>((resolve, reject) => {
    outgoing.once("response", (response) => {
      response.resume();
      resolve(response.statusCode!);
    });
    outgoing.once("close", () => reject(new Error(`${name}: no reply`)));
  });
  const closed = new Promise<void>((resolve) => outgoing.once("close", resolve));
  // Once a refusal has come, the client may close the connection before the body is all sent.
  const write = (data: Buffer) =>
    Promise.race([closed, new Promise<void>((resolve) => outgoing.write(data, () => resolve()))]);
  let sent = 0;
  outgoing.write(head);
  return {
    abort: () => outgoing.destroy(),
    async send(bytes) {
      sent += bytes;
      await write(Buffer.alloc(bytes, 0x61));
    },
    async finish() {
      if (sent < FILE_SIZE) await write(Buffer.alloc(FILE_SIZE - sent, 0x61));
      await Promise.race([closed, new Promise<void>((resolve) => outgoing.end(tail, resolve))]);
    },
    reply,
  };
}

/** Waits until the service has written some of an upload's content: it has been admitted. */
async function untilUploadStarted(): Promise<void> {
  const folder = join(service.dataDir, "uploads");
  for (;;) {
    for (const name of await readdir(folder)) {
      if ((await stat(join(folder, name)).catch(() => undefined))?.size) return;
    }
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

/** Nothing over quota, no upload left unfinished, no blob without its file. */
async function expectTidy(token: string) {
  const listing = await service.list(token, "?search=");
  const trash = await service.list(token, "?deleted=true");
  const files = [...listing.files!, ...trash.files!].filter((item) => item.type === "file");
  expect(Number(listing.storage!.used)).toBeLessThanOrEqual(QUOTA);
  expect(Number(listing.storage!.used)).toBe(
    files.reduce((sum, file) => sum + Number(file.size), 0),
  );
  expect(await readdir(join(service.dataDir, "uploads"))).toEqual([]);
  expect((await readdir(join(service.dataDir, "blobs"))).sort()).toEqual(
    files.map((file) => file.uid).sort(),
  );
}

it("admits one of ten 600 KB uploads that start together under a 1 MB quota", async () => {
  service = await startTestService({ demoAccount: { ...DEMO, quotaBytes: QUOTA } });
  const token = await service.signIn();
  const first = openUpload(token, "primo.bin");
  await first.send(1000);
  await untilUploadStarted();

  const others = Array.from({ length: 9 }, (_, i) => openUpload(token, `altro-${i}.bin`));
  // Refused on their declared length, while the first is still under way.
  expect(await Promise.all(others.map((upload) => upload.reply))).toEqual(Array(9).fill(413));
  await Promise.all(others.map((upload) => upload.finish()));

  await first.finish();
  expect(await first.reply).toBe(201);
  const names = (await service.list(token)).files!.map((item) => item.name);
  expect(names.filter((name) => name.endsWith(".bin"))).toEqual(["primo.bin"]);
  await expectTidy(token);
});

it("keeps uploads of undeclared length within the quota as their bytes arrive", async () => {
  service = await startTestService({ demoAccount: { ...DEMO, quotaBytes: QUOTA } });
  const token = await service.signIn();
  const uploads = Array.from({ length: 10 }, (_, i) =>
    openUpload(token, `${i}.bin`, undefined, false),
  );
  // All ten under way side by side, each a sixth of the way through.
  for (const upload of uploads) await upload.send(FILE_SIZE / 6);
  await Promise.all(uploads.map((upload) => upload.finish()));
  const replies = await Promise.all(uploads.map((upload) => upload.reply));
  expect(replies.filter((status) => status === 201).length).toBeLessThanOrEqual(1);
  expect(replies.filter((status) => status !== 201)).toEqual(
    Array(replies.filter((status) => status !== 201).length).fill(413),
  );
  await expectTidy(token);
});

it("refuses an upload whose folder is deleted while its bytes arrive, leaving nothing", async () => {
  service = await startTestService({ demoAccount: { ...DEMO, quotaBytes: QUOTA } });
  const token = await service.signIn();
  const created = await service.request("/api/drive/files", {
    method: "POST",
    token,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ name: "Temporanea", parentId: null }),
  });
  const folder = ((await created.json()) as { uid: string }).uid;
  const usedBefore = (await service.list(token)).storage!.used;

  const upload = openUpload(token, "dentro.bin", folder);
  await upload.send(1000);
  await untilUploadStarted();
  const deleted = await service.request(`/api/drive/files/${folder}`, { method: "DELETE", token });
  expect(deleted.status).toBe(204);
  await upload.finish();
  expect(await upload.reply).toBe(404);

  expect((await service.list(token, "?search=dentro")).files).toEqual([]);
  expect((await service.list(token)).storage!.used).toBe(usedBefore);
  await expectTidy(token);
});

it("leaves nothing of an upload whose client goes away mid-body", async () => {
  service = await startTestService({ demoAccount: { ...DEMO, quotaBytes: QUOTA } });
  const token = await service.signIn();
  const usedBefore = (await service.list(token)).storage!.used;
  const upload = openUpload(token, "interrotto.bin");
  upload.reply.catch(() => undefined);
  await upload.send(FILE_SIZE / 2);
  await untilUploadStarted();
  upload.abort();
  while ((await readdir(join(service.dataDir, "uploads"))).length > 0) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  expect((await service.list(token, "?search=interrotto")).files).toEqual([]);
  expect((await service.list(token)).storage!.used).toBe(usedBefore);
  // The room it had set aside in the quota is free again.
  const next = openUpload(token, "dopo.bin");
  await next.finish();
  expect(await next.reply).toBe(201);
  await expectTidy(token);
});

it.each([
  ["of declared length", true],
  ["sent in chunks", false],
])(
  "ends an upload %s that sends nothing for a while, freeing its room in the quota",
  async (_, declare) => {
    service = await startTestService({
      demoAccount: { ...DEMO, quotaBytes: QUOTA },
      bodyIdleMs: 300,
    });
    const token = await service.signIn();
    const stalled = openUpload(token, "fermo.bin", undefined, declare);
    await stalled.send(FILE_SIZE - 1000);
    await untilUploadStarted();
    // The client is still there, silent: the service answers and frees the room all the same.
    expect(await stalled.reply).toBe(408);
    const next = openUpload(token, "dopo.bin");
    await next.finish();
    expect(await next.reply).toBe(201);
    expect((await service.list(token, "?search=fermo")).files).toEqual([]);
    await expectTidy(token);
  },
);

it("lets an upload take longer than the idle time while its bytes keep coming", async () => {
  service = await startTestService({
    demoAccount: { ...DEMO, quotaBytes: QUOTA },
    bodyIdleMs: 300,
  });
  const token = await service.signIn();
  const slow = openUpload(token, "lento.bin");
  for (let i = 0; i < 10; i += 1) {
    await slow.send(1000);
    await new Promise((resolve) => setTimeout(resolve, 60));
  }
  await slow.finish();
  expect(await slow.reply).toBe(201);
  await expectTidy(token);
});
