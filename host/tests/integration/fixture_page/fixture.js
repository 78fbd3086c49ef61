// Paints what the integration tests read back: whether web storage held a value from an
// earlier start, and whether an application event arrived.
const storage = document.getElementById("storage");
const firstStart = localStorage.getItem("started") === null;
localStorage.setItem("started", "yes");
storage.style.background = firstStart ? "#20a040" : "#c08020";

window.addEventListener("orvella:fixture-ping", (event) => {
  document.getElementById("event").style.background = event.detail === null ? "#a020c0" : "#ff0000";
});

// The policy has no source for this script, so it must never run.
const inline = document.createElement("script");
inline.textContent = 'document.body.style.background = "#ff0000";';
document.head.append(inline);

// The test host answers this request by emitting "fixture-ping" to every listener.
fetch("/emit-fixture-ping");
