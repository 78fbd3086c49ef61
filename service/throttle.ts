// Slows down password guessing. After a few failed attempts in a row, the one who made them
// must wait before trying again, twice as long after each further failure. An attempt counts
// from the moment it starts: guesses sent at once are counted as they arrive, before any of them
// has been checked, and those beyond the allowance are refused unchecked.
//
// Sign-in keeps two counts, one by client address and one by the e-mail tried: one address
// cannot guess at many accounts quickly, and many addresses cannot guess at one account quickly.
// Clients on this machine have no address count: they all come from a loopback address, which
// names the machine and none of them, so that one local process's failures would otherwise
// lock every local user out. The count by account holds for them as for everyone.

export interface ThrottleOptions {
  /** Failures allowed in a row before waits begin. */
  freeFailures: number;
  /** The first wait; each further failure doubles it, up to maxWaitMs. */
  firstWaitMs: number;
  maxWaitMs: number;
  /** A record with no failure for this long is forgotten. */
  forgetAfterMs: number;
  /** Keys (addresses, or e-mails) remembered at most; the longest quiet one is forgotten first. */
  maxKeys: number;
}

export const SIGN_IN_THROTTLE: ThrottleOptions = {
  freeFailures: 5,
  firstWaitMs: 1000,
  maxWaitMs: 60_000,
  forgetAfterMs: 15 * 60_000,
  maxKeys: 10_000,
};

interface Record {
  failures: number;
  lastFailure: number;
  blockedUntil: number;
  /** Attempts started and not yet ended. */
  pending: number;
}

/** How an attempt ended, for one count. */
export type Outcome = "failed" | "succeeded" | "kept";

export class FailureThrottle {
  /** Roughly in order of last failure, oldest first. */
  private readonly records = new Map<string, Record>();

  constructor(private readonly options: ThrottleOptions = SIGN_IN_THROTTLE) {}

  /**
   * Milliseconds before an attempt may start; 0 when it may start now. Once the attempts in
   * flight could use up the free failures, only one at a time: the next waits to be counted.
   */
  waitFor(key: string, now = Date.now()): number {
    const record = this.current(key, now);
    if (!record) return 0;
    const blocked = Math.max(0, record.blockedUntil - now);
    if (blocked > 0) return blocked;
    const counted = record.failures + record.pending;
    return record.pending > 0 && counted > this.options.freeFailures ? this.options.firstWaitMs : 0;
  }

  /** Starts an attempt that `waitFor` let through. */
  begin(key: string, now = Date.now()): void {
    const record = this.current(key, now);
    if (record) {
      record.pending += 1;
      return;
    }
    this.records.set(key, { failures: 0, lastFailure: now, blockedUntil: 0, pending: 1 });
    this.forgetOld(now);
  }

  /**
   * Ends an attempt that `begin` started: a failure counts, a success forgets the failures, and
   * "kept" (a success that should not wipe them) leaves them as they were.
   */
  end(key: string, outcome: Outcome, now = Date.now()): void {
    const record = this.records.get(key);
    if (record) record.pending = Math.max(0, record.pending - 1);
    if (outcome === "failed") this.failed(key, now);
    else if (outcome === "succeeded") this.succeeded(key);
    else if (record && record.failures === 0 && record.pending === 0) this.records.delete(key);
  }

  /** Counts a failure of an attempt. */
  failed(key: string, now = Date.now()): void {
    const old = this.records.get(key);
    const failures =
      old && now - old.lastFailure < this.options.forgetAfterMs ? old.failures + 1 : 1;
    this.records.delete(key);
    this.records.set(key, {
      failures,
      lastFailure: now,
      blockedUntil: now + this.waitAfter(failures),
      pending: old?.pending ?? 0,
    });
    this.forgetOld(now);
  }

  /** Forgets the key's failures. */
  succeeded(key: string): void {
    const record = this.records.get(key);
    if (record && record.pending > 0) Object.assign(record, { failures: 0, blockedUntil: 0 });
    else this.records.delete(key);
  }

  get size(): number {
    return this.records.size;
  }

  /** The key's record, with failures that are too old to count dropped. */
  private current(key: string, now: number): Record | undefined {
    const record = this.records.get(key);
    if (!record || now - record.lastFailure < this.options.forgetAfterMs) return record;
    if (record.pending === 0) {
      this.records.delete(key);
      return undefined;
    }
    return Object.assign(record, { failures: 0, blockedUntil: 0 });
  }

  private forgetOld(now: number): void {
    for (const [key, record] of this.records) {
      const quiet = now - record.lastFailure >= this.options.forgetAfterMs && record.pending === 0;
      if (this.records.size <= this.options.maxKeys && !quiet) break;
      this.records.delete(key);
    }
  }

  private waitAfter(failures: number): number {
    const { freeFailures, firstWaitMs, maxWaitMs } = this.options;
    const over = failures - freeFailures;
    return over > 0 ? Math.min(maxWaitMs, firstWaitMs * 2 ** Math.min(over - 1, 30)) : 0;
  }
}

/**
 * The two counts of sign-in: by client address and by the e-mail exactly as sent. An address
 * that is undefined (a client on this machine) has no count of its own.
 */
export class SignInThrottle {
  private readonly byAddress: FailureThrottle;
  private readonly byAccount: FailureThrottle;

  constructor(options: ThrottleOptions = SIGN_IN_THROTTLE) {
    this.byAddress = new FailureThrottle(options);
    this.byAccount = new FailureThrottle(options);
  }

  /** Milliseconds the address must still wait, whatever account it tries. */
  addressWait(address: string | undefined, now = Date.now()): number {
    return address === undefined ? 0 : this.byAddress.waitFor(address, now);
  }

  /**
   * Starts an attempt: the milliseconds to wait when the address or the account must wait, and
   * nothing is counted; else 0, and the attempt counts until `end`. An e-mail counts whether or
   * not it has an account, so that the waits do not tell which e-mails have one.
   */
  begin(address: string | undefined, email: string, now = Date.now()): number {
    const wait = Math.max(this.addressWait(address, now), this.byAccount.waitFor(email, now));
    if (wait > 0) return wait;
    if (address !== undefined) this.byAddress.begin(address, now);
    this.byAccount.begin(email, now);
    return 0;
  }

  /**
   * Ends an attempt. A success forgets the account's failures but not the address's, so that
   * signing in to an account of one's own does not buy more guesses at others.
   */
  end(address: string | undefined, email: string, succeeded: boolean, now = Date.now()): void {
    if (address !== undefined) this.byAddress.end(address, succeeded ? "kept" : "failed", now);
    this.byAccount.end(email, succeeded ? "succeeded" : "failed", now);
  }
}
