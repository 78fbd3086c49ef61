#include "shell/page_scripts.h"

#include "shell/app.h"
#include "shell/command_channel.h"

namespace orvella::shell {
namespace {

// The request travels in the address's query, with no body; the command header is what a
// request must carry to count as the page's own: a "no-cors" request, which the engine sends
// without Origin, cannot carry it.
constexpr std::string_view kInvoker = R"js(
  const invoke = (area, operation, args = {}) =>
    fetch(ENDPOINT + "?" + encodeURIComponent(JSON.stringify({ area, operation, args })), {
      method: "POST",
      headers: { HEADER: "1" },
    }).then(async (reply) => {
      const body = await reply.json();
      if (!reply.ok) throw new Error(body.error);
      return body;
    });
)js";

constexpr std::string_view kDragRegion = R"js(
  document.addEventListener(
    "mousedown",
    (event) => {
      const target = event.target;
      if (!(target instanceof Element) || event.button !== 0) return;
      const region = target.getAttribute("data-drag-region");
      if (region === null || region === "false") return;
      if (event.detail !== 1 && event.detail !== 2) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      invoke("window", event.detail === 1 ? "start-dragging" : "toggle-maximise").catch(() => {});
    },
    true,
  );
)js";

// Listeners of the window for host events ("orvella:<name>") are registered with the host too,
// which delivers an event only to the web views that listen to it: the first listener of a name
// listens, the last one removed stops listening.
constexpr std::string_view kEventBridge = R"js(
  const PREFIX = PREFIX_TEXT;
  const held = new Map();
  const add = window.addEventListener;
  const remove = window.removeEventListener;
  const hostName = (type) =>
    typeof type === "string" && type.startsWith(PREFIX) ? type.slice(PREFIX.length) : null;
  window.addEventListener = function (type, listener, options) {
    add.call(this, type, listener, options);
    const name = hostName(type);
    if (name === null || !listener) return;
    let entry = held.get(name);
    if (entry === undefined) {
      const id = invoke("event", "listen", { event: name }).catch(() => null);
      entry = { listeners: new Set(), id };
      held.set(name, entry);
    }
    entry.listeners.add(listener);
  };
  window.removeEventListener = function (type, listener, options) {
    remove.call(this, type, listener, options);
    const name = hostName(type);
    const entry = name === null ? undefined : held.get(name);
    if (entry === undefined || !entry.listeners.delete(listener) || entry.listeners.size > 0) return;
    held.delete(name);
    entry.id.then((id) => {
      if (id !== null) invoke("event", "unlisten", { id }).catch(() => {});
    });
  };
)js";

// A JavaScript string literal of `text`, which holds no quote, backslash or line break.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string withCommandInvoker(std::string_view endpoint, std::string_view body) {
  std::string invoker(kInvoker);
  invoker.replace(invoker.find("ENDPOINT"), 8, quoted(endpoint));
  invoker.replace(invoker.find("HEADER"), 6, quoted(kCommandHeader));
  return "(() => {\n  \"use strict\";" + invoker + std::string(body) + "})();\n";
}

std::string_view dragRegionScript() { return kDragRegion; }

std::string eventBridgeScript() {
  std::string script(kEventBridge);
  script.replace(script.find("PREFIX_TEXT"), 11, quoted(kEventPrefix));
  return script;
}

}  // namespace orvella::shell
