// What the real host hands to the user's other programs: mail addresses only when they cannot
// attach a file, and download links only on the service's or the storage's origins, whatever
// the page is told.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { DEMO, Desktop, PATIENCE_MS, Service } from "./harness";
import { rowButton, shown, signIn, text } from "./page";

let desktop: Desktop;
let service: Service;
let host: WebdriverIO.Browser;

beforeAll(async () => {
  desktop = await Desktop.start();
  service = await Service.start();
  host = await desktop.startHost();
  await signIn(host, DEMO.email, DEMO.password);
  await shown(text(host, "Benvenuto.txt"));
});

afterAll(async () => {
  await host?.deleteSession().catch(() => {});
  await Promise.all([desktop?.close(), service?.close()]);
});

/** The page's open operation, asked as the page's link script asks it. */
async function open(address: string): Promise<number> {
  return host.executeAsync((address: string, done: (status: number) => void) => {
    const request = JSON.stringify({ area: "shell-open", operation: "open", args: { address } });
    fetch(`/__orvella/command?${encodeURIComponent(request)}`, {
      method: "POST",
      headers: { "Orvella-Command": "1" },
    })
      .then((reply) => done(reply.status))
      .catch(() => done(0));
  }, address) as Promise<number>;
}

const awaitOpened = (count: number, what: string) =>
  host.waitUntil(async () => (await desktop.opened()).length >= count, {
    timeout: PATIENCE_MS,
    timeoutMsg: `never handed over: ${what}`,
  });

describe("the addresses the program hands over", () => {
  test("gives the mail program no address that attaches a file", async () => {
    const cases: [string, boolean][] = [
      ["mailto:a@b?subject=x&amp;attach=/etc/passwd", false],
      ["mailto:a@b?insert=/etc/passwd", false],
      ["mailto:a@b?attach%20=/etc/passwd", false],
      ["mailto:a@b?subject=x&Attachment=%2Fhome%2Fa%2F.ssh%2Fid_rsa", false],
      ["mailto:a@b?&#97;ttach=/etc/passwd", false],
      ["mailto:a@b?subject=x%26amp%3Binsert=/etc/passwd", false],
      ["mailto:supporto@orvella.it?subject=Fattura%20%26%20ricevuta&body=insert%20here", true],
      ["mailto:a@b?subject=attach&body=attachment", true],
    ];
    const statuses = [];
    for (const [address] of cases) statuses.push(await open(address));
    expect(statuses).toEqual(cases.map(([, opens]) => (opens ? 200 : 403)));
    // The refused ones were asked first: once the last one allowed has arrived, none of them
    // has, and none will.
    const allowed = cases.filter(([, opens]) => opens).map(([address]) => address);
    await awaitOpened(allowed.length, allowed.join(", "));
    expect((await desktop.opened()).sort()).toEqual([...allowed].sort());
  });

  test("opens a download link only on the service's origin", async () => {
    const before = (await desktop.opened()).length;
    // The service's answer is the edge played here: the first reading of an item says its link
    // leads elsewhere.
    await host.execute(() => {
      const send = window.fetch.bind(window);
      let misleading = true;
      window.fetch = async (input, init) => {
        const reply = await send(input, init);
        const address = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
        if (!misleading || !/\/files\/[^/?]+$/.test(new URL(address, location.href).pathname)) {
          return reply;
        }
        const body = await reply.json();
        if (typeof body?.downloadUrl !== "string") return Response.json(body, reply);
        misleading = false;
        return Response.json({ ...body, downloadUrl: "https://elsewhere.example/files/x?sig=1" }, reply);
      };
    });
    await rowButton(host, "Benvenuto.txt", "Scarica").click();
    await host.waitUntil(
      async () =>
        (await host.execute(() =>
          Array.from(document.querySelectorAll('[role="alert"]')).map((alert) => alert.textContent).join("|"),
        )).includes("Impossibile scaricare il file"),
      { timeout: PATIENCE_MS, timeoutMsg: "the refusal never announced" },
    );
    // The next reading is the service's own: its link is opened, and it is the only one.
    await rowButton(host, "Benvenuto.txt", "Scarica").click();
    await awaitOpened(before + 1, "the service's download link");
    const handed = (await desktop.opened()).slice(before);
    expect(handed).toHaveLength(1);
    expect(new URL(handed[0]).origin).toBe(service.origin);
  });
});
