// Web storage that refuses (full, disabled, or denied to the page) never breaks the page: the
// token is then held for the session only.
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DRIVE_API, SERVICE_ORIGIN, TOKEN_KEY } from "./config";
import { listingsOf, useDriveService } from "./operations/testContext";
import { renderPage } from "./test/renderPage";

const { server, sent } = useDriveService();
const FILES = `${DRIVE_API}/files`;
const LOGIN = `${SERVICE_ORIGIN}/api/auth/login`;
const LISTING = { files: [{ uid: "d1", name: "Documenti", type: "folder" }], breadcrumb: [] };

const refusal = (name: string) => () => {
  throw new DOMException("refused", name);
};

/** Makes every use of web storage, or of one of its calls, throw as a refusing web view does. */
const refuse = {
  everything: () =>
    vi.spyOn(window, "localStorage", "get").mockImplementation(refusal("SecurityError")),
  reads: () => vi.spyOn(Storage.prototype, "getItem").mockImplementation(refusal("SecurityError")),
  writes: () =>
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(refusal("QuotaExceededError")),
  removals: () =>
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(refusal("SecurityError")),
};

async function signInWithTheForm() {
  await userEvent.type(screen.getByPlaceholderText("Email"), "a@b.it");
  await userEvent.type(screen.getByPlaceholderText("Password"), "pw");
  await userEvent.click(screen.getByRole("button", { name: "Accedi" }));
}

beforeEach(() => {
  localStorage.clear();
  server.use(
    http.get(FILES, () => HttpResponse.json(LISTING)),
    http.post(LOGIN, () => HttpResponse.json({ token: "fresh" })),
  );
});
afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("web storage that refuses", () => {
  it.each([["everything" as const], ["reads" as const]])(
    "refusing %s at start shows the sign-in view and probes nothing",
    async (what) => {
      localStorage.setItem(TOKEN_KEY, "kept");
      refuse[what]();
      renderPage();
      expect(screen.getByRole("button", { name: "Accedi" })).toBeInTheDocument();
      // The sign-in is the first request: no probe went before it.
      await signInWithTheForm();
      await screen.findByText("Documenti");
      expect(sent[0].url).toBe(LOGIN);
    },
  );

  it.each([["everything" as const], ["writes" as const]])(
    "refusing %s, a sign-in enters the main view with the token held for the session",
    async (what) => {
      refuse[what]();
      renderPage();
      await signInWithTheForm();
      await screen.findByText("Documenti");
      const listing = sent.find((r) => listingsOf([r]).length === 1)!;
      expect(listing.request.headers.get("authorization")).toBe("Bearer fresh");
      vi.restoreAllMocks();
      expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    },
  );

  it("refusing removals, sign-out still returns to the sign-in view", async () => {
    localStorage.setItem(TOKEN_KEY, "kept");
    renderPage();
    await screen.findByText("Documenti");
    refuse.removals();
    await userEvent.click(screen.getByRole("button", { name: "Esci" }));
    expect(screen.getByRole("button", { name: "Accedi" })).toBeInTheDocument();
  });

  it("refusing removals, a refused token is still forgotten by the page", async () => {
    server.use(http.get(FILES, () => new HttpResponse(null, { status: 401 })));
    localStorage.setItem(TOKEN_KEY, "kept");
    const removals = refuse.removals();
    renderPage();
    // The page tries to forget the refused token, and the record forgets it at the same moment.
    await waitFor(() => expect(removals).toHaveBeenCalledWith(TOKEN_KEY));
    // A sign-in afterwards sends its own token, not the refused one.
    server.use(http.get(FILES, () => HttpResponse.json(LISTING)));
    await signInWithTheForm();
    await screen.findByText("Documenti");
    expect(sent.at(-1)!.request.headers.get("authorization")).toBe("Bearer fresh");
  });
});
