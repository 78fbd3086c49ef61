// Asks the host for operations through the command channel as a page script may, and paints
// what it got: green where the host answered as it must, red where it did not.
const ENDPOINT = "orvella://localhost/__orvella/command";
const GREEN = "#20a040";
const RED = "#ff0000";

const paint = (id, ok) => {
  document.getElementById(id).style.background = ok ? GREEN : RED;
};

const send = async (body) => {
  const reply = await fetch(ENDPOINT, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body,
  });
  return { status: reply.status, body: await reply.json() };
};
const ask = (area, operation, args = {}) => send(JSON.stringify({ area, operation, args }));

const expect = (id, request, check) =>
  request.then((reply) => paint(id, check(reply))).catch(() => paint(id, false));

// Only on the page's own origin: the same page under another spelling of it is another origin.
expect(
  "allowed",
  ask("app", "name"),
  (r) => r.status === 200 && r.body === "Orvella Drive" && location.host === "localhost",
);
expect(
  "update",
  ask("updater", "check"),
  (r) => r.status === 403 && r.body.error.includes("updater.check"),
);
expect(
  "ungranted",
  ask("window", "set-position", { x: 0, y: 0 }),
  (r) => r.status === 403 && r.body.error.includes("window.set-position"),
);
expect("malformed", send("[1, 2]"), (r) => r.status === 400);

// The frame of another origin asks for the same event; a leak would paint the probe red.
window.addEventListener("orvella:channel-fixture", (event) => {
  paint(event.detail === "page" ? "emitted" : "leak", event.detail === "page");
});
// A listener the host does not know of (added past the event bridge) hears nothing: the host
// delivers an event only to the web views that listen to it.
EventTarget.prototype.addEventListener.call(window, "orvella:unheard", () => paint("unheard", false));
expect(
  "emitted",
  ask("event", "listen", { event: "channel-fixture" }).then(() =>
    ask("event", "emit", { event: "channel-fixture", payload: "page" }),
  ),
  (r) => r.status === 200,
);
expect(
  "unheard",
  ask("event", "emit", { event: "unheard" }).then(
    (r) => new Promise((resolve) => setTimeout(() => resolve(r), 500)),
  ),
  (r) => r.status === 200 && document.getElementById("unheard").style.background === "",
);

// An address of 50 000 characters, within a request's limit: refused by the open rule, and the
// host still answers afterwards.
expect(
  "long",
  ask("shell-open", "open", { address: "https://example.org/" + "a".repeat(50000) }).then(
    async (r) => ({ refused: r.status === 403, after: await ask("app", "name") }),
  ),
  ({ refused, after }) => refused && after.status === 200,
);
