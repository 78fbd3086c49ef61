// Test fixtures for the operations: a page context over a plain record, and the drive service
// played by MSW on the real fetch, logging every request that reaches it.
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { afterAll, afterEach, beforeAll } from "vitest";
import { DRIVE_API, SERVICE_ORIGIN } from "../config";
import { initialState, type PageContext, type PageState } from "../state";

export const TOKEN = "tok-123";

export interface TestContext {
  ctx: PageContext;
  state(): PageState;
  /** Every patch passed to `set`, in order. */
  patches: Partial<PageState>[];
  /** Addresses handed to `openWindow`. */
  opened: string[];
}

/** A signed-in main view at the root, changed by `overrides`. */
export function makeContext(
  overrides: Partial<PageState> = {},
  platform = "Linux x86_64",
): TestContext {
  let state: PageState = {
    ...initialState({ getItem: () => null }),
    view: "main",
    authToken: TOKEN,
    ...overrides,
  };
  const patches: Partial<PageState>[] = [];
  const opened: string[] = [];
  const ctx: PageContext = {
    get: () => state,
    set(patch) {
      patches.push(patch);
      state = { ...state, ...patch };
    },
    storage: { getItem: () => null, setItem: () => {}, removeItem: () => {} },
    openWindow: (url) => opened.push(url),
    platform: () => platform,
  };
  return { ctx, state: () => state, patches, opened };
}

export interface SentRequest {
  method: string;
  url: string;
  /** A copy whose body the test may read. */
  request: Request;
}

/** The selector of each listing request sent so far: what follows "files?". */
export function listingsOf(sent: readonly SentRequest[]): string[] {
  const prefix = `${DRIVE_API}/files?`;
  return sent
    .filter((r) => r.method === "GET" && r.url.startsWith(prefix))
    .map((r) => r.url.slice(prefix.length));
}

/**
 * Starts the service for the test file: listings are empty, writes succeed, item reads give a
 * download link, and the update check finds nothing. Tests replace handlers with `server.use`.
 */
export function useDriveService() {
  const sent: SentRequest[] = [];
  const server = setupServer(
    http.get(`${DRIVE_API}/files`, () => HttpResponse.json({ files: [], breadcrumb: [] })),
    http.post(`${DRIVE_API}/files`, () => HttpResponse.json({}, { status: 201 })),
    http.get(`${DRIVE_API}/files/:uid`, ({ params }) =>
      HttpResponse.json({
        downloadUrl: `https://eu1.storage.orvella.invalid/${String(params.uid)}`,
      }),
    ),
    http.put(`${DRIVE_API}/files/:uid`, () => HttpResponse.json({})),
    http.delete(`${DRIVE_API}/files/:uid`, () => new HttpResponse(null, { status: 204 })),
    http.get(`${SERVICE_ORIGIN}/api/updates`, () => new HttpResponse(null, { status: 204 })),
  );
  server.events.on("request:start", ({ request }) => {
    sent.push({ method: request.method, url: request.url, request: request.clone() });
  });
  beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
  afterEach(() => {
    server.resetHandlers();
    sent.length = 0;
  });
  afterAll(() => server.close());
  return { server, sent };
}

/** The parts of a multipart body: names with their text values or file names and types. */
export async function formParts(request: Request): Promise<[string, string][]> {
  const parts: [string, string][] = [];
  for (const [name, value] of await request.formData()) {
    // The form's files come from the runtime's fetch, not the test window's File class.
    parts.push([name, typeof value === "string" ? value : `file ${value.name} (${value.type})`]);
  }
  return parts;
}
