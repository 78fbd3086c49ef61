// The check needs no document.
// @vitest-environment node
import { http, HttpResponse } from "msw";
import { describe, expect, it } from "vitest";
import { SERVICE_ORIGIN } from "../config";
import { makeContext, useDriveService } from "./testContext";
import { checkForUpdate, updateTarget } from "./update";

const { server, sent } = useDriveService();

const UPDATES = `${SERVICE_ORIGIN}/api/updates`;

describe("updateTarget", () => {
  it.each([
    ["Win32", "windows-x86_64"],
    ["Windows", "windows-x86_64"],
    ["MacIntel", "darwin-aarch64"],
    ["Linux x86_64", "linux-x86_64"],
    ["Linux aarch64", "linux-aarch64"],
    ["Linux armv7l", "linux-armv7l"],
    ["win32", "darwin-aarch64"],
    ["", "darwin-aarch64"],
  ])("%j gives %s", (platform, target) => {
    expect(updateTarget(platform)).toBe(target);
  });
});

describe("checkForUpdate", () => {
  it("asks for this platform's target and version, without the token", async () => {
    const t = makeContext({}, "Linux aarch64");
    await checkForUpdate(t.ctx);
    expect(sent.map((r) => [r.method, r.url])).toEqual([
      ["GET", `${UPDATES}?target=linux-aarch64&current_version=1.0.0`],
    ]);
    expect([...sent[0].request.headers.keys()]).toEqual([]);
  });

  it.each([
    ["204", () => new HttpResponse(null, { status: 204 }), null],
    ["200 with this version", () => HttpResponse.json({ version: "1.0.0" }), null],
    ["200 with a lower version", () => HttpResponse.json({ version: "0.9.0" }), "0.9.0"],
    ["200 with a higher version", () => HttpResponse.json({ version: "1.1.0" }), "1.1.0"],
    ["200 with this version written otherwise", () => HttpResponse.json({ version: "1.0" }), "1.0"],
    ["200 without a version", () => HttpResponse.json({}), null],
    ["200 with an empty version", () => HttpResponse.json({ version: "" }), null],
    ["200 with a null body", () => HttpResponse.json(null), null],
    ["200 with a body that is not JSON", () => HttpResponse.text("1.1.0"), null],
    ["404", () => HttpResponse.json({ version: "2.0.0" }, { status: 404 }), null],
    ["500", () => HttpResponse.json({ version: "2.0.0" }, { status: 500 }), null],
    ["an unreachable service", () => HttpResponse.error(), null],
  ])("after %s the offered version is %s", async (_, reply, version) => {
    server.use(http.get(UPDATES, reply));
    const t = makeContext();
    await checkForUpdate(t.ctx);
    expect(t.state().availableVersion).toBe(version);
  });

  it.each([
    ["finds none", () => new HttpResponse(null, { status: 204 }), "0.9.0"],
    ["fails", () => HttpResponse.error(), "0.9.0"],
    ["finds another", () => HttpResponse.json({ version: "1.2.0" }), "1.2.0"],
  ])("with the banner shown, a later check that %s leaves %s", async (_, reply, version) => {
    server.use(http.get(UPDATES, reply));
    const t = makeContext({ availableVersion: "0.9.0" });
    await checkForUpdate(t.ctx);
    expect(t.state().availableVersion).toBe(version);
  });
});
