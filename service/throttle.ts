// Slows down password guessing: after a few failed sign-ins in a row from one address, that
// address must wait before trying again, twice as long after each further failure.

export interface ThrottleOptions {
  /** Failures allowed in a row before waits begin. */
  freeFailures: number;
  /** The first wait; each further failure doubles it, up to maxWaitMs. */
  firstWaitMs: number;
  maxWaitMs: number;
  /** A record with no failure for this long is forgotten. */
  forgetAfterMs: number;
  /** Addresses remembered at most; the longest quiet one is forgotten first. */
  maxAddresses: number;
}

export const SIGN_IN_THROTTLE: ThrottleOptions = {
  freeFailures: 5,
  firstWaitMs: 1000,
  maxWaitMs: 60_000,
  forgetAfterMs: 15 * 60_000,
  maxAddresses: 10_000,
};

interface Record {
  failures: number;
  lastFailure: number;
  blockedUntil: number;
}

export class FailureThrottle {
  /** In order of last failure, oldest first. */
  private readonly records = new Map<string, Record>();

  constructor(private readonly options: ThrottleOptions = SIGN_IN_THROTTLE) {}

  /** Milliseconds the address must still wait; 0 when it may try now. */
  waitFor(address: string, now = Date.now()): number {
    const record = this.records.get(address);
    if (!record) return 0;
    if (now - record.lastFailure >= this.options.forgetAfterMs) {
      this.records.delete(address);
      return 0;
    }
    return Math.max(0, record.blockedUntil - now);
  }

  failed(address: string, now = Date.now()): void {
    const { freeFailures, firstWaitMs, maxWaitMs, forgetAfterMs, maxAddresses } = this.options;
    const old = this.records.get(address);
    const failures = old && now - old.lastFailure < forgetAfterMs ? old.failures + 1 : 1;
    const over = failures - freeFailures;
    const wait = over > 0 ? Math.min(maxWaitMs, firstWaitMs * 2 ** Math.min(over - 1, 30)) : 0;
    this.records.delete(address);
    this.records.set(address, { failures, lastFailure: now, blockedUntil: now + wait });
    for (const [key, record] of this.records) {
      if (this.records.size <= maxAddresses && now - record.lastFailure < forgetAfterMs) break;
      this.records.delete(key);
    }
  }

  succeeded(address: string): void {
    this.records.delete(address);
  }

  get size(): number {
    return this.records.size;
  }
}
