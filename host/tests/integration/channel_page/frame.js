// A frame of an opaque origin inside the page: every request it makes must be refused. The
// reply to another origin is not readable, so the request goes as "no-cors": an answer of any
// kind (the refusal) resolves, while a request the host never answered rejects. That nothing
// ran is seen in the page: the event never arrives.
const paint = (ok) => {
  document.body.style.background = ok ? "#20a040" : "#ff0000";
};
fetch("orvella://localhost/__orvella/command", {
  method: "POST",
  mode: "no-cors",
  body: JSON.stringify({
    area: "event",
    operation: "emit",
    args: { event: "channel-fixture", payload: "frame" },
  }),
})
  .then((reply) => paint(reply.type === "opaque"))
  .catch(() => paint(false))
  .finally(() => parent.postMessage("frame-answered", "*"));
