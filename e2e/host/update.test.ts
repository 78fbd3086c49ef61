// The update banner in the real host window, against a service that offers another version.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { readSettings } from "../../settings";
import { DEMO, Desktop, PATIENCE_MS, saveScreenshot, Service } from "./harness";
import { button, gone, link, shown, signIn, text } from "./page";

const OFFERED = "9.4.0";

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;

beforeAll(async () => {
  desktop = await Desktop.start();
  service = await Service.start({ offeredVersion: OFFERED });
  host = await desktop.startHost();
  await signIn(host, DEMO.email, DEMO.password);
  await shown(text(host, "Benvenuto.txt"));
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

describe("the update banner in the real host", () => {
  test("names the new version, its link opens the download page in the browser", async () => {
    await shown(text(host, `v${OFFERED}`));
    await saveScreenshot(host, "update-banner");
    const address = await host.getUrl();
    await link(host, "Scarica").click();
    await host.waitUntil(async () => (await desktop.opened()).length > 0, {
      timeout: PATIENCE_MS,
      timeoutMsg: "no address handed to the user's browser",
    });
    expect(await desktop.opened()).toEqual([readSettings().downloadPageUrl]);
    // The page stays where it was, banner and all.
    expect(await host.getUrl()).toBe(address);
    await shown(text(host, `v${OFFERED}`));
  });

  test("its close button takes it away", async () => {
    await button(host, "Chiudi").click();
    await gone(text(host, `v${OFFERED}`));
    await shown(text(host, "Benvenuto.txt"));
  });
});
