// Signing in and staying signed in, in the real host window: the tests run in order on one
// desktop, and each host start is a new driver session, so the web storage that a start finds is
// the one the last start left.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { DEMO, Desktop, saveScreenshot, Service } from "./harness";
import { button, field, gone, shown, signIn, text, typeInto } from "./page";

let desktop: Desktop;
let service: Service;
let running: WebdriverIO.Browser | undefined;

async function startHost(): Promise<WebdriverIO.Browser> {
  running = await desktop.startHost();
  return running;
}

/** Ends the host through its driver session, which closes the window and ends the process. */
async function quitHost(): Promise<void> {
  await running?.deleteSession();
  running = undefined;
}

beforeAll(async () => {
  // One after the other, so that a failure to start leaves nothing for afterAll to miss.
  desktop = await Desktop.start();
  service = await Service.start();
});

afterAll(async () => {
  await quitHost().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

describe("signing in to the real host", () => {
  test("a wrong password keeps the sign-in view with its message", async () => {
    const host = await startHost();
    expect(await host.getTitle()).toBe("Orvella Drive");
    await signIn(host, DEMO.email, "not-the-password");
    await shown(text(host, "Email o password errati"));
    expect(await field(host, "Password").isDisplayed()).toBe(true);
  });

  test("the session has the window main and is given no other window or tab", async () => {
    const host = current();
    const [main] = await host.getWindowHandles();
    for (const type of ["tab", "window"] as const) {
      await expect(host.createWindow(type)).rejects.toThrow(/new browsing context/);
    }
    expect(await host.getWindowHandles()).toEqual([main]);
    expect(await field(host, "Password").isDisplayed()).toBe(true);
  });

  test("a stopped service is a connection error", async () => {
    const host = current();
    await service.pause();
    try {
      await button(host, "Accedi").click();
      await shown(text(host, "Errore di connessione"));
    } finally {
      await service.resume();
    }
  });

  test("the demo account signs in and sees its files", async () => {
    const host = current();
    await typeInto(field(host, "Password"), DEMO.password);
    await button(host, "Accedi").click();
    for (const name of ["Documenti", "Foto", "Progetti", "Benvenuto.txt"]) {
      await shown(text(host, name));
    }
    await gone(text(host, "Email o password errati"));
    await saveScreenshot(host, "main-view");
  });

  test("quit and started again, the host opens on the main view without signing in", async () => {
    await quitHost();
    const host = await startHost();
    await shown(text(host, "Benvenuto.txt"));
    expect(await field(host, "Email").isExisting()).toBe(false);
  });

  test("signing out gives the sign-in view, and a new start stays there", async () => {
    const host = current();
    await button(host, "Esci").click();
    await shown(field(host, "Email"));
    await quitHost();
    const again = await startHost();
    await shown(field(again, "Email"));
    expect(await text(again, "Benvenuto.txt").isExisting()).toBe(false);
  });

  // The service knows the demo e-mail without blanks only: sent as typed, each is refused. An
  // e-mail field would trim them away and sign in, or hold nothing and keep "Accedi" disabled.
  test.each([` ${DEMO.email} `, "   "])(
    "the e-mail %j is kept and sent as typed, blanks counting as filled",
    async (email) => {
      const host = current();
      await typeInto(field(host, "Email"), email);
      await typeInto(field(host, "Password"), DEMO.password);
      expect(await field(host, "Email").getValue()).toBe(email);
      expect(await button(host, "Accedi").act((e) => e.isEnabled())).toBe(true);
      await button(host, "Accedi").click();
      await shown(text(host, "Email o password errati"));
      expect(await text(host, "Benvenuto.txt").isExisting()).toBe(false);
    },
  );

  test("a token the service no longer knows gives the sign-in view", async () => {
    const host = current();
    await signIn(host, DEMO.email, DEMO.password);
    await shown(text(host, "Benvenuto.txt"));
    await quitHost();
    // The service starts again having forgotten every session (and everything else).
    await service.pause();
    await service.resume({ fresh: true });
    const again = await startHost();
    await shown(field(again, "Email"));
    expect(await text(again, "Benvenuto.txt").isExisting()).toBe(false);
  });
});

function current(): WebdriverIO.Browser {
  if (!running) throw new Error("no host running: the tests of this file run in order");
  return running;
}
