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

/** What a person does with the pointer, sent the way each desktop takes it from a device. */
interface Pointer {
  moveTo(x: number, y: number): Promise<void>;
  press(): Promise<void>;
  release(): Promise<void>;
}

function pointerOf(desktop: Desktop): Pointer {
  if (desktop.wayland) {
    // The compositor's seat has a virtual pointer, which takes its moves from a FIFO.
    const send = (line: string) => appendFile(desktop.env.ORVELLA_POINTER!, `${line}\n`);
    return {
      moveTo: (x, y) => send(`move ${x} ${y}`),
      press: () => send("press"),
      release: () => send("release"),
    };
  }
  const xdotool = async (...args: string[]) => void (await run("xdotool", args, { env: desktop.env }));
  return {
    moveTo: (x, y) => xdotool("mousemove", String(x), String(y)),
    press: () => xdotool("mousedown", "1"),
    release: () => xdotool("mouseup", "1"),
  };
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** An operation of the command channel, asked from the page as its own scripts ask. */
async function ask(host: WebdriverIO.Browser, area: string, operation: string, args = {}) {
  return host.executeAsync(
    (area: string, operation: string, args: object, done: (reply: unknown) => void) => {
      fetch("/__orvella/command", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ area, operation, args }),
      })
        .then(async (reply) => done({ status: reply.status, body: await reply.json() }))
        .catch((error: unknown) => done({ status: 0, body: String(error) }));
    },
    area,
    operation,
    args,
  ) as Promise<{ status: number; body: unknown }>;
}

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
    await host.waitUntil(async () => (await desktop.opened()).length > 0, { timeout: PATIENCE_MS });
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

  /** The middle of the title bar on the screen: the bar itself, between name and indicator. */
  async function titleBar(window: Area) {
    const bar = host.$("[data-drag-region]");
    const { x, y } = await bar.getLocation();
    const { width, height } = await bar.getSize();
    return { x: window.x + x + width / 2, y: window.y + y + height / 2 };
  }

  test("moves with a drag of its title bar", async () => {
    const before = await area();
    const pointer = pointerOf(desktop);
    const start = await titleBar(before);
    await pointer.moveTo(start.x, start.y);
    await pointer.press();
    // The page's request reaches the host while the button is down.
    await pause(400);
    for (let step = 1; step <= 10; step++) {
      await pointer.moveTo(start.x - step * 10, start.y + step * 5);
      await pause(30);
    }
    await pointer.release();
    await expect
      .poll(async () => desktop.windowArea(), { timeout: PATIENCE_MS })
      .toEqual({ ...before, x: before.x - 100, y: before.y + 50 });
  });

  test("a second press on the title bar maximises it and another restores it", async () => {
    const before = await area();
    const pointer = pointerOf(desktop);
    const doubleClick = async () => {
      const at = await titleBar(await area());
      await pointer.moveTo(at.x, at.y);
      for (const step of [pointer.press, pointer.release, pointer.press, pointer.release]) {
        await step();
        await pause(40);
      }
    };
    const maximised = async () => (await ask(host, "window", "is-maximised")).body;
    await doubleClick();
    if (wayland) {
      // sway keeps a floating window at its size: it lets no client maximise itself.
      await pause(1_000);
      expect(await maximised()).toBe(false);
      expect(await area()).toEqual(before);
      return;
    }
    await expect.poll(maximised, { timeout: PATIENCE_MS }).toBe(true);
    expect((await area()).width).toBeGreaterThan(before.width);
    await doubleClick();
    await expect.poll(maximised, { timeout: PATIENCE_MS }).toBe(false);
    await expect.poll(async () => desktop.windowArea(), { timeout: PATIENCE_MS }).toEqual(before);
  });

  test("ends with status 0 when the desktop closes it", async () => {
    // The program as a person starts it, without a driver, so that its end can be seen.
    await host.deleteSession();
    await expect.poll(async () => desktop.windowArea(), { timeout: PATIENCE_MS }).toBeUndefined();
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
      expect(await ended).toBe(0);
    } finally {
      app.kill();
    }
  });
});
