// The upload banner in a drawn page: its progress bar, its stop button and Esc.
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DRIVE_API, TOKEN_KEY } from "../config";
import { uploadFiles } from "../operations/files";
import { listingsOf, useDriveService } from "../operations/testContext";
import { useFetchXhr, type OutgoingBody } from "../test/fetchXhr";
import { gate } from "../test/page";
import { renderPage } from "../test/renderPage";

const { server, sent } = useDriveService();
const { pace } = useFetchXhr();
afterEach(() => {
  localStorage.clear();
  pace.current = () => {};
});

/** A listed main view with a run of two files whose first is held, half sent. */
async function runHeldHalfway() {
  server.use(
    http.get(`${DRIVE_API}/files`, () =>
      HttpResponse.json({
        files: [{ uid: "u1", name: "nota.txt", type: "file", size: 3 }],
        breadcrumb: [],
      }),
    ),
  );
  localStorage.setItem(TOKEN_KEY, "kept");
  const page = renderPage();
  await screen.findByText("nota.txt");
  sent.length = 0;
  const held = gate();
  let body: OutgoingBody | undefined;
  pace.current = (b) => {
    body = b;
    held.open();
    return new Promise<void>(() => {});
  };
  const bytes = new Uint8Array(3 * 1024 * 1024);
  const run = uploadFiles(page.ctx, [new File([bytes], "grande.bin"), new File(["x"], "b.txt")]);
  await act(() => held.promise);
  act(() => body!.progress(body!.total / 2));
  return { page, run, body: body! };
}

describe("the upload banner", () => {
  it("shows the file's figures beside the run's line, and a progress bar with its text", async () => {
    await runHeldHalfway();
    const banner = screen.getByRole("region", { name: "Caricamento file" });
    expect(banner).toHaveTextContent("1/2: grande.bin");
    expect(banner).toHaveTextContent("50%");
    expect(banner).toHaveTextContent("1.5 MB di 3 MB");
    const bar = within(banner).getByRole("progressbar", { name: "Avanzamento del file" });
    expect(bar).toHaveAttribute("aria-valuemin", "0");
    expect(bar).toHaveAttribute("aria-valuemax", "100");
    expect(bar).toHaveAttribute("aria-valuenow", "50");
    expect(bar).toHaveAttribute("aria-valuetext", "50%, 1.5 MB di 3 MB");
    // No live region holds the figures: a tick is never read out.
    expect(banner.closest("[aria-live], [role=status], [role=alert]")).toBeNull();
  });

  it.each([
    ["Interrompi", (button: HTMLElement) => fireEvent.click(button)],
    ["Esc", (button: HTMLElement) => fireEvent.keyDown(button, { key: "Escape" })],
  ])("%s ends the run with its listing and gives the focus to the list", async (_, stop) => {
    const { body, run } = await runHeldHalfway();
    const button = screen.getByRole("button", { name: "Interrompi" });
    // In the main view's Tab order, between the toolbar and the list.
    expect(button.tabIndex).toBe(0);
    button.focus();
    stop(button);
    expect(body.aborted).toBe(true);
    await act(() => run);
    expect(screen.queryByRole("region", { name: "Caricamento file" })).not.toBeInTheDocument();
    await waitFor(() => expect(listingsOf(sent)).toEqual([""]));
    expect(sent.filter((r) => r.method === "POST")).toEqual([]);
    expect(document.activeElement).toHaveTextContent("nota.txt");
  });
});

describe("a run chosen in the file picker", () => {
  /** A listed main view, the focus on "Carica", and a choice of one file whose sending waits. */
  async function chooseHeld() {
    server.use(
      http.get(`${DRIVE_API}/files`, () =>
        HttpResponse.json({
          files: [{ uid: "u1", name: "nota.txt", type: "file", size: 3 }],
          breadcrumb: [],
        }),
      ),
    );
    localStorage.setItem(TOKEN_KEY, "kept");
    renderPage();
    await screen.findByText("nota.txt");
    const held = gate();
    const sending = gate();
    pace.current = () => {
      held.open();
      return sending.promise;
    };
    screen.getByRole("button", { name: "Carica" }).focus();
    const picker = document.querySelector<HTMLInputElement>('input[type="file"]')!;
    fireEvent.change(picker, { target: { files: [new File(["abc"], "nuovo.txt")] } });
    await act(() => held.promise);
    return sending;
  }

  const row = () => screen.getByRole("row", { name: /^nota\.txt/ });

  it("takes the focus to its stop button, then to the row that its listing lands on", async () => {
    const sending = await chooseHeld();
    const stop = screen.getByRole("button", { name: "Interrompi" });
    await waitFor(() => expect(document.activeElement).toBe(stop));
    expect(stop).toHaveAccessibleDescription("1/1: nuovo.txt");
    sending.open();
    await waitFor(() => expect(document.activeElement).toBe(row()));
    expect(row()).toHaveAccessibleDescription("1 file caricato. Home, 1 elemento");
  });

  it("waits for the window to be active again, and then gives the focus to the list once the run has ended", async () => {
    const away = vi.spyOn(document, "hasFocus").mockReturnValue(false);
    try {
      const sending = await chooseHeld();
      sending.open();
      await waitFor(() =>
        expect(screen.queryByRole("button", { name: "Interrompi" })).not.toBeInTheDocument(),
      );
      await waitFor(() =>
        expect(row()).toHaveAccessibleDescription("1 file caricato. Home, 1 elemento"),
      );
      // The listing found the focus on "Carica", outside the list, and left it there.
      expect(document.activeElement).toBe(screen.getByRole("button", { name: "Carica" }));
      away.mockReturnValue(true);
      act(() => void window.dispatchEvent(new FocusEvent("focus")));
      await waitFor(() => expect(document.activeElement).toBe(row()));
    } finally {
      away.mockRestore();
    }
  });
});
