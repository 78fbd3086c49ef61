// The whole program under WebKitWebDriver: a private display (an X server, Xvfb, or a Wayland
// compositor, headless sway) and session bus, a home whose XDG folders hold the host's web
// storage and a stand-in for the user's browser, the driver started in that environment, the
// automation build of the host that the driver starts for each session, and the local drive
// service on the settings' origin.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { chmod, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import type { Readable } from "node:stream";
import { promisify } from "node:util";
import { remote } from "webdriverio";
import { readSettings } from "../../settings";
import { readDemoAccount } from "../../service/seed";
import { demoDrive } from "../demo-drive";
import { startService, type RunningService } from "../../service/server";

const ROOT = resolve(import.meta.dirname, "../..");
const run = promisify(execFile);
export const OUT_FOLDER = join(ROOT, "e2e", "out");
export const DEMO = readDemoAccount();

/** The automation build of the host; scripts/test makes it in build/automation. */
export const HOST_BINARY =
  process.env.ORVELLA_AUTOMATION_HOST ?? join(ROOT, "build/automation/src/app/orvella-drive");

/** A build without the automation option, as a release is built; scripts/test makes it. */
export const RELEASE_BINARY =
  process.env.ORVELLA_RELEASE_HOST ?? join(ROOT, "build/test/src/app/orvella-drive");

/** How long a flow waits for the page to show what it expects. */
export const PATIENCE_MS = 10_000;

/**
 * Polls `read` until `done` holds of its value, for `timeout` ms at most, and yields that value;
 * past the deadline it fails naming `what` never came and the last value read. For the waits
 * outside a test's expectations (a desktop starting, a process ending).
 */
export async function until<T>(
  read: () => T | Promise<T>,
  done: (value: T) => boolean,
  what: string,
  timeout = PATIENCE_MS,
): Promise<T> {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > deadline) {
      throw new Error(`no ${what} after ${timeout} ms (last seen: ${JSON.stringify(value)})`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** The first line a child writes on its descriptor 3, as Xvfb -displayfd and dbus-daemon do. */
function startWithAddress(
  command: string,
  args: string[],
  errors: "inherit" | "ignore" = "inherit",
  env: NodeJS.ProcessEnv = process.env,
): Promise<[ChildProcess, string]> {
  const child = spawn(command, args, { env, stdio: ["ignore", "ignore", errors, "pipe"] });
  const pipe = child.stdio[3] as Readable;
  return new Promise((resolveStart, reject) => {
    let text = "";
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${command} ended (${code}) before starting`)));
    pipe.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf("\n");
      if (end >= 0) {
        pipe.destroy();
        child.removeAllListeners("exit");
        resolveStart([child, text.slice(0, end).trim()]);
      }
    });
  });
}

async function stop(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
  await ended;
  clearTimeout(timer);
}

/** A loopback port that nothing listens on now. */
export function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolvePort(port));
    });
  });
}

/** The headless Wayland desktop's launcher, shared with the host's own tests. */
const SWAY_SESSION = join(ROOT, "e2e/desktops/sway-session");

/** The application id of the host's window, which the compositor knows it by. */
export const APP_ID = "it.orvella.drive";

/**
 * Starts the headless Wayland desktop: sway, with the host's window floating so that it keeps
 * the place and size it is given, and a session bus. Yields the environment its clients need.
 */
async function startSway(): Promise<[ChildProcess, Record<string, string>]> {
  const child = spawn(SWAY_SESSION, ["--float", APP_ID], { stdio: ["pipe", "pipe", "inherit"] });
  const env: Record<string, string> = {};
  const lines = createInterface({ input: child.stdout! });
  const ended = new Promise<never>((_, reject) =>
    child.once("exit", (code) => reject(new Error(`sway-session ended (${code}) before starting`))),
  );
  const ready = (async () => {
    for await (const line of lines) {
      if (line === "ready") return;
      const at = line.indexOf("=");
      if (at > 0) env[line.slice(0, at)] = line.slice(at + 1);
    }
  })();
  await Promise.race([ready, ended]);
  child.removeAllListeners("exit");
  return [child, env];
}

/** The MIME types the stand-in browser (the mail program as well) is the default handler for. */
const HANDLED_TYPES = [
  "x-scheme-handler/http",
  "x-scheme-handler/https",
  "x-scheme-handler/mailto",
];

/**
 * A desktop of one test file: display, session bus, home and driver. The host's web storage
 * lives in the home's data folder, so that a host started again finds what the last one kept.
 */
export class Desktop {
  private constructor(
    readonly home: string,
    readonly env: NodeJS.ProcessEnv,
    private readonly children: ChildProcess[],
    readonly driverPort: number,
    /** The driver's process, whose children are the hosts it starts. */
    readonly driverPid: number,
    readonly wayland: boolean,
  ) {}

  /**
   * `accessible`: the host's page is exposed to assistive technology over AT-SPI. `wayland`:
   * the desktop is a Wayland compositor (headless sway) instead of an X server. `windowManager`:
   * the X server's windows are managed (openbox), which maximising and closing need.
   */
  static async start({
    accessible = false,
    wayland = false,
    windowManager = false,
  } = {}): Promise<Desktop> {
    if (!existsSync(HOST_BINARY)) {
      throw new Error(`no automation build of the host at ${HOST_BINARY} (see scripts/test)`);
    }
    const home = await mkdtemp(join(tmpdir(), "orvella-host-e2e-"));
    const children: ChildProcess[] = [];
    try {
      let display: Record<string, string>;
      let sessionBus: string | undefined;
      if (wayland) {
        const [sway, swayEnv] = await startSway();
        children.push(sway);
        const { WAYLAND_DISPLAY, SWAYSOCK, DBUS_SESSION_BUS_ADDRESS, ORVELLA_POINTER } = swayEnv;
        display = { WAYLAND_DISPLAY, SWAYSOCK, ORVELLA_POINTER, GDK_BACKEND: "wayland" };
        // swaybar and the host share the desktop's bus, which lets both users in.
        sessionBus = DBUS_SESSION_BUS_ADDRESS;
      } else {
        const [xserver, number] = await startWithAddress("Xvfb", [
          "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
        ]); // prettier-ignore
        children.push(xserver);
        display = { DISPLAY: `:${number}` };
      }
      for (const folder of ["data/applications", "config", "cache", "runtime"]) {
        await mkdir(join(home, folder), { recursive: true, mode: 0o700 });
      }
      // The user's browser: a program that writes each address it is given to a file.
      const browser = join(home, "browser");
      await writeFile(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(home, "opened.txt")}'\n`);
      await chmod(browser, 0o755);
      await writeFile(
        join(home, "data/applications/test-browser.desktop"),
        `[Desktop Entry]\nType=Application\nName=Browser\nExec=${browser} %u\n` +
          `MimeType=${HANDLED_TYPES.join(";")};\n`,
      );
      await writeFile(
        join(home, "config/mimeapps.list"),
        `[Default Applications]\n${HANDLED_TYPES.map((t) => `${t}=test-browser.desktop\n`).join("")}`,
      );

      const desktopEnv: NodeJS.ProcessEnv = {
        PATH: process.env.PATH,
        HOME: home,
        ...display,
        XDG_DATA_HOME: join(home, "data"),
        XDG_CACHE_HOME: join(home, "cache"),
        XDG_CONFIG_HOME: join(home, "config"),
        XDG_RUNTIME_DIR: join(home, "runtime"),
        // The engine's accessibility bridge, off unless a test reads the page as a screen reader.
        ...(accessible ? {} : { NO_AT_BRIDGE: "1" }),
        LANG: "C.UTF-8",
      };
      // The bus starts the services it is asked for (the accessibility bus among them) in the
      // desktop's environment, so that their sockets lie in its runtime folder and no other
      // desktop's. It reports each service it starts: not shown.
      let busAddress = sessionBus;
      if (!busAddress) {
        const [bus, address] = await startWithAddress(
          "dbus-daemon",
          ["--session", "--nofork", "--print-address=3"],
          "ignore",
          desktopEnv,
        );
        children.push(bus);
        busAddress = address;
      }
      const env = { ...desktopEnv, DBUS_SESSION_BUS_ADDRESS: busAddress };
      if (windowManager && !wayland) {
        children.push(spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" }));
      }
      // The driver starts the host with its own environment: the desktop's.
      const [driver, driverPort] = await startDriver(env);
      children.push(driver);
      lastDesktop = new Desktop(home, env, children, driverPort, driver.pid!, wayland);
      return lastDesktop;
    } catch (error) {
      for (const child of children.reverse()) await stop(child);
      await rm(home, { recursive: true, force: true });
      throw error;
    }
  }

  /** Starts the host through a new driver session; the window `main` is its browsing context. */
  async startHost(binary = HOST_BINARY): Promise<WebdriverIO.Browser> {
    const host = await remote({
      hostname: "127.0.0.1",
      port: this.driverPort,
      path: "/",
      logLevel: "error",
      connectionRetryCount: 0,
      capabilities: {
        "wdio:enforceWebDriverClassic": true,
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      } as WebdriverIO.Capabilities,
    });
    await host.setTimeout({ implicit: 0 });
    return host;
  }

  /** The addresses the stand-in browser was given, in order. */
  async opened(): Promise<string[]> {
    const text = await readFile(join(this.home, "opened.txt"), "utf8").catch(() => "");
    return text.split("\n").filter(Boolean);
  }

  /** Runs `swaymsg` with these arguments on the Wayland desktop; yields its JSON answer. */
  async sway(...args: string[]): Promise<unknown> {
    const { stdout } = await run("swaymsg", ["--raw", ...args], { env: this.env });
    return JSON.parse(stdout);
  }

  /**
   * Where the desktop shows the host's window, the page's area only (no frame): from the
   * compositor's tree on Wayland, from the X server on X11. Nothing when none is on show.
   */
  async windowArea(): Promise<Area | undefined> {
    if (this.wayland) {
      const found = findNode(await this.sway("-t", "get_tree"), (node) => node.app_id === APP_ID);
      if (!found?.visible) return undefined;
      const { rect, window_rect } = found;
      return {
        x: rect.x + window_rect.x,
        y: rect.y + window_rect.y,
        width: window_rect.width,
        height: window_rect.height,
      };
    }
    const shown = await run(
      "xdotool",
      ["search", "--onlyvisible", "--name", "^Orvella Drive$", "getwindowgeometry", "--shell"],
      { env: this.env },
    ).catch(() => undefined);
    if (!shown) return undefined;
    const value = (name: string) => Number(new RegExp(`^${name}=(-?\\d+)$`, "m").exec(shown.stdout)?.[1]);
    return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
  }

  async close(): Promise<void> {
    for (const child of [...this.children].reverse()) await stop(child);
    await rm(this.home, { recursive: true, force: true });
  }
}

/**
 * WebKitWebDriver on a port free at run time, once it answers its status. A port another
 * process takes between the choice and the driver's bind ends the driver: it is started again
 * on another.
 */
async function startDriver(env: NodeJS.ProcessEnv): Promise<[ChildProcess, number]> {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env,
      stdio: ["ignore", "ignore", "inherit"],
    });
    const outcome = await until(
      async () =>
        driver.exitCode !== null || driver.signalCode !== null
          ? "ended"
          : fetch(`http://127.0.0.1:${port}/status`).then(
              (reply) => (reply.ok ? "ready" : "starting"),
              () => "starting",
            ),
      (state) => state !== "starting",
      `answer from WebKitWebDriver on port ${port}`,
      15_000,
    ).catch(async (error: unknown) => {
      await stop(driver);
      throw error;
    });
    if (outcome === "ready") return [driver, port];
    if (attempt === 3) throw new Error(`WebKitWebDriver ended at start, ${attempt} times`);
  }
}

/** The local drive service on the settings' origin, the one the built page talks to. */
export class Service {
  private running: RunningService | undefined;
  private constructor(
    readonly dataDir: string,
    private readonly offeredVersion?: string,
    private readonly uploadBytesPerSecond?: number,
  ) {}

  /** uploadBytesPerSecond: uploads are read no faster, as over a slow link. */
  static async start(
    options: { offeredVersion?: string; uploadBytesPerSecond?: number } = {},
  ): Promise<Service> {
    const service = new Service(
      await mkdtemp(join(tmpdir(), "orvella-host-e2e-service-")),
      options.offeredVersion,
      options.uploadBytesPerSecond,
    );
    try {
      await service.resume();
    } catch (error) {
      await rm(service.dataDir, { recursive: true, force: true });
      throw error;
    }
    return service;
  }

  get origin(): string {
    return readSettings().serviceOrigin;
  }

  /** Starts it again on the same data folder, or on a fresh one: a service that forgot all. */
  async resume({ fresh = false } = {}): Promise<void> {
    if (fresh) {
      await rm(this.dataDir, { recursive: true, force: true });
      await mkdir(this.dataDir);
    }
    const url = new URL(readSettings().serviceOrigin);
    this.running = await startService({
      dataDir: this.dataDir,
      hostname: url.hostname,
      port: Number(url.port),
      demoAccount: DEMO,
      offeredVersion: this.offeredVersion,
      uploadBytesPerSecond: this.uploadBytesPerSecond,
    }).catch((error: unknown) => {
      throw new Error(
        `cannot start the drive service on ${url.origin}, the origin the page is built ` +
          `against (is another one running?): ${String(error)}`,
      );
    });
  }

  async pause(): Promise<void> {
    await this.running?.close();
    this.running = undefined;
  }

  async close(): Promise<void> {
    await this.pause();
    await rm(this.dataDir, { recursive: true, force: true });
  }

  /** The demo account's drive read straight from the service, to check what the page did. */
  demoDrive() {
    return demoDrive(this.origin);
  }
}

export interface Area {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface SwayNode {
  app_id?: string | null;
  visible?: boolean;
  rect: Area;
  window_rect: Area;
  nodes?: SwayNode[];
  floating_nodes?: SwayNode[];
}

function findNode(tree: unknown, match: (node: SwayNode) => boolean): SwayNode | undefined {
  const node = tree as SwayNode;
  if (match(node)) return node;
  for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) {
    const found = findNode(child, match);
    if (found) return found;
  }
  return undefined;
}

/** The desktop started last: each test file has one at a time. */
let lastDesktop: Desktop | undefined;

/**
 * Saves what the window shows once the page has painted its latest change, read from the
 * display as the user would see it: from the X server, or from the Wayland compositor with
 * grim. (The driver's own picture is the engine's last composited frame, which the host,
 * painting in software, does not make.)
 */
export async function saveScreenshot(host: WebdriverIO.Browser, name: string): Promise<string> {
  await host.executeAsync((done: (value: null) => void) =>
    requestAnimationFrame(() => requestAnimationFrame(() => done(null))),
  );
  await mkdir(OUT_FOLDER, { recursive: true });
  const desktop = lastDesktop!;
  const path = join(OUT_FOLDER, `host-${name}.png`);
  if (desktop.wayland) {
    const area = await desktop.windowArea();
    const region = area ? ["-g", `${area.x},${area.y} ${area.width}x${area.height}`] : [];
    await run("grim", [...region, path], { env: desktop.env });
    return path;
  }
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Orvella Drive$"], {
    env: desktop.env,
  });
  const window = stdout.trim().split("\n")[0] || "root";
  await run("import", ["-window", window, path], { env: desktop.env });
  return path;
}
