// Typing in the search box against a service whose replies come back in any order: once every
// reply is in, the listing on show is always the last keystroke's.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { delay, http, HttpResponse } from "msw";
import { afterEach, expect, it } from "vitest";
import { App } from "./App";
import { DRIVE_API, TOKEN_KEY } from "./config";
import { listingsOf, useDriveService } from "./operations/testContext";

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

const pause = (ms: number) => act(() => new Promise<void>((resolve) => setTimeout(resolve, ms)));

afterEach(() => localStorage.clear());

it.each([1, 2, 3, 4, 5, 6, 7, 8])(
  "shows the last of 20 keystrokes' listings, replies delayed by seed %i",
  { timeout: 30_000 },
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
    render(<App />);
    const field = await screen.findByPlaceholderText("Cerca...");
    await screen.findByText("esito:");

    let text = "";
    for (const key of "abcdefghijklmnopqrst") {
      text += key;
      fireEvent.change(field, { target: { value: text } });
      await pause(30);
    }
    while (pending > 0) await pause(10);
    await pause(10);
    expect(listingsOf(sent).filter((query) => query.startsWith("search="))).toHaveLength(20);
    expect(screen.queryByText("Caricamento...")).not.toBeInTheDocument();
    expect(screen.getAllByRole("row")[1]).toHaveTextContent(`esito:${text}`);
  },
);
