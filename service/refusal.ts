// A request the service turns down: its status and the reason given in the JSON reply.
import type { ContentfulStatusCode } from "hono/utils/http-status";

export class Refusal extends Error {
  constructor(
    readonly status: ContentfulStatusCode,
    message: string,
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}
