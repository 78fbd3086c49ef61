import { describe, expect, it } from "vitest";
import { SERVICE_ORIGIN } from "../config";
import { isAllowedDownload, originMatches } from "./downloadOrigin";

describe("originMatches", () => {
  it.each([
    ["https://a.storage.orvella.invalid", "https://*.storage.orvella.invalid", true],
    ["https://x.y.storage.orvella.invalid", "https://*.storage.orvella.invalid", true],
    ["https://storage.orvella.invalid", "https://*.storage.orvella.invalid", false],
    ["https://evilstorage.orvella.invalid", "https://*.storage.orvella.invalid", false],
    ["https://a.storage.orvella.invalid.evil.example", "https://*.storage.orvella.invalid", false],
    ["http://a.storage.orvella.invalid", "https://*.storage.orvella.invalid", false],
    ["https://a.storage.orvella.invalid:8443", "https://*.storage.orvella.invalid", false],
    ["https://files.example:8443", "https://files.example:8443", true],
    ["https://files.example", "https://files.example:8443", false],
    ["https://FILES.example", "https://files.example", true],
    ["https://a.example", "not a pattern", false],
  ])("%s against %s is %s", (origin, pattern, admitted) => {
    expect(originMatches(origin, pattern)).toBe(admitted);
  });
});

describe("isAllowedDownload", () => {
  it.each([
    [`${SERVICE_ORIGIN}/api/drive/files/abc/content?sig=1`, true],
    ["https://a1.storage.orvella.invalid/blob/abc?sig=1", true],
    ["https://evil.example/abc", false],
    ["http://127.0.0.1:9999/abc", false],
    ["https://user:pw@a1.storage.orvella.invalid/abc", false],
    ["javascript:alert(1)", false],
    ["file:///etc/passwd", false],
    ["/relative/path", false],
    [42, false],
    [null, false],
  ])("%s is %s", (url, allowed) => {
    expect(isAllowedDownload(url)).toBe(allowed);
  });
});
