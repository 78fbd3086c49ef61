// The drive's data: accounts, sessions and items in one JSON file, file contents as blobs named
// by item uid. The metadata file is replaced whole on every change (temporary file, then
// rename), so a crash leaves either the old or the new version, never a torn one.
import { createHash, randomBytes } from "node:crypto";
import { mkdir, open, readFile, rename, rm } from "node:fs/promises";
import { join } from "node:path";
import type { Crumb, DriveItem, ItemType, StorageUsage } from "../src/api/types";

export interface Account {
  id: string;
  email: string;
  passwordHash: string;
  quotaBytes: number;
}

interface Session {
  /** SHA-256 of the bearer token, hex: the token itself is never written down. */
  tokenHash: string;
  accountId: string;
  expiresAt: number;
}

export interface ItemRecord {
  uid: string;
  ownerId: string;
  parentId: string | null;
  name: string;
  type: ItemType;
  mimeType: string | null;
  size: number;
  updatedAt: string;
  isFavorite: boolean;
  isDeleted: boolean;
  shares: number;
}

interface Metadata {
  version: 1;
  accounts: Account[];
  sessions: Session[];
  items: ItemRecord[];
}

const METADATA_FILE = "drive.json";
const BLOB_FOLDER = "blobs";
const SESSION_LIFETIME_MS = 30 * 24 * 60 * 60 * 1000;
/** Uids are 12 random bytes in URL-safe Base64. */
const UID_PATTERN = /^[A-Za-z0-9_-]{16}$/;

export function newUid(): string {
  return randomBytes(12).toString("base64url");
}

export function isUid(value: unknown): value is string {
  return typeof value === "string" && UID_PATTERN.test(value);
}

function hashToken(token: string): string {
  return createHash("sha256").update(token).digest("hex");
}

async function writeAtomically(path: string, data: string | Uint8Array): Promise<void> {
  const temporary = `${path}.tmp`;
  const file = await open(temporary, "w", 0o600);
  try {
    await file.writeFile(data);
    await file.sync();
  } finally {
    await file.close();
  }
  await rename(temporary, path);
}

const byKindThenName = (a: ItemRecord, b: ItemRecord): number =>
  a.type !== b.type
    ? a.type === "folder"
      ? -1
      : 1
    : a.name.localeCompare(b.name, "it", { numeric: true, sensitivity: "base" });

export class DriveStore {
  private readonly items: Map<string, ItemRecord>;
  private saving: Promise<void> = Promise.resolve();

  private constructor(
    private readonly folder: string,
    private readonly data: Metadata,
  ) {
    this.items = new Map(data.items.map((item) => [item.uid, item]));
  }

  /** Opens the store in folder, creating it empty when there is none; `created` tells which. */
  static async open(folder: string): Promise<{ store: DriveStore; created: boolean }> {
    await mkdir(join(folder, BLOB_FOLDER), { recursive: true, mode: 0o700 });
    const path = join(folder, METADATA_FILE);
    let text: string;
    try {
      text = await readFile(path, "utf8");
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "ENOENT") throw error;
      const empty: Metadata = { version: 1, accounts: [], sessions: [], items: [] };
      return { store: new DriveStore(folder, empty), created: true };
    }
    const data = JSON.parse(text) as Metadata;
    if (data.version !== 1 || !Array.isArray(data.accounts) || !Array.isArray(data.items)) {
      throw new Error(`${path} is not a drive metadata file of a known version`);
    }
    return { store: new DriveStore(folder, data), created: false };
  }

  /** Writes the metadata; writes are queued so that the last change always lands last. */
  save(): Promise<void> {
    const text = JSON.stringify({ ...this.data, items: [...this.items.values()] });
    const write = this.saving.then(() => writeAtomically(join(this.folder, METADATA_FILE), text));
    this.saving = write.catch(() => undefined);
    return write;
  }

  /** Waits for the queued writes. */
  flush(): Promise<void> {
    return this.saving;
  }

  // Accounts and sessions.

  findAccount(email: string): Account | undefined {
    return this.data.accounts.find((account) => account.email === email);
  }

  async addAccount(email: string, passwordHash: string, quotaBytes: number): Promise<Account> {
    const account: Account = { id: newUid(), email, passwordHash, quotaBytes };
    this.data.accounts.push(account);
    await this.save();
    return account;
  }

  /** Issues a new bearer token for the account. */
  async createSession(accountId: string, now = Date.now()): Promise<string> {
    const token = randomBytes(32).toString("base64url");
    this.data.sessions = this.data.sessions.filter((session) => session.expiresAt > now);
    this.data.sessions.push({
      tokenHash: hashToken(token),
      accountId,
      expiresAt: now + SESSION_LIFETIME_MS,
    });
    await this.save();
    return token;
  }

  accountForToken(token: string, now = Date.now()): Account | undefined {
    const tokenHash = hashToken(token);
    const session = this.data.sessions.find(
      (candidate) => candidate.tokenHash === tokenHash && candidate.expiresAt > now,
    );
    return session && this.data.accounts.find((account) => account.id === session.accountId);
  }

  // Items.

  /** The account's item with this uid, or nothing (also for a malformed uid). */
  item(accountId: string, uid: unknown): ItemRecord | undefined {
    const item = isUid(uid) ? this.items.get(uid) : undefined;
    return item?.ownerId === accountId ? item : undefined;
  }

  private owned(accountId: string): ItemRecord[] {
    return [...this.items.values()].filter((item) => item.ownerId === accountId);
  }

  /** The entries of a folder (or of the root, for null) that are not in the trash. */
  folderEntries(accountId: string, parentId: string | null): ItemRecord[] {
    return this.owned(accountId)
      .filter((item) => item.parentId === parentId && !item.isDeleted)
      .sort(byKindThenName);
  }

  /** Items whose name holds the text, ignoring case, in every folder; trashed ones excepted. */
  search(accountId: string, text: string): ItemRecord[] {
    const needle = text.toLocaleLowerCase("it");
    return this.owned(accountId)
      .filter((item) => item.name.toLocaleLowerCase("it").includes(needle))
      .filter((item) => !this.inTrash(item))
      .sort(byKindThenName);
  }

  /** Items moved to the trash, from every folder. */
  trash(accountId: string): ItemRecord[] {
    return this.owned(accountId)
      .filter((item) => item.isDeleted)
      .sort(byKindThenName);
  }

  /** True when the item or one of the folders above it is in the trash. */
  private inTrash(item: ItemRecord): boolean {
    for (let at: ItemRecord | undefined = item; at; at = this.parentOf(at)) {
      if (at.isDeleted) return true;
    }
    return false;
  }

  private parentOf(item: ItemRecord): ItemRecord | undefined {
    return item.parentId === null ? undefined : this.items.get(item.parentId);
  }

  /** The folders from the top level down to this folder, both included. */
  breadcrumb(folder: ItemRecord): Crumb[] {
    const crumbs: Crumb[] = [];
    for (let at: ItemRecord | undefined = folder; at; at = this.parentOf(at)) {
      crumbs.unshift({ uid: at.uid, name: at.name });
    }
    return crumbs;
  }

  usage(account: Account): StorageUsage {
    const used = this.owned(account.id).reduce((sum, item) => sum + item.size, 0);
    const limit = account.quotaBytes;
    return { used, limit, percentage: Math.round((used / limit) * 1000) / 10 };
  }

  /** Wire records of the items, each folder with the number of entries it shows when opened. */
  toWire(items: ItemRecord[]): DriveItem[] {
    const children = new Map<string, number>();
    for (const item of this.items.values()) {
      if (item.parentId !== null && !item.isDeleted) {
        children.set(item.parentId, (children.get(item.parentId) ?? 0) + 1);
      }
    }
    return items.map((item) => ({
      uid: item.uid,
      name: item.name,
      type: item.type,
      mimeType: item.mimeType,
      size: item.size,
      updatedAt: item.updatedAt,
      isFavorite: item.isFavorite,
      en: { shares: item.shares, children: children.get(item.uid) ?? 0 },
    }));
  }

  async createFolder(
    accountId: string,
    name: string,
    parentId: string | null,
  ): Promise<ItemRecord> {
    return this.insert({
      ownerId: accountId,
      parentId,
      name,
      type: "folder",
      mimeType: null,
      size: 0,
    });
  }

  /** Stores the content first, so that no listed file ever lacks its blob. */
  async addFile(
    accountId: string,
    name: string,
    mimeType: string,
    parentId: string | null,
    content: Uint8Array,
  ): Promise<ItemRecord> {
    const uid = newUid();
    await writeAtomically(this.blobPath(uid), content);
    const fields = { ownerId: accountId, parentId, name, type: "file", mimeType } as const;
    return this.insert({ ...fields, size: content.byteLength }, uid);
  }

  private async insert(
    fields: Pick<ItemRecord, "ownerId" | "parentId" | "name" | "type" | "mimeType" | "size">,
    uid = newUid(),
  ): Promise<ItemRecord> {
    const item: ItemRecord = {
      uid,
      ...fields,
      updatedAt: new Date().toISOString(),
      isFavorite: false,
      isDeleted: false,
      shares: 0,
    };
    this.items.set(uid, item);
    await this.save();
    return item;
  }

  async update(
    item: ItemRecord,
    change: Partial<Pick<ItemRecord, "isFavorite" | "isDeleted" | "shares">>,
  ): Promise<ItemRecord> {
    Object.assign(item, change, { updatedAt: new Date().toISOString() });
    await this.save();
    return item;
  }

  /** Deletes the item for ever, a folder with everything below it, contents included. */
  async remove(item: ItemRecord): Promise<void> {
    const doomed = [item];
    for (let i = 0; i < doomed.length; i += 1) {
      const parentId = doomed[i].uid;
      doomed.push(...[...this.items.values()].filter((entry) => entry.parentId === parentId));
    }
    for (const entry of doomed) this.items.delete(entry.uid);
    await this.save();
    // The metadata no longer names them, so a blob left behind by a crash here is only litter.
    await Promise.all(
      doomed
        .filter((entry) => entry.type === "file")
        .map((entry) => rm(this.blobPath(entry.uid), { force: true })),
    );
  }

  readContent(item: ItemRecord): Promise<Buffer> {
    return readFile(this.blobPath(item.uid));
  }

  private blobPath(uid: string): string {
    if (!isUid(uid)) throw new Error(`not an item uid: ${uid}`);
    return join(this.folder, BLOB_FOLDER, uid);
  }
}
