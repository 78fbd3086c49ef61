// A frame of an opaque origin inside the page: every request it makes must be refused.
const paint = (ok) => {
  document.body.style.background = ok ? "#20a040" : "#ff0000";
};
fetch("orvella://localhost/__orvella/command", {
  method: "POST",
  body: JSON.stringify({
    area: "event",
    operation: "emit",
    args: { event: "channel-fixture", payload: "frame" },
  }),
})
  .then((reply) => paint(reply.status === 403))
  // Without the page's origin the reply cannot even be read.
  .catch(() => paint(true));
