// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestService, type TestService } from "./test-service";

const HARNESS = "http://127.0.0.1:4173";
let service: TestService;
beforeAll(async () => {
  service = await startTestService({ extraOrigins: [HARNESS] });
});
afterAll(() => service.close());

const preflight = (origin: string, method: string) =>
  service.request("/api/drive/files/AAAAAAAAAAAAAAAA", {
    method: "OPTIONS",
    headers: {
      Origin: origin,
      "Access-Control-Request-Method": method,
      "Access-Control-Request-Headers": "authorization,content-type",
    },
  });

describe("cross-origin requests", () => {
  it.each(["orvella://localhost", "http://localhost:1421", HARNESS])(
    "answers a preflight from %s",
    async (origin) => {
      const response = await preflight(origin, "PUT");
      expect(response.status).toBe(204);
      expect(response.headers.get("Access-Control-Allow-Origin")).toBe(origin);
      expect(response.headers.get("Access-Control-Allow-Methods")).toBe("GET, POST, PUT, DELETE");
      expect(response.headers.get("Access-Control-Allow-Headers")).toBe(
        "Authorization, Content-Type",
      );
      expect(response.headers.get("Vary")).toContain("Origin");
    },
  );

  it.each(["http://evil.invalid", "http://localhost:1422", "null", "orvella://localhost.evil"])(
    "refuses a preflight from %s without CORS headers",
    async (origin) => {
      const response = await preflight(origin, "DELETE");
      expect(response.status).toBe(403);
      expect(response.headers.get("Access-Control-Allow-Origin")).toBeNull();
      expect(response.headers.get("Access-Control-Allow-Methods")).toBeNull();
    },
  );

  it("echoes the allowed origin on replies, refusals included", async () => {
    const token = await service.signIn();
    const ok = await service.request("/api/drive/files", { token, headers: { Origin: HARNESS } });
    const refused = await service.request("/api/drive/files", { headers: { Origin: HARNESS } });
    expect([ok.status, refused.status]).toEqual([200, 401]);
    expect(ok.headers.get("Access-Control-Allow-Origin")).toBe(HARNESS);
    expect(refused.headers.get("Access-Control-Allow-Origin")).toBe(HARNESS);
  });

  it("does not act on a request from an unknown origin, even with a valid token", async () => {
    const token = await service.signIn();
    const [first] = (await service.list(token)).files!;
    const response = await service.request(`/api/drive/files/${first!.uid}`, {
      method: "DELETE",
      token,
      headers: { Origin: "http://evil.invalid" },
    });
    expect(response.status).toBe(403);
    expect((await service.list(token)).files![0]!.uid).toBe(first!.uid);
  });

  it("adds no CORS headers to a request without an origin", async () => {
    const response = await service.request("/api/drive/files", { token: await service.signIn() });
    expect(response.status).toBe(200);
    expect(response.headers.get("Access-Control-Allow-Origin")).toBeNull();
  });
});
