// Paints what the integration tests read back: whether web storage held a value from an
// earlier start, and which application events arrived. Its buttons ask for new windows and
// navigations as the drive page might (its links do so by themselves).
const storage = document.getElementById("storage");
const firstStart = localStorage.getItem("started") === null;
localStorage.setItem("started", "yes");
storage.style.background = firstStart ? "#20a040" : "#c08020";

window.addEventListener("orvella:fixture-ping", (event) => {
  document.getElementById("event").style.background = event.detail === null ? "#a020c0" : "#ff0000";
});

// Counts the tray's "sync-now" events: one colour for the first, another for the second, red
// for a third or for one that carries something.
let syncs = 0;
window.addEventListener("orvella:sync-now", (event) => {
  syncs += 1;
  const colours = { 1: "#10c0c0", 2: "#c0c010" };
  document.getElementById("sync").style.background =
    (event.detail === null && colours[syncs]) || "#ff0000";
});

const requests = {
  "open-web": () => window.open("https://example.org/file?x=1", "_blank", "noopener"),
  "open-file": () => window.open("file:///etc/passwd"),
  "open-data": () => window.open("data:text/html,page"),
  "open-own": () => window.open("/other"),
  // The port is closed: a navigation that went ahead would show an error page at once.
  leave: () => {
    location.href = "http://127.0.0.1:2/";
  },
};
for (const [id, request] of Object.entries(requests)) {
  document.getElementById(id).addEventListener("click", request);
}

// The policy has no source for this script, so it must never run.
const inline = document.createElement("script");
inline.textContent = 'document.body.style.background = "#ff0000";';
document.head.append(inline);

// The test host answers this request by emitting "fixture-ping" to every listener; the page
// listens first, so that the event finds this web view among them.
const listen = { area: "event", operation: "listen", args: { event: "fixture-ping" } };
fetch(`/__orvella/command?${encodeURIComponent(JSON.stringify(listen))}`, {
  method: "POST",
  headers: { "Orvella-Command": "1" },
}).then(() => fetch("/emit-fixture-ping"));

// Where the buttons and links are, for the tests to read in the host's log (see
// host_variant.cpp): "at <x> <y> <id>" for the middle of each.
const where = [...document.querySelectorAll(".request")].map((element) => {
  const box = element.getBoundingClientRect();
  const [x, y] = [box.left + box.width / 2, box.top + box.height / 2].map(Math.round);
  return `at ${x} ${y} ${element.id}`;
});
fetch(`/__report?${encodeURIComponent(where.join("\n"))}`);
