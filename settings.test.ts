// @vitest-environment node
// A release build of the page refuses settings that only development needs. The addresses are
// those of the host's build check, so that both builds judge them alike.
import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import cases from "./host/tests/build_checks/release_addresses.json";
import {
  checkReleaseSettings,
  DEFAULT_SETTINGS,
  isReleaseBuild,
  readSettings,
  type Settings,
} from "./settings";

const base = readSettings(DEFAULT_SETTINGS);
const safe = "https://orvella.invalid/drive/download";

describe("checkReleaseSettings", () => {
  const keys = ["serviceOrigin", "downloadPageUrl"] as const;
  const table = [
    ...cases.allowed.map((address) => ({ address, allowed: true })),
    ...cases.refused.map((address) => ({ address, allowed: false })),
  ].flatMap((c) => keys.map((key) => ({ ...c, key })));

  it.each(table)("$key $address: allowed $allowed", ({ key, address, allowed }) => {
    const settings: Settings = { ...base, serviceOrigin: safe, downloadPageUrl: safe };
    settings[key] = address;
    const check = () => checkReleaseSettings(settings, "release.json");
    if (allowed) expect(check).not.toThrow();
    else expect(check).toThrow(`"${key}" (${address})`);
  });

  it("passes the default settings, whose service is on loopback", () => {
    expect(() => checkReleaseSettings(base, DEFAULT_SETTINGS)).not.toThrow();
  });
});

it.each([
  [DEFAULT_SETTINGS, "production", false],
  ["/elsewhere/release.json", "production", true],
  ["/elsewhere/release.json", "development", false],
])("a page build with %s in mode %s is a release build: %s", (path, mode, release) => {
  expect(isReleaseBuild(path, mode)).toBe(release);
});

it("the page build refuses a release settings file with plain HTTP, naming the key", async () => {
  const scratch = await mkdtemp(join(tmpdir(), "orvella-release-"));
  try {
    const file = join(scratch, "release.json");
    await writeFile(file, JSON.stringify({ ...base, downloadPageUrl: "http://orvella.invalid/" }));
    const build = promisify(execFile)(
      "npx",
      ["vite", "build", "--outDir", join(scratch, "dist"), "--logLevel", "error"],
      { cwd: import.meta.dirname, env: { ...process.env, ORVELLA_SETTINGS: file } },
    );
    await expect(build).rejects.toThrow(`"downloadPageUrl" (http://orvella.invalid/)`);
  } finally {
    await rm(scratch, { recursive: true, force: true });
  }
}, 60_000);
