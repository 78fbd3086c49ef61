// The durable form of the drive's metadata: a snapshot file and a journal of the changes made
// since it. A change is one appended line; changes that arrive together share one flush. Once
// the journal outgrows the snapshot, a new snapshot replaces both (written whole, flushed and
// renamed into place), so a change costs the same whatever the number of items.
import { open, readFile, rename, type FileHandle } from "node:fs/promises";
import { dirname, join } from "node:path";

export const SNAPSHOT_FILE = "drive.json";
export const JOURNAL_FILE = "journal.log";

/** A snapshot as stored: the state after change number `seq`. */
export interface Snapshot<State> {
  seq: number;
  state: State;
}

interface Waiter {
  resolve(): void;
  reject(error: unknown): void;
}

/** Flushes a folder, so that a rename or a new file in it survives a crash. */
export async function syncFolder(folder: string): Promise<void> {
  const handle = await open(folder, "r");
  try {
    await handle.sync();
  } finally {
    await handle.close();
  }
}

/** Replaces a file whole: write a temporary file, flush it, rename it, flush the folder. */
export async function writeAtomically(path: string, data: string | Uint8Array): Promise<void> {
  const temporary = `${path}.tmp`;
  const handle = await open(temporary, "w", 0o600);
  try {
    await handle.writeFile(data);
    await handle.sync();
  } finally {
    await handle.close();
  }
  await rename(temporary, path);
  await syncFolder(dirname(path));
}

export interface Loaded<State, Change> {
  snapshot: Snapshot<State> | undefined;
  /** Changes newer than the snapshot, in the order they were made. */
  changes: Change[];
}

export class MetadataLog<State, Change> {
  private pending: { line: string; waiter: Waiter }[] = [];
  private flushing = false;
  private failure: unknown;
  /** Changes in the journal file since the last snapshot. */
  private journalLength: number;

  private constructor(
    private readonly folder: string,
    private readonly handle: FileHandle,
    private seq: number,
    journalLength: number,
    private readonly snapshotOf: () => State,
    private readonly compactAfter: () => number,
  ) {
    this.journalLength = journalLength;
  }

  /**
   * Reads the snapshot and the journal. A last journal line cut short by a crash was never
   * acknowledged: it is dropped. Any other damage stops the service, leaving the files as
   * they are.
   */
  static async open<State, Change>(
    folder: string,
    snapshotOf: () => State,
    compactAfter: () => number,
    readSnapshot: (parsed: unknown, path: string) => Snapshot<State>,
  ): Promise<{ log: MetadataLog<State, Change>; loaded: Loaded<State, Change> }> {
    const snapshotPath = join(folder, SNAPSHOT_FILE);
    let snapshot: Snapshot<State> | undefined;
    try {
      snapshot = readSnapshot(JSON.parse(await readFile(snapshotPath, "utf8")), snapshotPath);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "ENOENT") throw error;
    }

    const journalPath = join(folder, JOURNAL_FILE);
    const handle = await open(journalPath, "a+", 0o600);
    try {
      const bytes = await handle.readFile();
      const changes: Change[] = [];
      let seq = snapshot?.seq ?? 0;
      let good = 0;
      let lines = 0;
      while (good < bytes.length) {
        const end = bytes.indexOf(0x0a, good);
        if (end < 0) break; // a torn last line
        let entry: { seq: number; change: Change };
        try {
          entry = JSON.parse(bytes.toString("utf8", good, end)) as { seq: number; change: Change };
        } catch {
          throw new Error(`${journalPath}: damaged line at byte ${good}`);
        }
        if (typeof entry.seq !== "number") throw new Error(`${journalPath}: line without seq`);
        if (entry.seq > seq) {
          if (entry.seq !== seq + 1) throw new Error(`${journalPath}: change ${seq + 1} missing`);
          changes.push(entry.change);
          seq = entry.seq;
        }
        lines += 1;
        good = end + 1;
      }
      if (good < bytes.length) {
        await handle.truncate(good);
        await handle.sync();
      }
      const log = new MetadataLog<State, Change>(
        folder,
        handle,
        seq,
        lines,
        snapshotOf,
        compactAfter,
      );
      return { log, loaded: { snapshot, changes } };
    } catch (error) {
      await handle.close();
      throw error;
    }
  }

  /**
   * Records a change that has just been applied in memory; the promise settles once it is on
   * disk. Changes reach the disk in the order they were recorded.
   */
  record(change: Change): Promise<void> {
    if (this.failure !== undefined) return Promise.reject(this.failure);
    this.seq += 1;
    const line = `${JSON.stringify({ seq: this.seq, change })}\n`;
    return new Promise((resolve, reject) => {
      this.pending.push({ line, waiter: { resolve, reject } });
      if (!this.flushing) void this.flush();
    });
  }

  /** Set when a write failed: memory may then be ahead of the disk, so no change is taken. */
  get failed(): unknown {
    return this.failure;
  }

  /** Waits until every change recorded so far is on disk. */
  async settled(): Promise<void> {
    while (this.flushing) await new Promise((resolve) => setImmediate(resolve));
  }

  async close(): Promise<void> {
    await this.settled();
    await this.handle.close();
  }

  private async flush(): Promise<void> {
    this.flushing = true;
    while (this.pending.length > 0) {
      const batch = this.pending;
      this.pending = [];
      try {
        if (this.journalLength + batch.length > this.compactAfter()) {
          await this.compact();
        } else {
          await this.handle.appendFile(batch.map((entry) => entry.line).join(""));
          await this.handle.datasync();
          this.journalLength += batch.length;
        }
        for (const { waiter } of batch) waiter.resolve();
      } catch (error) {
        this.failure = error;
        for (const { waiter } of [...batch, ...this.pending]) waiter.reject(error);
        this.pending = [];
      }
    }
    this.flushing = false;
  }

  /**
   * Writes the state held in memory as the new snapshot, then empties the journal. The state
   * already holds every recorded change, those still waiting included; a crash between the two
   * steps leaves journal lines the snapshot already holds, which reading skips.
   */
  private async compact(): Promise<void> {
    const text = JSON.stringify({ seq: this.seq, ...this.snapshotOf() });
    const covered = this.pending;
    this.pending = [];
    try {
      await writeAtomically(join(this.folder, SNAPSHOT_FILE), text);
      await this.handle.truncate(0);
      await this.handle.sync();
    } catch (error) {
      this.pending = [...covered, ...this.pending];
      throw error;
    }
    this.journalLength = 0;
    // Changes that were waiting when the state was taken are held by the snapshot.
    for (const { waiter } of covered) waiter.resolve();
  }
}
