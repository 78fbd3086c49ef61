#include "shell/page_scripts.h"

namespace orvella::shell {
namespace {

// The JSON type is what a request without an Origin header must carry to count as the page's
// own: a "no-cors" request, which the engine sends without Origin, cannot carry it.
constexpr std::string_view kInvoker = R"js(
  const invoke = (area, operation, args = {}) =>
    fetch(ENDPOINT, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ area, operation, args }),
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

// A JavaScript string literal of `text`, which holds no quote, backslash or line break.
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string withCommandInvoker(std::string_view endpoint, std::string_view body) {
  std::string invoker(kInvoker);
  invoker.replace(invoker.find("ENDPOINT"), 8, quoted(endpoint));
  return "(() => {\n  \"use strict\";" + invoker + std::string(body) + "})();\n";
}

std::string_view dragRegionScript() { return kDragRegion; }

}  // namespace orvella::shell
