// The service killed without warning in the middle of writes and uploads, then started again on
// the same data: every acknowledged change is there, nothing half-written shows, leftovers go.
import { request } from "node:http";
import { mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, expect, it } from "vitest";
import type { DriveItem, ItemResponse, ListingResponse } from "../src/api/types";
import { DEMO, spawnService, type ServiceProcess } from "./test-service";

let dataDir: string;
let service: ServiceProcess | undefined;

afterAll(async () => {
  await service?.stop("SIGKILL");
  if (dataDir) await rm(dataDir, { recursive: true, force: true });
});

const start = () =>
  spawnService({
    dataDir,
    demoAccount: { ...DEMO, quotaBytes: 1024 ** 3 },
    // A snapshot every few dozen changes, so that kills also land while one is written.
    snapshotEvery: 25,
  });

async function call(path: string, token: string, init: RequestInit = {}): Promise<Response> {
  return fetch(`${service!.origin}${path}`, {
    ...init,
    headers: { Authorization: `Bearer ${token}`, ...init.headers },
  });
}

async function signIn(): Promise<string> {
  const response = await fetch(`${service!.origin}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: DEMO.email, password: DEMO.password }),
  });
  return ((await response.json()) as { token: string }).token;
}

/** A file's content, from its name: what any listed file must hold, whole. */
const contentOf = (name: string) => `${name}\n`.repeat(200 + (name.length % 7) * 300);

/** Starts a large upload, sends half of it and leaves it open. */
function halfUpload(token: string): void {
  const boundary = "crash";
  const head = `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="mezzo.bin"\r\n\r\n`;
  const outgoing = request(`${service!.origin}/api/drive/files`, {
    method: "POST",
    agent: false,
    headers: {
      Authorization: `Bearer ${token}`,
      "Content-Type": `multipart/form-data; boundary=${boundary}`,
      "Content-Length": head.length + 4_000_000 + boundary.length + 8,
    },
  });
  outgoing.on("error", () => undefined);
  outgoing.write(head);
  outgoing.write(Buffer.alloc(2_000_000, 0x62));
}

interface Acknowledged {
  folders: Set<string>;
  files: Set<string>;
  deleted: Set<string>;
}

/** Changes the drive from several clients at once until stopped; records what was acknowledged. */
function keepChanging(token: string, round: number, acknowledged: Acknowledged) {
  let stopped = false;
  const worker = async (id: number) => {
    for (let n = 0; !stopped; n += 1) {
      const name = `r${round}-w${id}-${n}`;
      try {
        if (n % 3 === 2) {
          const form = new FormData();
          form.append("file", new Blob([contentOf(`${name}.txt`)]), `${name}.txt`);
          const response = await call("/api/drive/files", token, { method: "POST", body: form });
          if (response.status === 201) acknowledged.files.add(`${name}.txt`);
        } else {
          const response = await call("/api/drive/files", token, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ name, parentId: null }),
          });
          if (response.status !== 201) continue;
          acknowledged.folders.add(name);
          if (n % 5 === 4) {
            const { uid } = (await response.json()) as DriveItem;
            // Until its reply comes, whether the deletion happened is not known.
            acknowledged.folders.delete(name);
            const removed = await call(`/api/drive/files/${uid}`, token, { method: "DELETE" });
            if (removed.status === 204) acknowledged.deleted.add(name);
          }
        }
      } catch {
        return; // the service is gone
      }
    }
  };
  const workers = Array.from({ length: 6 }, (_, id) => worker(id));
  return () => {
    stopped = true;
    return Promise.all(workers);
  };
}

it(
  "keeps every acknowledged change across kills in the middle of writes",
  { timeout: 120_000 },
  async () => {
    dataDir = await mkdtemp(join(tmpdir(), "orvella-crash-"));
    const acknowledged: Acknowledged = { folders: new Set(), files: new Set(), deleted: new Set() };

    for (let round = 0; round < 4; round += 1) {
      service = await start();
      const token = await signIn();
      halfUpload(token);
      const stop = keepChanging(token, round, acknowledged);
      await new Promise((resolve) => setTimeout(resolve, 700 + round * 300));
      await service.stop("SIGKILL");
      await stop();
    }

    service = await start();
    const token = await signIn();
    const everything = (await (
      await call("/api/drive/files?search=", token)
    ).json()) as ListingResponse;
    const listed = new Map(everything.files!.map((item) => [item.name, item]));

    for (const name of [...acknowledged.folders, ...acknowledged.files]) {
      expect(listed.has(name), `${name} was acknowledged`).toBe(true);
    }
    for (const name of acknowledged.deleted)
      expect(listed.has(name), `${name} was deleted`).toBe(false);
    expect(listed.has("mezzo.bin")).toBe(false);
    expect(acknowledged.files.size).toBeGreaterThan(10);

    // Every file listed, acknowledged or caught in flight, holds its whole content.
    const files = everything.files!.filter(
      (item) => item.type === "file" && /^r\d/.test(item.name),
    );
    for (const file of files) {
      expect(Number(file.size)).toBe(Buffer.byteLength(contentOf(file.name)));
      const reply = (await (
        await call(`/api/drive/files/${file.uid}`, token)
      ).json()) as ItemResponse;
      expect(await (await fetch(reply.downloadUrl!)).text()).toBe(contentOf(file.name));
    }

    // Swept at start: no upload left unfinished, no blob that no file names.
    const allFiles = everything.files!.filter((item) => item.type === "file");
    const trash = (await (
      await call("/api/drive/files?deleted=true", token)
    ).json()) as ListingResponse;
    expect(trash.files).toEqual([]);
    expect(await readdir(join(dataDir, "uploads"))).toEqual([]);
    expect((await readdir(join(dataDir, "blobs"))).sort()).toEqual(
      allFiles.map((file) => file.uid).sort(),
    );
    expect(Number(everything.storage!.used)).toBe(
      allFiles.reduce((sum, file) => sum + Number(file.size), 0),
    );
  },
);
