// A drive service on an ephemeral loopback port with a temporary data folder, for tests.
import { mkdtemp, rm } from "node:fs/promises";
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
