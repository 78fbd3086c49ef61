import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DRIVE_API, SERVICE_ORIGIN, TOKEN_KEY } from "./config";
import { listingsOf, useDriveService } from "./operations/testContext";
import { gate } from "./test/page";
import { renderPage } from "./test/renderPage";

const { server, sent } = useDriveService();
const FILES = `${DRIVE_API}/files`;
const LOGIN = `${SERVICE_ORIGIN}/api/auth/login`;

const folder = {
  uid: "d1",
  name: "Documenti",
  type: "folder",
  size: 0,
  updatedAt: "2024-03-05T13:30:00Z",
  isFavorite: true,
  en: { shares: 2, children: 3 },
};
const photo = {
  ...folder,
  uid: "p1",
  name: "foto.png",
  type: "file",
  mimeType: "image/png",
  size: 1024,
};
const LISTING = {
  files: [folder, photo],
  breadcrumb: [{ uid: "d0", name: "Il mio Drive" }],
  storage: { used: 2684354560, limit: "10737418240", percentage: 25 },
};

const updateChecks = () => sent.filter((r) => r.url.startsWith(`${SERVICE_ORIGIN}/api/updates`));
const probes = () => sent.filter((r) => r.url === FILES);

/** The row of the listing's folder. */
const folderRow = () => screen.getByRole("row", { name: /^Documenti, cartella/ });

/**
 * Waits for the end of a listing's landing: its row takes the focus once the frame that draws it
 * is out, the last thing a listing does.
 */
async function landed() {
  await waitFor(() => expect(folderRow(), "the listing's row never took the focus").toHaveFocus(), {
    timeout: 5_000,
  });
}

/** What the page last said politely. */
const notice = () => document.querySelector("[role=status][aria-live=polite]")?.textContent;

const renderApp = () => renderPage();

/** Starts with a kept token that the service accepts, and waits for the first listing. */
async function startSignedIn() {
  localStorage.setItem(TOKEN_KEY, "kept");
  renderApp();
  await landed();
  sent.length = 0;
}

beforeEach(() => {
  localStorage.clear();
  server.use(http.get(FILES, () => HttpResponse.json(LISTING)));
});
afterEach(() => localStorage.clear());

describe("start", () => {
  it("sends nothing and shows the sign-in view without a kept token", async () => {
    server.use(http.post(LOGIN, () => new HttpResponse(null, { status: 401 })));
    renderApp();
    expect(screen.getByRole("button", { name: "Accedi" })).toBeDisabled();
    // A sign-in is the first request: nothing went before it.
    await userEvent.type(screen.getByPlaceholderText("Password"), "pw{Enter}");
    await screen.findByRole("alert");
    expect(sent.map((r) => r.url)).toEqual([LOGIN]);
  });

  it("probes a kept token, then checks for an update and lists once each", async () => {
    localStorage.setItem(TOKEN_KEY, "kept");
    renderApp();
    expect(screen.getByPlaceholderText("Email")).toBeInTheDocument();
    await landed();
    expect(sent.map((r) => r.url)).toEqual([
      FILES,
      `${SERVICE_ORIGIN}/api/updates?target=darwin-aarch64&current_version=1.0.0`,
      `${FILES}?`,
    ]);
    expect(probes()[0].request.headers.get("authorization")).toBe("Bearer kept");
  });

  it.each([
    ["refused", () => new HttpResponse(null, { status: 401 }), null],
    ["failing", () => new HttpResponse(null, { status: 503 }), null],
    ["unreachable", () => HttpResponse.error(), "kept"],
  ])("keeps the sign-in view when the probe is %s", async (_, reply, kept) => {
    server.use(
      http.get(FILES, reply),
      http.post(LOGIN, () => new HttpResponse(null, { status: 401 })),
    );
    localStorage.setItem(TOKEN_KEY, "kept");
    renderApp();
    // A refused sign-in afterwards: the probe was answered long before it.
    await userEvent.type(screen.getByPlaceholderText("Password"), "pw{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Email o password errati$/);
    expect(sent.map((r) => r.url)).toEqual([FILES, LOGIN]);
    expect(localStorage.getItem(TOKEN_KEY)).toBe(kept);
    expect(screen.getByRole("button", { name: "Accedi" })).toBeInTheDocument();
  });
});

describe("sign-in view", () => {
  it("signs in on Enter in the password field even with an empty e-mail", async () => {
    server.use(http.post(LOGIN, () => new HttpResponse(null, { status: 401 })));
    renderApp();
    await userEvent.type(screen.getByPlaceholderText("Password"), "pw{Enter}");
    expect(await screen.findByRole("alert")).toHaveTextContent("Email o password errati");
    expect(await sent[0].request.text()).toBe('{"email":"","password":"pw"}');
    // Enter in the e-mail field does nothing: the next request is the password field's.
    await userEvent.type(screen.getByPlaceholderText("Email"), "a{Enter}");
    await userEvent.type(screen.getByPlaceholderText("Password"), "{Enter}");
    await waitFor(() => expect(sent).toHaveLength(2));
    expect(await sent[1].request.text()).toBe('{"email":"a","password":"pw"}');
  });

  it.each([" a@b.it ", "   "])(
    "sends the e-mail %j as typed, blanks counting as filled",
    async (email) => {
      server.use(http.post(LOGIN, () => new HttpResponse(null, { status: 401 })));
      renderApp();
      await userEvent.type(screen.getByPlaceholderText("Email"), email);
      await userEvent.type(screen.getByPlaceholderText("Password"), "pw");
      await userEvent.click(screen.getByRole("button", { name: "Accedi" }));
      expect(await screen.findByRole("alert")).toHaveTextContent("Email o password errati");
      expect(await sent[0].request.text()).toBe(
        `{"email":${JSON.stringify(email)},"password":"pw"}`,
      );
    },
  );

  it("shows the waiting label while signing in, then the main view", async () => {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    server.use(
      http.post(LOGIN, async () => {
        await held;
        return HttpResponse.json({ token: "fresh" });
      }),
    );
    renderApp();
    await userEvent.type(screen.getByPlaceholderText("Email"), "a@b.it");
    await userEvent.type(screen.getByPlaceholderText("Password"), " ");
    await userEvent.click(screen.getByRole("button", { name: "Accedi" }));
    expect(screen.getByRole("button", { name: "Accesso..." })).toBeDisabled();
    release();
    await landed();
    expect(localStorage.getItem(TOKEN_KEY)).toBe("fresh");
    expect(updateChecks()).toHaveLength(1);
    expect(listingsOf(sent)).toEqual([""]);
  });
});

describe("main view", () => {
  it("draws the listing, its breadcrumb and the quota", async () => {
    await startSignedIn();
    const rows = screen.getAllByRole("row");
    expect(rows.map((r) => r.textContent)).toEqual([
      "NomeDim.ModificatoAzioni",
      "Documenti305 mar, 14:30",
      "foto.png1 KB05 mar, 14:30",
    ]);
    // The kind and the marks, drawn as pictures, are told by the row's name.
    expect(rows.slice(1).map((r) => r.getAttribute("aria-label"))).toEqual([
      "Documenti, cartella, 3 elementi, preferito, condiviso",
      "foto.png, file, 1 KB, preferito, condiviso",
    ]);
    expect(screen.getByRole("meter", { name: "Spazio usato" })).toHaveAttribute(
      "aria-valuetext",
      "25%, 2.5 GB / 10 GB",
    );
    expect(screen.getByRole("button", { name: "Preferiti Documenti" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Orvella Drive");
    expect(within(rows[1]).queryByTitle("Scarica")).not.toBeInTheDocument();
    expect(within(rows[2]).getByTitle("Scarica")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Il mio Drive" })).toBeInTheDocument();
    expect(screen.getByText("2 elementi — v1.0.0")).toBeInTheDocument();
    expect(screen.getByText("2.5 GB / 10 GB")).toBeInTheDocument();
    expect(screen.getByText("25%")).toBeInTheDocument();
  });

  it("sends nothing for Home at the root, and one listing for each change of mode", async () => {
    await startSignedIn();
    const crumb = () => screen.getByRole("button", { name: "Il mio Drive" });
    const search = () => screen.getByPlaceholderText("Cerca...");
    // Each action, and the listings it starts. One that starts none is followed by one that
    // does: its listing, the next sent, shows that nothing went before it.
    const steps: [() => Promise<void>, string[]][] = [
      [() => userEvent.click(screen.getByTitle("Home")), []],
      [() => userEvent.click(screen.getByTitle("Cestino")), ["deleted=true"]],
      [() => userEvent.type(search(), "a b"), ["search=a", "search=a%20", "search=a%20b"]],
      [() => userEvent.click(crumb()), ["parentId=d0"]],
      [() => userEvent.click(crumb()), []],
      [() => userEvent.click(screen.getByTitle("Aggiorna")), ["parentId=d0"]],
      [() => userEvent.clear(search()), []],
      [() => userEvent.click(screen.getByTitle("Aggiorna")), ["parentId=d0"]],
    ];
    const listed: string[] = [];
    for (const [action, listings] of steps) {
      await action();
      listed.push(...listings);
      await waitFor(() => expect(listingsOf(sent)).toEqual(listed));
    }
  });

  it("opens a folder row and downloads a file row on double-click", async () => {
    server.use(
      http.get(`${FILES}/:uid`, () =>
        HttpResponse.json({ downloadUrl: "https://dl.storage.orvella.invalid/x" }),
      ),
    );
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await startSignedIn();
    await userEvent.dblClick(screen.getByText("foto.png"));
    await waitFor(() =>
      expect(open).toHaveBeenCalledWith(
        "https://dl.storage.orvella.invalid/x",
        "_blank",
        "noopener",
      ),
    );
    // The download lists nothing: the folder's listing is the first.
    await userEvent.dblClick(screen.getByText("Documenti"));
    await waitFor(() => expect(listingsOf(sent)).toEqual(["parentId=d1"]));
  });

  it.each([
    { before: "a@b.it", next: "a@b.it", kept: true },
    { before: "a@b.it", next: "b@b.it", kept: false },
    { before: "a@b.it", next: "a@b.it ", kept: false },
    { before: "a kept token", next: "a@b.it", kept: false },
  ])(
    "after $before signs out, $next signs in: kept folder $kept",
    async ({ before, next, kept }) => {
      let tokens = 0;
      server.use(http.post(LOGIN, () => HttpResponse.json({ token: `t${++tokens}` })));
      if (before === "a kept token") {
        await startSignedIn();
      } else {
        renderApp();
        await userEvent.type(screen.getByPlaceholderText("Email"), before);
        await userEvent.type(screen.getByPlaceholderText("Password"), "pw{Enter}");
        await screen.findByText("Documenti");
      }
      await userEvent.dblClick(screen.getByText("Documenti"));
      await waitFor(() => expect(notice()).toBe("Il mio Drive, 2 elementi"));
      await userEvent.click(screen.getByRole("button", { name: "Esci" }));
      // The password goes: one click on "Accedi" does not sign the last user in again.
      expect(screen.getByPlaceholderText("Password")).toHaveValue("");
      expect(screen.getByRole("button", { name: "Accedi" })).toBeDisabled();
      expect(localStorage.getItem(TOKEN_KEY)).toBeNull();

      // The next listing fails, as another account's listing of the kept folder does.
      const held = gate();
      server.use(
        http.get(FILES, async () => {
          await held.promise;
          return new HttpResponse(null, { status: 404 });
        }),
      );
      sent.length = 0;
      await userEvent.clear(screen.getByPlaceholderText("Email"));
      await userEvent.type(screen.getByPlaceholderText("Email"), next);
      await userEvent.type(screen.getByPlaceholderText("Password"), "pw2{Enter}");
      await screen.findByPlaceholderText("Cerca...");
      await waitFor(() => expect(listingsOf(sent)).toEqual([kept ? "parentId=d1" : ""]));
      const keptOnShow = () => ({
        crumb: screen.queryByRole("button", { name: "Il mio Drive" }) !== null,
        quota: screen.queryByRole("meter") !== null,
        count: screen.queryByText("2 elementi — v1.0.0") !== null,
        rows: screen.queryByText("foto.png") !== null,
      });
      expect(keptOnShow()).toEqual({ crumb: kept, quota: kept, count: kept, rows: false });
      held.open();
      expect(await screen.findByRole("alert")).toHaveTextContent("Impossibile caricare l'elenco");
      expect(keptOnShow()).toEqual({ crumb: kept, quota: kept, count: kept, rows: kept });
    },
  );

  it("shows the loading line while a listing is under way; a failed one keeps the listing and is not up to date", async () => {
    await startSignedIn();
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    server.use(
      http.get(FILES, async () => {
        await held;
        return new HttpResponse(null, { status: 401 });
      }),
    );
    await userEvent.click(screen.getByTitle("Aggiorna"));
    expect(within(screen.getByRole("main")).getByText("Caricamento...")).toBeInTheDocument();
    expect(screen.queryByRole("grid")).not.toBeInTheDocument();
    release();
    expect(await screen.findByText("Documenti")).toBeInTheDocument();
    expect(screen.getByText("Non aggiornato")).toBeInTheDocument();
    expect(screen.queryByText("Aggiornato")).not.toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Impossibile caricare l'elenco");
    // The row the listing gave the focus says so too, and what a reader hears of the place.
    expect(screen.getByRole("grid")).toHaveAccessibleName("Home");
    expect(screen.getByRole("row", { name: /^Documenti, cartella/ })).toHaveAccessibleDescription(
      "Impossibile caricare l'elenco",
    );

    server.use(http.get(FILES, () => HttpResponse.json(LISTING)));
    await userEvent.click(screen.getByTitle("Aggiorna"));
    expect(await screen.findByText("Aggiornato")).toBeInTheDocument();
    expect(screen.getByRole("row", { name: /^Documenti, cartella/ })).toHaveAccessibleDescription(
      "Home, 2 elementi",
    );
  });

  it.each([
    ["an empty object", {}, "Nessun file"],
    ["files of the wrong kind", { files: "nope", storage: [] }, "Nessun file"],
  ])("shows the empty state for %s, without the quota", async (_, body, text) => {
    await startSignedIn();
    server.use(http.get(FILES, () => HttpResponse.json(body)));
    await userEvent.click(screen.getByTitle("Aggiorna"));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByText("Trascina file qui o clicca Carica")).toBeInTheDocument();
    expect(screen.getByText("0 elementi — v1.0.0")).toBeInTheDocument();
    expect(screen.queryByText("25%")).not.toBeInTheDocument();
  });

  it("lists again on F5 and Ctrl+R; the row it lands on tells the result, the others do not", async () => {
    await startSignedIn();
    const documenti = () => screen.getByRole("row", { name: /^Documenti, cartella, 3 elementi/ });
    for (const keys of ["{F5}", "{Control>}r{/Control}"]) {
      sent.length = 0;
      await userEvent.keyboard(keys);
      await waitFor(() => expect(documenti()).toHaveFocus());
      expect(listingsOf(sent)).toEqual([""]);
    }
    expect(documenti()).toHaveAccessibleDescription("Home, 2 elementi");
    await userEvent.keyboard("{ArrowDown}");
    const photoRow = screen.getByRole("row", {
      name: "foto.png, file, 1 KB, preferito, condiviso",
    });
    expect(photoRow).toHaveFocus();
    expect(photoRow).toHaveAccessibleDescription("");
    expect(documenti()).toHaveAccessibleDescription("Home, 2 elementi");
  });

  it("draws rows of the wrong shape without breaking", async () => {
    await startSignedIn();
    const odd = [
      { uid: "a", name: "senza-en", type: "folder", updatedAt: "ieri" },
      { uid: "b", name: null, type: "file", size: "1536", en: null },
      { uid: "c", name: { x: 1 }, type: "weird", mimeType: 5, en: { children: "3" } },
      null,
    ];
    server.use(
      http.get(FILES, () =>
        HttpResponse.json({ files: odd, breadcrumb: [{ uid: 7 }], storage: { used: "x" } }),
      ),
    );
    await userEvent.click(screen.getByTitle("Aggiorna"));
    await screen.findByText("senza-en");
    const text = document.body.textContent ?? "";
    expect(text).not.toMatch(/undefined|NaN|Invalid Date|\[object/);
    expect(screen.getByText("1.5 KB")).toBeInTheDocument();
    expect(screen.getByText("0 B / 0 B")).toBeInTheDocument();
    expect(screen.getByText("0%")).toBeInTheDocument();
  });

  it("draws the trash with its own empty text, toggle colour and row actions", async () => {
    await startSignedIn();
    await userEvent.click(screen.getByTitle("Cestino"));
    await screen.findByText("Documenti");
    // The test window resolves no custom property: the colour is checked as written, and as
    // drawn in the Chromium suite.
    expect(screen.getByTitle("Cestino").style.color).toBe("var(--text-alert, #f87171)");
    const row = screen.getAllByRole("row")[2];
    expect(
      within(row)
        .getAllByRole("button")
        .map((b) => b.title),
    ).toEqual(["Ripristina", "Elimina"]);
    server.use(http.get(FILES, () => HttpResponse.json({})));
    await userEvent.click(screen.getByTitle("Aggiorna"));
    expect(await screen.findByText("Cestino vuoto")).toBeInTheDocument();
  });
});

describe("bars and banners of the main view", () => {
  it("shows an offered version until its banner is closed", async () => {
    server.use(
      http.get(`${SERVICE_ORIGIN}/api/updates`, () => HttpResponse.json({ version: "0.9.0" })),
    );
    await startSignedIn();
    expect(await screen.findByText("v0.9.0")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Scarica" })).toHaveAttribute("target", "_blank");
    await userEvent.click(screen.getByRole("button", { name: "Chiudi" }));
    expect(screen.queryByText(/Aggiornamento disponibile/)).not.toBeInTheDocument();
  });

  it("opens the new-folder bar focused and creates the folder on Enter", async () => {
    await startSignedIn();
    await userEvent.click(screen.getByTitle("Nuova cartella"));
    const field = screen.getByPlaceholderText("Nome cartella");
    expect(field).toHaveFocus();
    await userEvent.type(field, "Prova{Enter}");
    await waitFor(() => expect(screen.queryByPlaceholderText("Nome cartella")).toBeNull());
    expect(await sent[0].request.text()).toBe('{"name":"Prova","parentId":null}');
  });
});
