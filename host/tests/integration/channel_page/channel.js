// Asks the host for operations through the command channel as a page script may, and paints
// what it got: green where the host answered as it must, red where it did not.
const ENDPOINT = "orvella://localhost/__orvella/command";
const GREEN = "#20a040";
const RED = "#ff0000";

const paint = (id, ok) => {
  document.getElementById(id).style.background = ok ? GREEN : RED;
};

// The request travels in the address, as the host's invoker sends it; `body` goes along too,
// and the host never reads it.
const send = async (request, body) => {
  const reply = await fetch(`${ENDPOINT}?${encodeURIComponent(request)}`, {
    method: "POST",
    headers: { "Orvella-Command": "1" },
    body,
    ...(body instanceof ReadableStream ? { duplex: "half" } : {}),
  });
  return { status: reply.status, body: await reply.json() };
};
const ask = (area, operation, args = {}) => send(JSON.stringify({ area, operation, args }));

// Every kind of body the engine can send, as the page's own request: each is answered from
// the address (a stream, which the engine may refuse to send, is answered or rejected), and
// the host answers on after them all.
const json = JSON.stringify({ area: "app", operation: "name" });
const bodies = () => {
  const form = new FormData();
  form.append("file", new Blob(["{}"], { type: "application/json" }), "a.json");
  return [
    json,
    new Blob([json]),
    new Blob([json], { type: "application/json" }),
    new File([json], "a.json", { type: "application/json" }),
    form,
    new TextEncoder().encode(json).buffer,
    new URLSearchParams({ a: "1" }),
    new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode(json));
        controller.close();
      },
    }),
  ];
};
const answeredAsTheAddressSays = (body) =>
  send(json, body).then(
    (r) => r.status === 200 && r.body === "Orvella Drive",
    () => body instanceof ReadableStream,
  );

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
expect(
  "bodies",
  Promise.all(bodies().map(answeredAsTheAddressSays)).then(async (answered) => ({
    answered,
    after: await ask("app", "name"),
  })),
  (r) => r.answered.every(Boolean) && r.after.status === 200,
);

// The page keeps the engine's own context menu away, as the product's page does: a right press
// opens nothing that would take the pointer.
document.addEventListener("contextmenu", (event) => event.preventDefault());

// Reports each press and release ("press <button> <count> <id>", "release <button> <id>"),
// ahead of the page's own listeners: the report of a release comes after any request that the
// press made.
for (const [type, said] of [
  ["mousedown", "press"],
  ["mouseup", "release"],
]) {
  window.addEventListener(
    type,
    (event) => {
      const count = type === "mousedown" ? ` ${event.detail}` : "";
      const report = `${said} ${event.button}${count} ${event.target.id || "page"}`;
      fetch(`/__report?${encodeURIComponent(report)}`);
    },
    true,
  );
}

// Emits a mark of its own and settles once it has arrived: the host delivers events in the
// order they were emitted, so an event emitted before it that was going to arrive has arrived.
let marks = 0;
const mark = () => {
  const event = `channel-mark-${(marks += 1)}`;
  const arrived = new Promise((resolve) => window.addEventListener(`orvella:${event}`, resolve));
  return ask("event", "listen", { event })
    .then(() => ask("event", "emit", { event }))
    .then(() => arrived);
};

// The frame of another origin asks for the same event; a leak would paint the probe red.
window.addEventListener("orvella:channel-fixture", (event) => {
  if (event.detail === "page") paint("emitted", true);
  else paint("leak", false);
});
// The frame's request is refused: once the frame has its answer, a mark follows; green if the
// frame's event had not arrived before it.
window.addEventListener("message", (event) => {
  if (event.data !== "frame-answered") return;
  mark().then(() => {
    if (document.getElementById("leak").style.background === "") paint("leak", true);
  });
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
  ask("event", "emit", { event: "unheard" }).then((r) => mark().then(() => r)),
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

// Where the elements that the tests click are, for them to read in the host's log (see
// host_variant.cpp): "at <x> <y> <id>" for the middle of each; for the title bar, the middle of
// its part left of the indicator (the bar spans the window, whose width may still change).
const middle = (id) => {
  const box = document.getElementById(id).getBoundingClientRect();
  return [box.left + box.width / 2, box.top + box.height / 2];
};
const indicatorLeft = document.getElementById("indicator").getBoundingClientRect().left;
const where = ["blank", "inner-text", "mail", "same", "upper", "bar", "indicator"].map((id) => {
  const [x, y] = id === "bar" ? [indicatorLeft / 2, middle(id)[1]] : middle(id);
  return `at ${Math.round(x)} ${Math.round(y)} ${id}`;
});
fetch(`/__report?${encodeURIComponent(where.join("\n"))}`);

// Notifications: the page says whether it may show them, and F7 shows one, whose showing and
// click it reports.
const say = (line) => fetch(`/__report?${encodeURIComponent(line)}`).catch(() => {});
say(`notifications ${Notification.permission}`);
window.addEventListener("keydown", (event) => {
  if (event.key !== "F7") return;
  const shown = new Notification("Orvella Drive", { body: "Caricati 4 file su 5" });
  shown.addEventListener("show", () => say("notification shown"));
  shown.addEventListener("click", () => say("notification clicked"));
});
