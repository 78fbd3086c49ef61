// Typing in the search box against a service whose replies come back in any order: once every
// reply is in, the listing on show is always the last keystroke's. The keystrokes' pace and the
// replies' delays run on the fake clock.
import { act, fireEvent, screen } from "@testing-library/react";
import { delay, http, HttpResponse } from "msw";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { DRIVE_API, TOKEN_KEY } from "./config";
import { listingsOf, useDriveService } from "./operations/testContext";
import { renderPage } from "./test/renderPage";

const { server, sent } = useDriveService();

/** A small seeded generator (mulberry32), so that a failing order can be replayed. */
function seeded(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Lets `ms` of the fake clock pass, and all that falls due in it. */
const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** Runs the fake clock on, 10 ms at a time, until `sign` holds; fails after 10 s of it. */
async function passUntil(sign: () => boolean, what: string): Promise<void> {
  for (let ms = 0; !sign(); ms += 10) {
    if (ms >= 10_000) throw new Error(`${what}: not seen after 10 s`);
    await pass(10);
  }
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  localStorage.clear();
});

it.each([1, 2, 3, 4, 5, 6, 7, 8])(
  "shows the last of 20 keystrokes' listings, replies delayed by seed %i",
  async (seed) => {
    const random = seeded(seed);
    let pending = 0;
    server.use(
      http.get(`${DRIVE_API}/files`, async ({ request }) => {
        const search = new URL(request.url).searchParams.get("search") ?? "";
        pending++;
        await delay(Math.floor(random() * 300));
        pending--;
        return HttpResponse.json({
          files: [{ uid: search, name: `esito:${search}`, type: "file" }],
        });
      }),
    );
    localStorage.setItem(TOKEN_KEY, "kept");
    renderPage();
    await passUntil(() => screen.queryByText("esito:") !== null, "the first listing");
    const field = screen.getByPlaceholderText("Cerca...");

    let text = "";
    for (const key of "abcdefghijklmnopqrst") {
      text += key;
      fireEvent.change(field, { target: { value: text } });
      await pass(30);
    }
    await passUntil(
      () => pending === 0 && screen.queryByText("Caricamento...") === null,
      "the end of every listing",
    );
    expect(listingsOf(sent).filter((query) => query.startsWith("search="))).toHaveLength(20);
    expect(screen.getAllByRole("row")[1]).toHaveTextContent(`esito:${text}`);
  },
);
