// The window on the two kinds of Linux desktop, X11 (Xvfb) and Wayland (headless sway): it
// starts, signs in and lists, hands a download link to the user's browser, moves with a drag
// of its title bar, answers the window operations that have a meaning there (and says why not
// for the others), and ends with the process when the desktop closes it.
import { execFile, spawn } from "node:child_process";
import { appendFile } from "node:fs/promises";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import {
  APP_ID,
  type Area,
  DEMO,
  Desktop,
  HOST_BINARY,
  PATIENCE_MS,
  saveScreenshot,
  Service,
} from "./harness";
import { rowButton, shown, signIn, text } from "./page";

const run = promisify(execFile);

/**
 * A person's double-click: two presses a hand's pace apart, well within the desktop's
 * double-click time. The pace is what is under test here, so it is a fixed time, kept by the
 * device itself (one xdotool command, the virtual pointer) so that a busy machine cannot
 * stretch it.
 */
const DOUBLE_CLICK_PACE_MS = 40;

/** What a person does with the pointer, sent the way each desktop takes it from a device. */
interface Pointer {
  moveTo(x: number, y: number): Promise<void>;
  press(): Promise<void>;
  release(): Promise<void>;
  doubleClick(): Promise<void>;
}

function pointerOf(desktop: Desktop): Pointer {
  if (desktop.wayland) {
    // The compositor's seat has a virtual pointer, which takes its moves from a FIFO.
    const send = (line: string) => appendFile(desktop.env.ORVELLA_POINTER!, `${line}\n`);
    const pace = `wait ${DOUBLE_CLICK_PACE_MS}`;
    return {
      moveTo: (x, y) => send(`move ${x} ${y}`),
      press: () => send("press"),
      release: () => send("release"),
      doubleClick: () => send(["press", pace, "release", pace, "press", pace, "release"].join("\n")),
    };
  }
  const xdotool = async (...args: string[]) => void (await run("xdotool", args, { env: desktop.env }));
  const pace = ["sleep", String(DOUBLE_CLICK_PACE_MS / 1000)];
  return {
    moveTo: (x, y) => xdotool("mousemove", String(x), String(y)),
    press: () => xdotool("mousedown", "1"),
    release: () => xdotool("mouseup", "1"),
    doubleClick: () =>
      xdotool("mousedown", "1", ...pace, "mouseup", "1", ...pace, "mousedown", "1", ...pace, "mouseup", "1"),
  };
}

/** An operation of the command channel, asked from the page as its own scripts ask. */
async function ask(host: WebdriverIO.Browser, area: string, operation: string, args = {}) {
  return host.executeAsync(
    (area: string, operation: string, args: object, done: (reply: unknown) => void) => {
      fetch(`/__orvella/command?${encodeURIComponent(JSON.stringify({ area, operation, args }))}`, {
        method: "POST",
        headers: { "Orvella-Command": "1" },
      })
        .then(async (reply) => done({ status: reply.status, body: await reply.json() }))
        .catch((error: unknown) => done({ status: 0, body: String(error) }));
    },
    area,
    operation,
    args,
  ) as Promise<{ status: number; body: unknown }>;
}

/**
 * Counts, in the page, the host's answers to the page's requests by operation (the title bar's
 * "start-dragging" and "toggle-maximise" among them): an answer is the sign that the host has
 * done what was asked.
 */
async function countAnswers(host: WebdriverIO.Browser): Promise<void> {
  await host.execute(() => {
    const page = window as unknown as { answered?: Record<string, number> };
    if (page.answered) return;
    const answered: Record<string, number> = (page.answered = {});
    const send = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const reply = await send(input, init);
      // The request travels in the address's query.
      const address = typeof input === "string" ? input : input instanceof URL ? input.href : "";
      const query = address.includes("?") ? decodeURIComponent(address.split("?")[1]) : "";
      const operation = /"operation":"([^"]+)"/.exec(query)?.[1];
      if (operation) answered[operation] = (answered[operation] ?? 0) + 1;
      return reply;
    };
  });
}

const answers = (host: WebdriverIO.Browser, operation: string) =>
  host.execute(
    (operation: string) =>
      (window as unknown as { answered?: Record<string, number> }).answered?.[operation] ?? 0,
    operation,
  );

const WAYLAND_REFUSAL = expect.objectContaining({
  status: 501,
  body: { error: expect.stringMatching(/^not on Wayland: the compositor does not tell/) },
});
const point = { x: expect.any(Number), y: expect.any(Number) };
const monitor = expect.objectContaining({ position: point, scaleFactor: expect.any(Number) });
const ok = (body: unknown) => ({ status: 200, body });

describe.each([
  { desktopName: "X11", wayland: false },
  { desktopName: "Wayland", wayland: true },
])("the window on $desktopName", ({ desktopName, wayland }) => {
  let desktop: Desktop;
  let service: Service;
  let host: WebdriverIO.Browser;

  beforeAll(async () => {
    desktop = await Desktop.start({ wayland, windowManager: true });
    service = await Service.start();
    host = await desktop.startHost();
  });

  afterAll(async () => {
    await host?.deleteSession().catch(() => {});
    await Promise.all([desktop?.close(), service?.close()]);
  });

  const area = async () => {
    let found: Area | undefined;
    await expect
      .poll(async () => (found = await desktop.windowArea()), {
        timeout: PATIENCE_MS,
        message: "the window on show",
      })
      .toBeDefined();
    return found!;
  };

  test("opens at its size, signs in and lists the drive", async () => {
    expect(await area()).toMatchObject({ width: 900, height: 620 });
    await signIn(host, DEMO.email, DEMO.password);
    await shown(text(host, "Benvenuto.txt"));
    await saveScreenshot(host, `window-${desktopName.toLowerCase()}`);
  });

  test("hands a download link to the user's browser", async () => {
    await rowButton(host, "Benvenuto.txt", "Scarica").click();
    await host.waitUntil(async () => (await desktop.opened()).length > 0, {
      timeout: PATIENCE_MS,
      timeoutMsg: "no address handed to the user's browser",
    });
    const [address] = await desktop.opened();
    expect(new URL(address).origin).toBe(service.origin);
  });

  test("answers the window operations that have a meaning on this desktop", async () => {
    const cases: [string, object, unknown][] = [
      ["inner-size", {}, ok({ width: 900, height: 620 })],
      ["title", {}, ok("Orvella Drive")],
      ["current-monitor", {}, ok(monitor)],
      // Wayland has no primary monitor.
      ["primary-monitor", {}, ok(wayland ? null : monitor)],
      ["is-maximised", {}, ok(false)],
      // A window on Wayland cannot know where it or the pointer is on the screen.
      ["inner-position", {}, wayland ? WAYLAND_REFUSAL : ok(point)],
      ["outer-position", {}, wayland ? WAYLAND_REFUSAL : ok(point)],
      ["cursor-position", {}, wayland ? WAYLAND_REFUSAL : ok(point)],
      ["monitor-from-point", { x: 10, y: 10 }, wayland ? WAYLAND_REFUSAL : ok(monitor)],
    ];
    for (const [operation, args, expected] of cases) {
      expect(await ask(host, "window", operation, args), operation).toEqual(expected);
    }
  });

  /**
   * A point of the title bar on the screen, `along` its width: the bar itself, between name and
   * indicator, as the page lays it out. Each gesture presses the bar at a place of its own: a
   * press where the last one was, soon after it, counts as its second click.
   */
  async function titleBar(window: Area, along: number) {
    const at = await host.execute((along: number) => {
      const bar = document.querySelector("[data-drag-region]")!;
      const box = bar.getBoundingClientRect();
      const [x, y] = [box.left + box.width * along, box.top + box.height / 2];
      return { x, y, onBar: document.elementFromPoint(x, y) === bar };
    }, along);
    expect(at.onBar, `the title bar itself at ${along} of its width`).toBe(true);
    return { x: window.x + at.x, y: window.y + at.y };
  }

  /**
   * Drags the window by its title bar, pressed `along` its width, by `dx`, `dy` in ten steps,
   * each step once the window stands where the last one took it; yields where it was before.
   */
  async function drag(dx: number, dy: number, along: number): Promise<Area> {
    await countAnswers(host);
    const before = await area();
    const pointer = pointerOf(desktop);
    const start = await titleBar(before, along);
    const started = await answers(host, "start-dragging");
    await pointer.moveTo(start.x, start.y);
    await pointer.press();
    // The host begins the move when the page's request reaches it, the button still down.
    await expect
      .poll(() => answers(host, "start-dragging"), {
        timeout: PATIENCE_MS,
        message: "the host's answer to the title bar's start-dragging",
      })
      .toBeGreaterThan(started);
    const steps = 10;
    for (let step = 1; step <= steps; step++) {
      const [x, y] = [(dx * step) / steps, (dy * step) / steps];
      await pointer.moveTo(start.x + x, start.y + y);
      await expect
        .poll(() => desktop.windowArea(), {
          timeout: PATIENCE_MS,
          message: `the window moved by ${x}, ${y} at step ${step} of the drag`,
        })
        .toEqual({ ...before, x: before.x + x, y: before.y + y });
    }
    await pointer.release();
    return before;
  }

  test("moves with a drag of its title bar", async () => {
    const before = await drag(-100, 50, 0.5);
    expect(await area()).toEqual({ ...before, x: before.x - 100, y: before.y + 50 });
  });

  test("a second press on the title bar maximises it and another restores it", async () => {
    await countAnswers(host);
    const before = await area();
    const pointer = pointerOf(desktop);
    const doubleClick = async () => {
      const at = await titleBar(await area(), 0.4);
      await pointer.moveTo(at.x, at.y);
      await pointer.doubleClick();
    };
    const maximised = async () => (await ask(host, "window", "is-maximised")).body;
    if (wayland) {
      // sway keeps a floating window at its size: it lets no client maximise itself.
      const toggled = await answers(host, "toggle-maximise");
      await doubleClick();
      await expect
        .poll(() => answers(host, "toggle-maximise"), {
          timeout: PATIENCE_MS,
          message: "the host's answer to the title bar's toggle-maximise",
        })
        .toBeGreaterThan(toggled);
      // A drag after it: the compositor takes the host's requests in order, so once the window
      // follows the drag, the compositor has had the request to maximise, and answered it.
      const moved = await drag(20, 10, 0.6);
      expect(moved).toMatchObject({ width: before.width, height: before.height });
      expect(await maximised()).toBe(false);
      expect(await area()).toEqual({ ...before, x: moved.x + 20, y: moved.y + 10 });
      return;
    }
    await doubleClick();
    await expect.poll(maximised, { timeout: PATIENCE_MS, message: "maximised" }).toBe(true);
    await expect
      .poll(async () => (await area()).width, { timeout: PATIENCE_MS, message: "the window widened" })
      .toBeGreaterThan(before.width);
    await doubleClick();
    await expect.poll(maximised, { timeout: PATIENCE_MS, message: "restored" }).toBe(false);
    await expect
      .poll(async () => desktop.windowArea(), {
        timeout: PATIENCE_MS,
        message: "the window back at its place and size",
      })
      .toEqual(before);
  });

  test("ends with status 0 when the desktop closes it", async () => {
    // The program as a person starts it, without a driver, so that its end can be seen.
    await host.deleteSession();
    await expect
      .poll(async () => desktop.windowArea(), { timeout: PATIENCE_MS, message: "the window closed" })
      .toBeUndefined();
    const app = spawn(HOST_BINARY, [], { env: desktop.env, cwd: desktop.home, stdio: "ignore" });
    const ended = new Promise<number | null>((done) => app.once("exit", done));
    try {
      await area();
      // The close button of the frame, as the desktop sends it.
      if (wayland) {
        await desktop.sway(`[app_id="${APP_ID}"]`, "kill");
      } else {
        await run("xdotool", ["search", "--name", "^Orvella Drive$", "windowactivate", "--sync"], {
          env: desktop.env,
        });
        await run("xdotool", ["key", "alt+F4"], { env: desktop.env });
      }
      let timer: NodeJS.Timeout | undefined;
      const late = new Promise<string>((done) => {
        timer = setTimeout(() => done(`no end ${PATIENCE_MS} ms after the close`), PATIENCE_MS);
      });
      expect(await Promise.race([ended, late])).toBe(0);
      clearTimeout(timer);
    } finally {
      app.kill();
    }
  });
});
