// A drive service on an ephemeral loopback port with a temporary data folder, for tests.
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { ListingResponse } from "../src/api/types";
import { startService, type RunningService, type ServiceOptions } from "./server";

export const DEMO = { email: "demo@test.invalid", password: "segreto di prova", quotaBytes: 4096 };

export interface TestService {
  origin: string;
  dataDir: string;
  /** Signs the demo account in and returns its bearer token. */
  signIn(): Promise<string>;
  /** Sends a request to the service, with the token when one is given. */
  request(path: string, init?: RequestInit & { token?: string }): Promise<Response>;
  list(token: string, query?: string): Promise<ListingResponse>;
  /** Stops the service and starts it again on the same data folder. */
  restart(): Promise<void>;
  close(): Promise<void>;
}

export async function startTestService(
  options: Partial<Omit<ServiceOptions, "dataDir" | "port">> = {},
): Promise<TestService> {
  const dataDir = await mkdtemp(join(tmpdir(), "orvella-service-"));
  const start = () => startService({ demoAccount: DEMO, ...options, dataDir, port: 0 });
  let running: RunningService = await start();

  const service: TestService = {
    get origin() {
      return running.origin;
    },
    dataDir,
    async signIn() {
      const response = await service.request("/api/auth/login", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ email: DEMO.email, password: DEMO.password }),
      });
      if (!response.ok) throw new Error(`sign-in refused: ${response.status}`);
      return ((await response.json()) as { token: string }).token;
    },
    request(path, { token, ...init } = {}) {
      const headers = new Headers(init.headers);
      if (token) headers.set("Authorization", `Bearer ${token}`);
      return fetch(`${running.origin}${path}`, { ...init, headers });
    },
    async list(token, query = "") {
      const response = await service.request(`/api/drive/files${query}`, { token });
      if (response.status !== 200) throw new Error(`listing refused: ${response.status}`);
      return (await response.json()) as ListingResponse;
    },
    async restart() {
      await running.close();
      running = await start();
    },
    async close() {
      await running.close();
      await rm(dataDir, { recursive: true, force: true });
    },
  };
  return service;
}

export interface ServiceProcess {
  origin: string;
  pid: number;
  /** The process's peak resident memory so far, in bytes (Linux). */
  peakMemory(): Promise<number>;
  /** Ends the process with the signal and waits for it to go. */
  stop(signal?: NodeJS.Signals): Promise<void>;
}

let compiled: Promise<string> | undefined;

/**
 * The service compiled to one JavaScript module, as a deployed service runs: a process that
 * compiles TypeScript as it loads carries a second engine for it, which would blur what the
 * service itself uses. Built once per test process.
 */
function compiledService(): Promise<string> {
  compiled ??= (async () => {
    const { build } = await import("vite");
    const root = join(import.meta.dirname, "..");
    const outDir = join(root, "build", "service-child", String(process.pid));
    await build({
      configFile: false,
      root,
      logLevel: "warn",
      build: {
        ssr: join(import.meta.dirname, "test-child.ts"),
        outDir,
        emptyOutDir: true,
        target: "node20",
        minify: false,
        rollupOptions: { output: { format: "es", entryFileNames: "[name].mjs" } },
      },
    });
    return join(outDir, "test-child.mjs");
  })();
  return compiled;
}

/** Starts the service in a process of its own (service/test-child.ts) on a free port. */
export async function spawnService(
  options: Omit<ServiceOptions, "port"> & { port?: number },
): Promise<ServiceProcess> {
  const child = spawn(
    process.execPath,
    [await compiledService(), JSON.stringify({ port: 0, ...options })],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const exited = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  const origin = await new Promise<string>((resolve, reject) => {
    let output = "";
    child.stdout.setEncoding("utf8");
    child.stdout.on("data", (text: string) => {
      output += text;
      const match = /^listening (\S+)$/m.exec(output);
      if (match) resolve(match[1]!);
    });
    child.once("exit", (code) => reject(new Error(`the service ended (${code}): ${output}`)));
  });
  return {
    origin,
    pid: child.pid!,
    async peakMemory() {
      const status = await readFile(`/proc/${child.pid}/status`, "utf8");
      return Number(/^VmHWM:\s+(\d+) kB$/m.exec(status)![1]) * 1024;
    },
    async stop(signal = "SIGTERM") {
      if (child.exitCode === null && child.signalCode === null) child.kill(signal);
      await exited;
    },
  };
}
