// The drive's data: accounts, sessions and items, kept in memory with the indexes the listings
// need and made durable through the metadata log (journal.ts); file contents are blobs named by
// item uid. Every change of an account's items is checked and applied under that account's
// lock, so two changes never both pass a check that only one of them may pass.
import { createHash, randomBytes } from "node:crypto";
import { mkdir, open, readdir, rename, rm, type FileHandle } from "node:fs/promises";
import { join } from "node:path";
import type { Crumb, DriveItem, ItemType, StorageUsage } from "../src/api/types";
import { MetadataLog, SNAPSHOT_FILE, syncFolder, type Snapshot } from "./journal";
import { Refusal } from "./refusal";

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

interface State {
  version: 1;
  accounts: Account[];
  sessions: Session[];
  items: ItemRecord[];
}

type Change =
  | { kind: "account"; account: Account }
  /** A new session, and the sessions it ends (token hashes) to stay within the limits. */
  | { kind: "session"; session: Session; ended?: string[] }
  | { kind: "item"; item: ItemRecord }
  | { kind: "remove"; uids: string[] };

const BLOB_FOLDER = "blobs";
/** Uploads in progress; whatever is here at start-up was left by a crash. */
const UPLOAD_FOLDER = "uploads";
const SESSION_LIFETIME_MS = 30 * 24 * 60 * 60 * 1000;

export interface SessionLimits {
  /** Sessions kept for one account; a new one ends the account's oldest. */
  perAccount: number;
  /** Sessions kept in all; a new one ends the oldest of any account. */
  total: number;
}

export const SESSION_LIMITS: SessionLimits = { perAccount: 32, total: 10_000 };
/** The journal is folded into a new snapshot once it holds this many changes, or more items. */
const MIN_JOURNAL_CHANGES = 10_000;
/** Uids are 12 random bytes in URL-safe Base64. */
const UID_PATTERN = /^[A-Za-z0-9_-]{16}$/;

/**
 * What a listing shows: candidates in listing order, copied when it is asked for, and the test
 * that each must pass, made as the reply is written.
 */
export interface Selection {
  candidates: readonly ItemRecord[];
  keep(item: ItemRecord): boolean;
}

/** The selected items, all at once. */
export function selected({ candidates, keep }: Selection): ItemRecord[] {
  return candidates.filter((item) => keep(item));
}

export function newUid(): string {
  return randomBytes(12).toString("base64url");
}

export function isUid(value: unknown): value is string {
  return typeof value === "string" && UID_PATTERN.test(value);
}

function hashToken(token: string): string {
  return createHash("sha256").update(token).digest("hex");
}

/** One collator for the service's life: making one per comparison costs more than the sort. */
const collator = new Intl.Collator("it", { numeric: true, sensitivity: "base" });

/**
 * Listing order: folders first, then names as an Italian reader orders them. Names the collator
 * finds equal go by their code units, then by uid, so that every item has one place.
 */
const byKindThenName = (a: ItemRecord, b: ItemRecord): number => {
  if (a.type !== b.type) return a.type === "folder" ? -1 : 1;
  return (
    collator.compare(a.name, b.name) ||
    (a.name < b.name ? -1 : a.name > b.name ? 1 : 0) ||
    (a.uid < b.uid ? -1 : a.uid > b.uid ? 1 : 0)
  );
};

/** A name as searches match it: lower case, Unicode composed form. */
export function searchKey(name: string): string {
  return name.normalize("NFC").toLocaleLowerCase("it").normalize("NFC");
}

/**
 * Items kept in listing order as they come and go, so that a listing reads them without
 * sorting. While the drive is read at start-up they are only gathered, and put in order once.
 */
class Ordered {
  private list: ItemRecord[] = [];
  /** Gathered while the drive is read, by uid. */
  private gathered: Map<string, ItemRecord> | undefined;

  constructor(gathering: boolean) {
    if (gathering) this.gathered = new Map();
  }

  get size(): number {
    return this.gathered?.size ?? this.list.length;
  }

  /** The items in listing order. */
  get items(): readonly ItemRecord[] {
    this.settle();
    return this.list;
  }

  add(item: ItemRecord): void {
    if (this.gathered) this.gathered.set(item.uid, item);
    else this.list.splice(this.place(item), 0, item);
  }

  /** Removes the item, given as the record that was added. */
  delete(item: ItemRecord): void {
    if (this.gathered) {
      this.gathered.delete(item.uid);
      return;
    }
    const at = this.place(item);
    if (this.list[at]?.uid === item.uid) this.list.splice(at, 1);
  }

  /** Removes many items at once: one pass instead of one move of the rest for each. */
  deleteAll(uids: ReadonlySet<string>): void {
    this.settle();
    this.list = this.list.filter((item) => !uids.has(item.uid));
  }

  /** Puts the gathered items in order; `inOrder`, when given, is all of them already in order. */
  settle(inOrder?: ItemRecord[]): void {
    if (!this.gathered) return;
    const gathered = this.gathered;
    this.gathered = undefined;
    this.list =
      inOrder?.length === gathered.size ? inOrder : [...gathered.values()].sort(byKindThenName);
  }

  /** Where the item is, or would go: the first place whose item does not come before it. */
  private place(item: ItemRecord): number {
    let low = 0;
    let high = this.list.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (byKindThenName(this.list[mid]!, item) < 0) low = mid + 1;
      else high = mid;
    }
    return low;
  }
}

function readState(parsed: unknown, path: string): Snapshot<State> {
  const data = parsed as Partial<State> & { seq?: number };
  if (
    data?.version !== 1 ||
    !Array.isArray(data.accounts) ||
    !Array.isArray(data.items) ||
    !Array.isArray(data.sessions)
  ) {
    throw new Error(`${path} is not a drive metadata file of a known version`);
  }
  const { seq = 0, ...state } = data as State & { seq?: number };
  return { seq, state };
}

/** Serialises async work by key; a key's queue is forgotten once it runs empty. */
class KeyedLock {
  private readonly tails = new Map<string, Promise<unknown>>();

  run<T>(key: string, work: () => Promise<T>): Promise<T> {
    const result = (this.tails.get(key) ?? Promise.resolve()).then(work);
    const tail = result.catch(() => undefined);
    this.tails.set(key, tail);
    void tail.then(() => {
      if (this.tails.get(key) === tail) this.tails.delete(key);
    });
    return result;
  }
}

/**
 * An upload in progress: its bytes go to a file of their own under the uploads folder, and
 * the quota it may use is set aside while it runs, so that uploads running side by side
 * cannot together pass the quota.
 */
export class Upload {
  private written = 0;
  private reserved = 0;
  private closed = false;

  constructor(
    private readonly store: DriveStore,
    readonly account: Account,
    readonly path: string,
    private readonly handle: FileHandle,
  ) {}

  get size(): number {
    return this.written;
  }

  /** Sets aside room for at least this many bytes, or refuses with 413. */
  expect(bytes: number): void {
    if (bytes <= this.reserved) return;
    this.store.reserve(this.account, bytes - this.reserved);
    this.reserved = bytes;
  }

  async write(piece: Uint8Array): Promise<void> {
    this.expect(this.written + piece.byteLength);
    let offset = 0;
    while (offset < piece.byteLength) {
      const { bytesWritten } = await this.handle.write(piece, offset);
      offset += bytesWritten;
    }
    this.written += piece.byteLength;
  }

  /** Flushes the content to disk and closes the file. */
  async finish(): Promise<void> {
    await this.handle.sync();
    await this.close();
  }

  /** Gives back the room set aside; the file itself is removed by whoever ends the upload. */
  release(): void {
    this.store.reserve(this.account, -this.reserved);
    this.reserved = 0;
  }

  async discard(): Promise<void> {
    this.release();
    await this.close();
    await rm(this.path, { force: true });
  }

  private async close(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    await this.handle.close();
  }
}

export class DriveStore {
  private readonly accounts = new Map<string, Account>();
  private readonly accountsByEmail = new Map<string, Account>();
  private readonly sessions = new Map<string, Session>();
  private readonly items = new Map<string, ItemRecord>();
  /** Items by owner, in listing order, for search and the trash. */
  private readonly owned = new Map<string, Ordered>();
  /** Items by parent, in listing order: a folder's uid, or rootKey(owner) for the top level. */
  private readonly children = new Map<string, Ordered>();
  /** Entries of each folder that are not in the trash, by folder uid. */
  private readonly shownChildren = new Map<string, number>();
  /** Each item's name as searches match it. */
  private readonly searchKeys = new WeakMap<ItemRecord, string>();
  /** True while the drive is read at start-up: the orders are made once it is all in. */
  private gathering = true;
  private readonly usedBytes = new Map<string, number>();
  /** Bytes set aside by uploads in progress, by account. */
  private readonly reservedBytes = new Map<string, number>();
  private readonly locks = new KeyedLock();
  private log!: MetadataLog<State, Change>;

  private constructor(
    private readonly folder: string,
    private readonly sessionLimits: SessionLimits,
  ) {}

  /**
   * Opens the store in folder, creating it empty when there is none; `created` tells which.
   * Leftovers of a crash are swept: unfinished uploads and blobs no item names.
   */
  static async open(
    folder: string,
    {
      snapshotEvery,
      sessionLimits = SESSION_LIMITS,
    }: { snapshotEvery?: number; sessionLimits?: SessionLimits } = {},
  ): Promise<{ store: DriveStore; created: boolean }> {
    await mkdir(join(folder, BLOB_FOLDER), { recursive: true, mode: 0o700 });
    await mkdir(join(folder, UPLOAD_FOLDER), { recursive: true, mode: 0o700 });
    const store = new DriveStore(folder, sessionLimits);
    const { log, loaded } = await MetadataLog.open<State, Change>(
      folder,
      () => store.state(),
      // A snapshot costs as much as the items it holds: taken once the journal holds as many
      // changes, its cost per change stays the same whatever the size of the drive.
      () => snapshotEvery ?? Math.max(MIN_JOURNAL_CHANGES, store.items.size),
      readState,
    );
    store.log = log;
    const created = loaded.snapshot === undefined && loaded.changes.length === 0;
    const snapshot = loaded.snapshot?.state;
    for (const account of snapshot?.accounts ?? []) store.apply({ kind: "account", account });
    for (const session of snapshot?.sessions ?? []) store.apply({ kind: "session", session });
    for (const item of snapshot?.items ?? []) store.apply({ kind: "item", item });
    for (const change of loaded.changes) store.apply(change);
    store.settleOrder();
    await store.sweep();
    return { store, created };
  }

  /**
   * Puts every list in order once the drive is read: each account's items are sorted, and each
   * folder's entries taken from that order.
   */
  private settleOrder(): void {
    this.gathering = false;
    const byParent = new Map<string, ItemRecord[]>();
    for (const owned of this.owned.values()) {
      for (const item of owned.items) {
        const siblings = byParent.get(parentKey(item));
        if (siblings) siblings.push(item);
        else byParent.set(parentKey(item), [item]);
      }
    }
    for (const [key, entries] of this.children) entries.settle(byParent.get(key));
  }

  /** Removes unfinished uploads and blobs that no item names. */
  private async sweep(): Promise<void> {
    await rm(join(this.folder, `${SNAPSHOT_FILE}.tmp`), { force: true });
    for (const name of await readdir(join(this.folder, UPLOAD_FOLDER))) {
      await rm(join(this.folder, UPLOAD_FOLDER, name), { force: true, recursive: true });
    }
    for (const name of await readdir(join(this.folder, BLOB_FOLDER))) {
      if (this.items.get(name)?.type !== "file") {
        await rm(join(this.folder, BLOB_FOLDER, name), { force: true, recursive: true });
      }
    }
  }

  /** Waits until every change made so far is on disk. */
  flush(): Promise<void> {
    return this.log.settled();
  }

  async close(): Promise<void> {
    await this.log.close();
  }

  private state(): State {
    const now = Date.now();
    return {
      version: 1,
      accounts: [...this.accounts.values()],
      sessions: [...this.sessions.values()].filter((session) => session.expiresAt > now),
      items: [...this.items.values()],
    };
  }

  /** Applies a change in memory and records it; the promise settles once it is on disk. */
  private commit(change: Change): Promise<void> {
    if (this.log.failed !== undefined) {
      throw new Refusal(503, "the drive's data cannot be written; restart the service");
    }
    this.apply(change);
    return this.log.record(change);
  }

  private apply(change: Change): void {
    switch (change.kind) {
      case "account":
        this.accounts.set(change.account.id, change.account);
        this.accountsByEmail.set(change.account.email, change.account);
        break;
      case "session":
        for (const tokenHash of change.ended ?? []) this.sessions.delete(tokenHash);
        this.sessions.set(change.session.tokenHash, change.session);
        break;
      case "item": {
        const old = this.items.get(change.item.uid);
        if (old) this.unindex(old);
        this.index(change.item);
        break;
      }
      case "remove": {
        const doomed = change.uids.flatMap((uid) => this.items.get(uid) ?? []);
        // Many items at once (a large folder) leave their lists in one pass each.
        const many = !this.gathering && doomed.length > 64;
        for (const item of doomed) this.unindex(item, !many);
        if (many) {
          const uids = new Set(doomed.map((item) => item.uid));
          for (const owner of new Set(doomed.map((item) => item.ownerId))) {
            this.owned.get(owner)?.deleteAll(uids);
          }
          for (const key of new Set(doomed.map(parentKey))) {
            const siblings = this.children.get(key);
            siblings?.deleteAll(uids);
            if (siblings?.size === 0) this.children.delete(key);
          }
        }
        break;
      }
      default:
        change satisfies never;
    }
  }

  private index(item: ItemRecord): void {
    this.items.set(item.uid, item);
    this.searchKeys.set(item, searchKey(item.name));
    this.listOf(this.owned, item.ownerId).add(item);
    this.listOf(this.children, parentKey(item)).add(item);
    this.usedBytes.set(item.ownerId, (this.usedBytes.get(item.ownerId) ?? 0) + item.size);
    if (!item.isDeleted && item.parentId !== null) this.countShown(item.parentId, 1);
  }

  /** Takes the item out of the indexes; its place in the lists too unless `lists` is false. */
  private unindex(item: ItemRecord, lists = true): void {
    this.items.delete(item.uid);
    if (lists) {
      this.owned.get(item.ownerId)?.delete(item);
      const siblings = this.children.get(parentKey(item));
      siblings?.delete(item);
      if (siblings?.size === 0) this.children.delete(parentKey(item));
    }
    this.usedBytes.set(item.ownerId, (this.usedBytes.get(item.ownerId) ?? 0) - item.size);
    if (!item.isDeleted && item.parentId !== null) this.countShown(item.parentId, -1);
  }

  private listOf(map: Map<string, Ordered>, key: string): Ordered {
    let list = map.get(key);
    if (!list) map.set(key, (list = new Ordered(this.gathering)));
    return list;
  }

  private countShown(folderUid: string, change: number): void {
    const count = (this.shownChildren.get(folderUid) ?? 0) + change;
    if (count === 0) this.shownChildren.delete(folderUid);
    else this.shownChildren.set(folderUid, count);
  }

  // Accounts and sessions.

  findAccount(email: string): Account | undefined {
    return this.accountsByEmail.get(email);
  }

  async addAccount(email: string, passwordHash: string, quotaBytes: number): Promise<Account> {
    if (this.accountsByEmail.has(email)) throw new Error(`${email} has an account already`);
    const account: Account = { id: newUid(), email, passwordHash, quotaBytes };
    await this.commit({ kind: "account", account });
    return account;
  }

  /**
   * Issues a new bearer token for the account. Within the limits, the oldest sessions (of the
   * account, then of all) end to make room: sign-ins without end cannot fill the service.
   */
  async createSession(accountId: string, now = Date.now()): Promise<string> {
    for (const [key, session] of this.sessions) {
      if (session.expiresAt <= now) this.sessions.delete(key);
    }
    const token = randomBytes(32).toString("base64url");
    const session = {
      tokenHash: hashToken(token),
      accountId,
      expiresAt: now + SESSION_LIFETIME_MS,
    };
    await this.commit({ kind: "session", session, ended: this.sessionsToEnd(accountId) });
    return token;
  }

  /** The sessions, oldest first, that end so that one more of the account stays within the limits. */
  private sessionsToEnd(accountId: string): string[] {
    const { perAccount, total } = this.sessionLimits;
    // Sessions are kept in the order they began.
    const all = [...this.sessions.values()];
    const own = all.filter((session) => session.accountId === accountId);
    const ended = new Set(own.slice(0, Math.max(0, own.length + 1 - perAccount)));
    for (const session of all) {
      if (all.length + 1 - ended.size <= total) break;
      ended.add(session);
    }
    return [...ended].map((session) => session.tokenHash);
  }

  accountForToken(token: string, now = Date.now()): Account | undefined {
    const session = this.sessions.get(hashToken(token));
    return session && session.expiresAt > now ? this.accounts.get(session.accountId) : undefined;
  }

  // Items: reading.

  /** The account's item with this uid, or nothing (also for a malformed uid). */
  item(accountId: string, uid: unknown): ItemRecord | undefined {
    const item = isUid(uid) ? this.items.get(uid) : undefined;
    return item?.ownerId === accountId ? item : undefined;
  }

  private ownedItems(accountId: string): readonly ItemRecord[] {
    return this.owned.get(accountId)?.items ?? [];
  }

  private childrenOf(key: string): readonly ItemRecord[] {
    return this.children.get(key)?.items ?? [];
  }

  /** The entries of a folder (or of the root, for null) that are not in the trash. */
  folderEntries(accountId: string, parentId: string | null): Selection {
    return {
      candidates: [...this.childrenOf(parentId ?? rootKey(accountId))],
      keep: (item) => !item.isDeleted,
    };
  }

  /**
   * Items whose name holds the text, ignoring case, in every folder; trashed ones excepted.
   * Names and text are compared in their composed form, however either was written.
   */
  search(accountId: string, text: string): Selection {
    const needle = searchKey(text);
    return {
      candidates: [...this.ownedItems(accountId)],
      keep: (item) =>
        (this.searchKeys.get(item) ?? searchKey(item.name)).includes(needle) && !this.inTrash(item),
    };
  }

  /** Items moved to the trash, from every folder. */
  trash(accountId: string): Selection {
    return { candidates: [...this.ownedItems(accountId)], keep: (item) => item.isDeleted };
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
    const used = this.usedBytes.get(account.id) ?? 0;
    const limit = account.quotaBytes;
    return { used, limit, percentage: Math.round((used / limit) * 1000) / 10 };
  }

  /** Wire records of the items, each folder with the number of entries it shows when opened. */
  toWire(items: ItemRecord[]): DriveItem[] {
    return items.map((item) => ({
      uid: item.uid,
      name: item.name,
      type: item.type,
      mimeType: item.mimeType,
      size: item.size,
      updatedAt: item.updatedAt,
      isFavorite: item.isFavorite,
      en: {
        shares: item.shares,
        children: item.type === "folder" ? (this.shownChildren.get(item.uid) ?? 0) : 0,
      },
    }));
  }

  // Items: changes. Each runs under the account's lock and checks what it relies on there.

  /** The folder a new item goes into: null for the root, else an existing folder. */
  private checkParent(accountId: string, parentId: string | null): void {
    if (parentId !== null && this.item(accountId, parentId)?.type !== "folder") {
      throw new Refusal(404, "no such folder");
    }
  }

  private newItem(
    fields: Pick<ItemRecord, "ownerId" | "parentId" | "name" | "type" | "mimeType" | "size">,
    uid = newUid(),
  ): ItemRecord {
    const now = new Date().toISOString();
    const name = fields.name.normalize("NFC");
    return { uid, ...fields, name, updatedAt: now, isFavorite: false, isDeleted: false, shares: 0 };
  }

  async createFolder(
    accountId: string,
    name: string,
    parentId: string | null,
  ): Promise<ItemRecord> {
    const { item, written } = await this.locks.run(accountId, async () => {
      this.checkParent(accountId, parentId);
      const fields = { ownerId: accountId, parentId, name, mimeType: null, size: 0 };
      const item = this.newItem({ ...fields, type: "folder" });
      return { item, written: this.commit({ kind: "item", item }) };
    });
    await written;
    return item;
  }

  /** Sets aside (or, with a negative count, gives back) room in the account's quota. */
  reserve(account: Account, bytes: number): void {
    const reserved = this.reservedBytes.get(account.id) ?? 0;
    const used = this.usedBytes.get(account.id) ?? 0;
    if (bytes > 0 && used + reserved + bytes > account.quotaBytes) {
      throw new Refusal(413, "storage quota exceeded");
    }
    if (reserved + bytes === 0) this.reservedBytes.delete(account.id);
    else this.reservedBytes.set(account.id, reserved + bytes);
  }

  /** Starts an upload: a new file under the uploads folder. */
  async startUpload(account: Account): Promise<Upload> {
    const path = join(this.folder, UPLOAD_FOLDER, newUid());
    const handle = await open(path, "wx", 0o600);
    return new Upload(this, account, path, handle);
  }

  /**
   * Turns a finished upload into a file of the account. The folder and the quota are checked
   * again under the lock, against changes made while the bytes were arriving; a refused upload
   * leaves nothing behind.
   */
  async commitUpload(
    upload: Upload,
    name: string,
    mimeType: string,
    parentId: string | null,
  ): Promise<ItemRecord> {
    const account = upload.account;
    try {
      await upload.finish();
      const { item, written } = await this.locks.run(account.id, async () => {
        this.checkParent(account.id, parentId);
        if ((this.usedBytes.get(account.id) ?? 0) + upload.size > account.quotaBytes) {
          throw new Refusal(413, "storage quota exceeded");
        }
        const uid = newUid();
        await rename(upload.path, this.blobPath(uid));
        await syncFolder(join(this.folder, BLOB_FOLDER));
        const fields = { ownerId: account.id, parentId, name, type: "file", mimeType } as const;
        const item = this.newItem({ ...fields, size: upload.size }, uid);
        upload.release();
        return { item, written: this.commit({ kind: "item", item }) };
      });
      await written;
      return item;
    } finally {
      await upload.discard();
    }
  }

  /** Stores a file whose content is at hand (the demo files). */
  async addFile(
    account: Account,
    name: string,
    mimeType: string,
    parentId: string | null,
    content: Uint8Array,
  ): Promise<ItemRecord> {
    const upload = await this.startUpload(account);
    try {
      await upload.write(content);
    } catch (error) {
      await upload.discard();
      throw error;
    }
    return this.commitUpload(upload, name, mimeType, parentId);
  }

  async update(
    accountId: string,
    uid: string,
    change: Partial<Pick<ItemRecord, "isFavorite" | "isDeleted" | "shares">>,
  ): Promise<ItemRecord> {
    const { item, written } = await this.locks.run(accountId, async () => {
      const old = this.item(accountId, uid);
      if (!old) throw new Refusal(404, "no such item");
      const item = { ...old, ...change, updatedAt: new Date().toISOString() };
      return { item, written: this.commit({ kind: "item", item }) };
    });
    await written;
    return item;
  }

  /** Deletes the item for ever, a folder with everything below it, contents included. */
  async remove(accountId: string, uid: string): Promise<void> {
    const { doomed, written } = await this.locks.run(accountId, async () => {
      const item = this.item(accountId, uid);
      if (!item) throw new Refusal(404, "no such item");
      const doomed = [item];
      for (let i = 0; i < doomed.length; i += 1) doomed.push(...this.childrenOf(doomed[i]!.uid));
      const uids = doomed.map((entry) => entry.uid);
      return { doomed, written: this.commit({ kind: "remove", uids }) };
    });
    await written;
    // The metadata no longer names them, so a blob left behind by a crash here is swept at
    // the next start.
    await Promise.all(
      doomed
        .filter((entry) => entry.type === "file")
        .map((entry) => rm(this.blobPath(entry.uid), { force: true })),
    );
  }

  /** Opens a file's content for reading. */
  openContent(item: ItemRecord): Promise<FileHandle> {
    return open(this.blobPath(item.uid), "r");
  }

  private blobPath(uid: string): string {
    if (!isUid(uid)) throw new Error(`not an item uid: ${uid}`);
    return join(this.folder, BLOB_FOLDER, uid);
  }
}

function rootKey(accountId: string): string {
  return `root:${accountId}`;
}

function parentKey(item: ItemRecord): string {
  return item.parentId ?? rootKey(item.ownerId);
}
