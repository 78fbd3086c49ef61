// A frame of an opaque origin inside the page: every request it makes must be refused. The
// reply to another origin is not readable, so the requests go as "no-cors": an answer of any
// kind (the refusal) resolves, while a request the host never answered rejects. That nothing
// ran is seen in the page: the event never arrives.
const paint = (ok) => {
  document.body.style.background = ok ? "#20a040" : "#ff0000";
};
// Each kind of body the engine can send, the request in the address and the command header
// asked for (a "no-cors" request drops it). A Blob of the JSON type gives the request that
// Content-Type, which proves nothing. The frame answers once every request has its answer.
const request = JSON.stringify({
  area: "event",
  operation: "emit",
  args: { event: "channel-fixture", payload: "frame" },
});
const form = new FormData();
form.append("file", new Blob([request], { type: "application/json" }), "a.json");
const bodies = [
  request,
  new Blob([request]),
  new Blob([request], { type: "application/json" }),
  new File([request], "a.json", { type: "application/json" }),
  form,
  new TextEncoder().encode(request).buffer,
  new URLSearchParams({ a: "1" }),
];
Promise.all(
  bodies.map((body) =>
    fetch(`orvella://localhost/__orvella/command?${encodeURIComponent(request)}`, {
      method: "POST",
      mode: "no-cors",
      headers: { "Orvella-Command": "1" },
      body,
    }).then((reply) => reply.type === "opaque"),
  ),
)
  .then((answered) => paint(answered.every(Boolean)))
  .catch(() => paint(false))
  .finally(() => parent.postMessage("frame-answered", "*"));

// Notifications are the page's alone: the frame asks for them on a click, as a person's
// answer would, and is refused; it says so.
document.addEventListener("click", () =>
  Notification.requestPermission().then((answer) =>
    fetch(`/__report?${encodeURIComponent(`frame notifications ${answer}`)}`),
  ),
);
