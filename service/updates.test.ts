// @vitest-environment node
import { afterEach, expect, it } from "vitest";
import { startTestService, type TestService } from "./test-service";

let service: TestService | undefined;
afterEach(() => service?.close());

it.each([
  [undefined, "?target=windows-x86_64&current_version=1.0.0", 204, null],
  ["1.1.0", "?target=windows-x86_64&current_version=1.0.0", 200, { version: "1.1.0" }],
  ["0.9.0", "?target=darwin-aarch64&current_version=1.0.0", 200, { version: "0.9.0" }],
  ["1.0.0", "?target=windows-x86_64&current_version=1.0.0", 204, null],
  ["1.1.0", "?target=windows-x86_64", 400, { error: expect.any(String) }],
  ["1.1.0", "?current_version=1.0.0", 400, { error: expect.any(String) }],
])("offering %s, answers %s with %i", async (offeredVersion, query, status, body) => {
  service = await startTestService({ offeredVersion });
  const response = await service.request(`/api/updates${query}`);
  expect(response.status).toBe(status);
  expect(status === 204 ? null : await response.json()).toEqual(body);
});
