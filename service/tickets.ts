// Download tickets: random, short-lived credentials for one file, held in memory only. Every
// ticket lives as long as the others, so the table is in order of expiry: expired tickets are
// dropped from its front, and when it is full the oldest ticket goes.
import { randomBytes } from "node:crypto";

export interface Ticket {
  uid: string;
  accountId: string;
  expiresAt: number;
}

export const MAX_TICKETS = 10_000;

export class TicketTable {
  private readonly tickets = new Map<string, Ticket>();

  constructor(
    private readonly lifetimeMs: number,
    private readonly maxTickets = MAX_TICKETS,
  ) {}

  issue(uid: string, accountId: string, now = Date.now()): string {
    this.dropExpired(now);
    while (this.tickets.size >= this.maxTickets) {
      this.tickets.delete(this.tickets.keys().next().value!);
    }
    const ticket = randomBytes(32).toString("base64url");
    this.tickets.set(ticket, { uid, accountId, expiresAt: now + this.lifetimeMs });
    return ticket;
  }

  find(ticket: string, now = Date.now()): Ticket | undefined {
    this.dropExpired(now);
    return this.tickets.get(ticket);
  }

  get size(): number {
    return this.tickets.size;
  }

  private dropExpired(now: number): void {
    for (const [key, ticket] of this.tickets) {
      if (ticket.expiresAt > now) break;
      this.tickets.delete(key);
    }
  }
}
