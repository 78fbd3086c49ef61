// With 10,000 items listed, changes that do not touch the listing draw no row again.
import { act, fireEvent, screen, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DriveItem } from "../api/types";
import type { PageStore } from "../context";
import { DRIVE_API, TOKEN_KEY } from "../config";
import { gate } from "../test/page";
import { useDriveService } from "../operations/testContext";
import { renderPage } from "../test/renderPage";
import type * as FileRowModule from "./FileRow";

// Every call of the row component, counted around the real one.
const rowRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("./FileRow", async (importOriginal) => {
  const real = await importOriginal<typeof FileRowModule>();
  return {
    ...real,
    FileRow(props: Parameters<typeof real.FileRow>[0]) {
      rowRenders.count++;
      return real.FileRow(props);
    },
  };
});

const { server } = useDriveService();
const FILES = `${DRIVE_API}/files`;

const ITEMS: DriveItem[] = Array.from({ length: 10_000 }, (_, i) => ({
  uid: `u${i}`,
  name: `file-${i}.txt`,
  type: i % 10 === 0 ? "folder" : "file",
  mimeType: "text/plain",
  size: i,
  updatedAt: "2024-03-05T13:30:00Z",
  isFavorite: i % 7 === 0,
  en: { shares: 0, children: 1 },
}));

let store: PageStore;

/** A signed-in main view listing the 10,000 items; row renders are counted from here on. */
async function listTenThousand() {
  localStorage.setItem(TOKEN_KEY, "kept");
  // Without StrictMode, whose second call of every component in development would count twice.
  store = renderPage({ strict: false });
  await screen.findByText("file-0.txt");
  expect(screen.getByText("10000 elementi — v1.0.0")).toBeInTheDocument();
  rowRenders.count = 0;
}

beforeEach(() => {
  server.use(http.get(FILES, () => HttpResponse.json({ files: ITEMS, breadcrumb: [] })));
});
afterEach(() => localStorage.clear());

// Parsing and keying 10,000 items takes a while on a busy machine.
describe("row renders with 10,000 items listed", { timeout: 30_000 }, () => {
  it.each<[string, () => void | Promise<void>]>([
    [
      "the drop overlay shown and hidden",
      () => {
        const view = document.querySelector("main")!.parentElement!;
        fireEvent.dragOver(view);
        expect(screen.getByText("Rilascia per caricare")).toBeInTheDocument();
        fireEvent.dragLeave(view);
        expect(screen.queryByText("Rilascia per caricare")).not.toBeInTheDocument();
      },
    ],
    [
      "the new-folder bar opened and typed in",
      () => {
        fireEvent.click(screen.getByTitle("Nuova cartella"));
        const field = screen.getByPlaceholderText("Nome cartella");
        for (const text of ["R", "Re", "Rel"]) fireEvent.change(field, { target: { value: text } });
        expect(field).toHaveValue("Rel");
        fireEvent.click(screen.getByLabelText("Chiudi"));
      },
    ],
    [
      "the update banner shown and closed",
      () => {
        act(() => store.ctx.set({ availableVersion: "2.0.0" }));
        expect(screen.getByText("v2.0.0")).toBeInTheDocument();
        fireEvent.click(screen.getByLabelText("Chiudi"));
        expect(screen.queryByText("v2.0.0")).not.toBeInTheDocument();
      },
    ],
    [
      "the upload banner and its progress ticks",
      () => {
        act(() => store.ctx.set({ uploading: true, uploadStatus: "1/2: a.txt" }));
        act(() => store.ctx.set({ uploadStatus: "2/2: b.txt" }));
        expect(screen.getByRole("region", { name: "Caricamento file" })).toHaveTextContent(
          "2/2: b.txt",
        );
        for (const sent of [1000, 2000, 3000]) {
          act(() =>
            store.ctx.set({ uploadProgress: { sent, total: 4000, secondsLeft: sent / 1000 } }),
          );
        }
        expect(screen.getByRole("progressbar")).toHaveAttribute("aria-valuenow", "75");
        act(() => store.ctx.set({ uploading: false, uploadStatus: "", uploadProgress: null }));
      },
    ],
    [
      "the sync indicator",
      () => {
        act(() => store.ctx.set({ syncing: true }));
        expect(screen.getByText("Sincronizzazione...")).toBeInTheDocument();
        act(() => store.ctx.set({ syncing: false }));
      },
    ],
  ])("draws no row again for %s", async (_, change) => {
    await listTenThousand();
    await change();
    expect(rowRenders.count).toBe(0);
    expect(screen.getByText("file-0.txt")).toBeInTheDocument();
  });

  it("draws no row while search keystrokes wait for their listing", async () => {
    await listTenThousand();
    const held = gate();
    server.use(
      http.get(FILES, async () => {
        await held.promise;
        return HttpResponse.json({ files: ITEMS.slice(0, 3), breadcrumb: [] });
      }),
    );
    const field = screen.getByPlaceholderText("Cerca...");
    for (const text of ["f", "fi", "fil"]) fireEvent.change(field, { target: { value: text } });
    expect(field).toHaveValue("fil");
    expect(rowRenders.count).toBe(0);
    held.open();
    await screen.findByText("file-2.txt");
    // The listing that answers the search is drawn: its three rows, once each.
    expect(rowRenders.count).toBe(3);
  });

  it("draws each row in view of a fresh listing once", async () => {
    await listTenThousand();
    const favourite = { ...ITEMS[1], isFavorite: true };
    const changed = [ITEMS[0], favourite, ...ITEMS.slice(2)];
    server.use(http.get(FILES, () => HttpResponse.json({ files: changed, breadcrumb: [] })));
    // A fresh listing replaces the table: the rows in view are drawn anew, once each.
    fireEvent.click(screen.getByTitle("Aggiorna"));
    await screen.findByText("file-0.txt");
    const rows = screen.getAllByRole("row").length - 1;
    expect(rows).toBeGreaterThan(10);
    expect(rows).toBeLessThan(100);
    expect(rowRenders.count).toBe(rows);
    const row = screen.getByText("file-1.txt").closest("tr")!;
    expect(within(row).getByTitle("Preferiti")).toBeInTheDocument();
  });
});
