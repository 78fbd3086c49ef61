// @vitest-environment node
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO, startTestService, type TestService } from "./test-service";

let service: TestService;
beforeAll(async () => {
  service = await startTestService();
});
afterAll(() => service.close());

const login = (body: string) =>
  service.request("/api/auth/login", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body,
  });

describe("sign-in", () => {
  it("issues a new random token on every sign-in", async () => {
    const first = await service.signIn();
    const second = await service.signIn();
    expect(first).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(second).not.toBe(first);
    expect((await service.list(first)).files).not.toHaveLength(0);
  });

  it.each([
    ["a wrong password", { email: DEMO.email, password: "sbagliata" }, 401],
    ["an unknown e-mail", { email: "nessuno@test.invalid", password: DEMO.password }, 401],
    ["an e-mail with a trailing space", { email: `${DEMO.email} `, password: DEMO.password }, 401],
    ["an empty password", { email: DEMO.email, password: "" }, 401],
    ["a missing password", { email: DEMO.email }, 400],
    ["a password that is not a string", { email: DEMO.email, password: 1 }, 400],
  ])("refuses %s", async (_, body, status) => {
    const response = await login(JSON.stringify(body));
    expect(response.status).toBe(status);
    expect(await response.json()).not.toHaveProperty("token");
  });

  it.each(["not json", "null", "[]"])("refuses the body %s", async (body) => {
    expect((await login(body)).status).toBe(400);
  });

  it("keeps only a password hash and token hashes on disk", async () => {
    const token = await service.signIn();
    // The metadata is a snapshot (once one is written) and the journal of later changes.
    const files = ["drive.json", "journal.log"].map((name) => join(service.dataDir, name));
    const metadata = (
      await Promise.all(files.map((file) => readFile(file, "utf8").catch(() => "")))
    ).join("\n");
    expect(metadata).not.toContain(DEMO.password);
    expect(metadata).not.toContain(token);
    expect(metadata).toMatch(/"passwordHash":"scrypt\$/);
  });
});

describe("the drive API", () => {
  it.each([
    ["GET", "/api/drive/files"],
    ["GET", "/api/drive/files?deleted=true"],
    ["POST", "/api/drive/files"],
    ["GET", "/api/drive/files/AAAAAAAAAAAAAAAA"],
    ["PUT", "/api/drive/files/AAAAAAAAAAAAAAAA"],
    ["DELETE", "/api/drive/files/AAAAAAAAAAAAAAAA"],
  ])("refuses %s %s without a valid bearer token", async (method, path) => {
    for (const authorization of [undefined, "Bearer ", "Bearer made-up-token", "Basic ZGVtbw=="]) {
      const headers: Record<string, string> = authorization ? { Authorization: authorization } : {};
      const response = await service.request(path, { method, headers });
      expect(response.status).toBe(401);
      expect(response.headers.get("WWW-Authenticate")).toBe("Bearer");
    }
  });
});
