// The demo account's drive read straight from the local service, so that the end-to-end suites
// can check what the page did.
import { readDemoAccount } from "../service/seed";

export interface StoredItem {
  uid: string;
  name: string;
  type: string;
  isFavorite?: boolean;
}

/** Signs the demo account in to the service at `serviceOrigin` and reads its drive. */
export async function demoDrive(serviceOrigin: string) {
  const demo = readDemoAccount();
  const login = await fetch(`${serviceOrigin}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: demo.email, password: demo.password }),
  });
  const { token } = (await login.json()) as { token: string };
  const headers = { Authorization: `Bearer ${token}` };
  return {
    /** The entries of a listing; `query` as the page sends it ("" is the root). */
    async list(query = ""): Promise<StoredItem[]> {
      const reply = await fetch(`${serviceOrigin}/api/drive/files?${query}`, { headers });
      return ((await reply.json()) as { files: StoredItem[] }).files;
    },
    /** The bytes the account's files take up, as the root listing's storage reports them. */
    async used(): Promise<number> {
      const reply = await fetch(`${serviceOrigin}/api/drive/files`, { headers });
      return ((await reply.json()) as { storage: { used: number } }).storage.used;
    },
    /** Creates a folder in `parentId` (null: the root), as the page does; yields its uid. */
    async createFolder(name: string, parentId: string | null = null): Promise<string> {
      const reply = await fetch(`${serviceOrigin}/api/drive/files`, {
        method: "POST",
        headers: { ...headers, "Content-Type": "application/json" },
        body: JSON.stringify({ name, parentId }),
      });
      if (!reply.ok) throw new Error(`folder ${name} refused: ${reply.status}`);
      return ((await reply.json()) as { uid: string }).uid;
    },
    /** Deletes an item for ever, as the trash's "Elimina" does. */
    async deleteForever(uid: string): Promise<void> {
      const reply = await fetch(`${serviceOrigin}/api/drive/files/${uid}`, {
        method: "DELETE",
        headers,
      });
      if (!reply.ok) throw new Error(`deleting ${uid} refused: ${reply.status}`);
    },
    /** The stored bytes of a file, through its download link. */
    async content(uid: string): Promise<Buffer> {
      const reply = await fetch(`${serviceOrigin}/api/drive/files/${uid}`, { headers });
      const { downloadUrl } = (await reply.json()) as { downloadUrl: string };
      return Buffer.from(await (await fetch(downloadUrl)).arrayBuffer());
    },
  };
}
