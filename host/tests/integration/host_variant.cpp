// The host built from the product's libraries with one part replaced, so that the integration
// tests can provoke each start-up failure and show a fixture page under the real policy.
//
//   orvella-host-variant service-fails | setup-fails | thread-fails | tray-fails | fixture-page |
//                        fixture-document | fixture-frame | fixture-no-shadow |
//                        exit-requested | exit-now | channel-page | real-page |
//                        page-tray | page-menus | pinging-page | fixture-failing-policy
//
// The pages that the tests drive report what they show with a request for /__report?<lines>:
// the variant writes each line to its standard error as "page: <line>", where the tests read
// where an element is, which one has the focus and which one the pointer entered.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "app/find_main_window.h"
#include "app/run_host.h"
#include "app/tray.h"
#include "config/app_config.h"
#include "page/asset_table.h"
#include "page/page_server.h"
#include "shell/page_scripts.h"

namespace orvella::tests {
const page::AssetTable& fixtureAssets();
const page::AssetTable& channelAssets();
}  // namespace orvella::tests

namespace {

using namespace orvella;

constexpr std::string_view kReportPath = "/__report?";

// The text of an address's query as encodeURIComponent wrote it.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out +=
          static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Answers the pages' reports, and passes every other request on to `serve`.
shell::OriginHandler reporting(shell::OriginHandler serve) {
  return [serve = std::move(serve)](std::string_view uri) -> shell::Result<shell::OriginResponse> {
    const auto at = uri.find(kReportPath);
    if (at == std::string_view::npos) return serve(uri);
    std::string lines;
    const std::string text = percentDecoded(uri.substr(at + kReportPath.size()));
    for (std::size_t start = 0; start <= text.size();) {
      const auto end = std::min(text.find('\n', start), text.size());
      lines += "page: " + text.substr(start, end - start) + "\n";
      start = end + 1;
    }
    std::fputs(lines.c_str(), stderr);
    std::fflush(stderr);
    return shell::OriginResponse{
        .status = 200, .body = "", .contentType = "text/plain", .headers = {}};
  };
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

class RefusingService final : public shell::Service {
 public:
  std::string_view name() const override { return "probe"; }
  shell::Result<> initialise(const config::AppConfig&) override {
    return std::unexpected("refused");
  }
};

shell::Result<> refusingSetup(shell::AppHandle& app) {
  const bool open = app::findMainWindow(app) != nullptr;
  return std::unexpected(std::string("refused with the window main ") +
                         (open ? "open" : "missing"));
}

std::expected<void, std::string> refusingThreadStart(std::size_t, platform::ThreadBody, void*) {
  return std::unexpected(std::strerror(EAGAIN));
}

// The product's context with the fixture page in place of the embedded one, its reports
// answered. A request for /emit-fixture-ping also emits "fixture-ping" to every listener.
shell::Result<shell::Context> fixtureContext(shell::AppHandle* const& app) {
  auto context = app::productContext();
  if (!context) return context;
  context->page.serve =
      reporting([&app, serve = app::pageHandler(tests::fixtureAssets(),
                                                context->config.contentSecurityPolicy)](
                    std::string_view uri) -> shell::Result<shell::OriginResponse> {
        if (uri.ends_with("/emit-fixture-ping") && app != nullptr) {
          if (auto sent = app->emit("fixture-ping", "null"); !sent)
            return std::unexpected(sent.error());
        }
        return serve(uri);
      });
  return context;
}

// The product's context with a tray image that lacks its last row.
shell::Result<shell::Context> cutTrayImageContext() {
  auto context = app::productContext();
  if (!context) return context;
  auto& image = context->config.trayIcon.icon;
  image.rgba = image.rgba.first(image.rgba.size() - image.width * 4);
  return context;
}

// The product's context with the channel fixture page (channel_page/) in place of the page.
// Its frame runs in an opaque origin, where 'self' names nothing: the frame's document comes
// with a policy that names the page's origin instead.
shell::Result<shell::Context> channelContext() {
  auto context = app::productContext();
  if (!context) return context;
  context->page.serve = reporting(
      [serve = app::pageHandler(tests::channelAssets(), context->config.contentSecurityPolicy)](
          std::string_view uri) -> shell::Result<shell::OriginResponse> {
        auto response = serve(uri);
        if (response && uri.ends_with("/frame.html")) {
          for (auto& [name, value] : response->headers) {
            if (name == "Content-Security-Policy") {
              value = "default-src orvella://localhost; style-src 'unsafe-inline'";
            }
          }
        }
        return response;
      });
  return context;
}

// The product's page with its service origin moved to ORVELLA_TEST_SERVICE_ORIGIN, where the
// test's service runs (in the documents and scripts and in the policy's header), and with the
// page's reports answered.
shell::Result<shell::Context> realPageContext() {
  auto context = app::productContext();
  if (!context) return context;
  shell::OriginHandler serve = context->page.serve;
  if (const char* moved = std::getenv("ORVELLA_TEST_SERVICE_ORIGIN"); moved != nullptr) {
    serve = [serve, to = std::string(moved)](
                std::string_view uri) -> shell::Result<shell::OriginResponse> {
      auto response = serve(uri);
      if (!response) return response;
      replaceAll(response->body, ORVELLA_BUILT_SERVICE_ORIGIN, to);
      for (auto& [name, value] : response->headers) {
        replaceAll(value, ORVELLA_BUILT_SERVICE_ORIGIN, to);
      }
      return response;
    };
  }
  context->page.serve = reporting(std::move(serve));
  return context;
}

// Plays the tray's sync command from the keyboard: F9 emits "sync-now" to every listener,
// through the command channel like any page script. Reports, after each change of the page,
// which element has the focus ("focus <name>") and where the middle of each button and of each
// row's name is ("at <x> <y> <name>"), and which element the pointer enters ("hover <name>").
// A button is named by its label, a row as "row <its name>", a field by its label.
constexpr std::string_view kRealPageScript = R"js(
  window.addEventListener("keydown", (event) => {
    if (event.key === "F9") invoke("event", "emit", { event: "sync-now" }).catch(() => {});
  });
  const nameOf = (element) => {
    const button = element.closest("button[aria-label]");
    if (button !== null) return button.getAttribute("aria-label");
    const row = element.closest("tr[aria-rowindex]");
    if (row !== null && row.cells.length > 0) return "row " + row.cells[0].textContent.trim();
    return element.getAttribute("aria-label") ?? element.tagName.toLowerCase();
  };
  const send = (text) => fetch("/__report?" + encodeURIComponent(text)).catch(() => {});
  const describe = () => {
    const lines = [];
    const focused = document.activeElement;
    if (focused !== null && focused !== document.body) lines.push("focus " + nameOf(focused));
    for (const element of document.querySelectorAll("button[aria-label], tr[aria-rowindex]")) {
      const box = (element.tagName === "TR" ? element.cells[0] : element)?.getBoundingClientRect();
      if (box === undefined || box.width === 0) continue;
      const x = Math.round(box.left + box.width / 2);
      const y = Math.round(box.top + box.height / 2);
      lines.push(`at ${x} ${y} ${nameOf(element)}`);
    }
    return lines.join("\n");
  };
  let reported = "";
  let queued = false;
  const report = () => {
    queued = false;
    const text = describe();
    if (text !== reported) send((reported = text));
  };
  const soon = () => {
    if (!queued) requestAnimationFrame(report);
    queued = true;
  };
  new MutationObserver(soon).observe(document, {
    subtree: true, childList: true, attributes: true, characterData: true,
  });
  document.addEventListener("focusin", soon, true);
  document.addEventListener(
    "mouseover",
    (event) => {
      if (event.target instanceof Element) send("hover " + nameOf(event.target));
    },
    true,
  );
)js";

// A page that shows a green icon of its own beside the program's, with a menu: "Saluta"
// changes the icon's tooltip and paints a magenta square at the page's top left, "Ricarica"
// reloads the page, which then makes no icon again.
constexpr std::string_view kPageTrayScript = R"js(
  if (sessionStorage.getItem("reloaded") === null) {
    window.addEventListener("orvella:menu-item-chosen", (event) => {
      const { id } = event.detail;
      if (id === "saluta") {
        invoke("tray", "get-by-id", { id: "pagina" }).then((tray) =>
          invoke("tray", "set-tooltip", { tray, tooltip: "Scelto: saluta" }),
        );
        const probe = document.createElement("div");
        Object.assign(probe.style, {
          position: "fixed", left: "0", top: "0", width: "100px", height: "100px",
          background: "#e020e0", zIndex: "1000",
        });
        document.body.append(probe);
      } else if (id === "ricarica") {
        sessionStorage.setItem("reloaded", "yes");
        location.reload();
      }
    });
    (async () => {
      const green = Array.from({ length: 16 * 16 }, () => [0x20, 0xc0, 0x40, 0xff]).flat();
      const icon = await invoke("image", "from-rgba", { width: 16, height: 16, rgba: green });
      const hello = await invoke("menu", "new", { kind: "item", id: "saluta", text: "Saluta" });
      const reload = await invoke("menu", "new", { kind: "item", id: "ricarica", text: "Ricarica" });
      const menu = await invoke("menu", "new", { items: [hello, reload] });
      await invoke("tray", "new", { id: "pagina", icon, menu, tooltip: "Icona della pagina" });
    })();
  }
)js";

// Asks the host for its name through the command channel without pause, one request at a
// time, and says every 200 ms how many answers came and the slowest wait since it last said
// so ("answered <count> slowest <ms>"): what a caller on the bus costs the page shows there.
constexpr std::string_view kPingingPageScript = R"js(
  let answered = 0;
  let slowest = 0;
  let said = -1;
  const ask = async () => {
    const sent = performance.now();
    await invoke("app", "name").catch(() => {});
    slowest = Math.max(slowest, performance.now() - sent);
    answered += 1;
    setTimeout(ask, 5);
  };
  ask();
  setInterval(() => {
    if (answered === said) return;
    said = answered;
    const line = `answered ${answered} slowest ${Math.round(slowest)}`;
    slowest = 0;
    fetch("/__report?" + encodeURIComponent(line)).catch(() => {});
  }, 200);
)js";

// A page that gives the window a menu bar ("Archivio": "Apri", a check item "Griglia") and pops
// a menu ("Saluta", "Altro") up where the right button is pressed; each choice paints a square of
// its own colour at the page's top left, the check item one for each of its states. Its reports
// are answered.
constexpr std::string_view kPageMenusScript = R"js(
  // Reports "menu bar shown" once the bar has taken its place above the page: the program puts
  // the web view below it. (The page's height says nothing: the first layout may already have
  // the bar.) Asked again every tenth of a second until then.
  let barShown = false;
  const reportBar = async () => {
    if (barShown) return;
    const { y } = await invoke("webview", "position");
    if (y <= 0 || barShown) return setTimeout(reportBar, 100);
    barShown = true;
    fetch("/__report?" + encodeURIComponent("menu bar shown")).catch(() => {});
  };
  const paint = (colour) => {
    const probe = document.createElement("div");
    Object.assign(probe.style, {
      position: "fixed", left: "0", top: "0", width: "100px", height: "100px",
      background: colour, zIndex: "1000",
    });
    document.body.append(probe);
  };
  window.addEventListener("orvella:menu-item-chosen", (event) => {
    const { id, checked } = event.detail;
    if (id === "apri") paint("#e020e0");
    if (id === "griglia") paint(checked ? "#20c0c0" : "#c0c020");
    if (id === "saluta") paint("#2020e0");
  });
  (async () => {
    const open = await invoke("menu", "new", {
      kind: "item", id: "apri", text: "Apri", accelerator: "CmdOrCtrl+O",
    });
    const grid = await invoke("menu", "new", { kind: "check", id: "griglia", text: "Griglia" });
    const file = await invoke("menu", "new", { kind: "submenu", text: "Archivio", items: [open, grid] });
    await invoke("menu", "set-as-window-menu", { menu: await invoke("menu", "new", { items: [file] }) });
    reportBar();
    const hello = await invoke("menu", "new", { kind: "item", id: "saluta", text: "Saluta" });
    const other = await invoke("menu", "new", { kind: "item", id: "altro", text: "Altro" });
    const popup = await invoke("menu", "new", { items: [hello, other] });
    document.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      invoke("menu", "popup", { menu: popup, x: event.clientX, y: event.clientY });
    });
  })();
)js";

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  auto builder = app::productBuilder();
  if (mode == "service-fails") {
    builder.service(std::make_unique<RefusingService>());
    return app::startHost(std::move(builder), &app::productContext);
  }
  if (mode == "setup-fails") {
    builder.setup(&refusingSetup);
    return app::startHost(std::move(builder), &app::productContext);
  }
  if (mode == "thread-fails") {
    return app::startHost(std::move(builder), &app::productContext, &refusingThreadStart);
  }
  if (mode == "tray-fails") {
    return app::startHost(std::move(builder), &cutTrayImageContext);
  }
  // The two ways the tray's quit ends the process, taken as soon as the window exists.
  if (mode == "exit-requested") {
    builder.setup([](shell::AppHandle& app) -> shell::Result<> {
      if (!app.requestExit(3)) return std::unexpected("the loop is not running");
      return {};
    });
    return app::startHost(std::move(builder), &app::productContext);
  }
  if (mode == "exit-now") {
    builder.setup([](shell::AppHandle& app) -> shell::Result<> {
      app.cleanUpBeforeExit();
      if (app::findMainWindow(app) != nullptr) return std::unexpected("the window main is open");
      app.exitNow(4);
      return {};  // not reached: GCC does not carry [[noreturn]] through a virtual call
    });
    return app::startHost(std::move(builder), &app::productContext);
  }
  // The window `main` with one setting changed.
  using Change = void (*)(config::WindowConfig&);
  const std::pair<std::string_view, Change> kWindowChanges[] = {
      {"fixture-document", [](config::WindowConfig& w) { w.document = "second.html"; }},
      {"fixture-frame",
       [](config::WindowConfig& w) {
         w.maximizable = false;
         w.minimizable = false;
       }},
      {"fixture-no-shadow", [](config::WindowConfig& w) { w.shadow = false; }},
  };
  for (const auto& [name, change] : kWindowChanges) {
    if (mode != name) continue;
    static shell::AppHandle* const kNoApp = nullptr;  // no event is emitted: nothing listens
    static Change chosen = change;
    return app::startHost(std::move(builder), [] {
      auto context = fixtureContext(kNoApp);
      if (context) chosen(context->config.windows.front());
      return context;
    });
  }
  // The fixture page under a navigation policy that fails while deciding on the address the
  // page's "leave" button goes to: the window must refuse that navigation, not let it proceed.
  if (mode == "fixture-failing-policy") {
    shell::NavigationPolicy policy = app::navigationPolicy();
    policy.navigation = [product = policy.navigation](std::string_view address) {
      if (address.starts_with("http://127.0.0.1:2/")) throw std::runtime_error("policy failed");
      return product(address);
    };
    builder.navigationPolicy(std::move(policy));
    static shell::AppHandle* const kNoApp = nullptr;
    return app::startHost(std::move(builder), [] { return fixtureContext(kNoApp); });
  }
  if (mode == "fixture-page") {
    shell::AppHandle* app = nullptr;
    builder.setup([&app](shell::AppHandle& handle) {
      app = &handle;
      return app::buildTray(handle);
    });
    return app::startHost(std::move(builder), [&app] { return fixtureContext(app); });
  }
  if (mode == "channel-page") return app::startHost(std::move(builder), &channelContext);
  if (mode == "page-menus") {
    builder.pageScript(shell::withCommandInvoker(
        std::string(page::kPageOrigin) + std::string(shell::kCommandPath), kPageMenusScript));
    return app::startHost(std::move(builder), [] {
      auto context = app::productContext();
      if (context) context->page.serve = reporting(std::move(context->page.serve));
      return context;
    });
  }
  if (mode == "pinging-page") {
    builder.pageScript(shell::withCommandInvoker(
        std::string(page::kPageOrigin) + std::string(shell::kCommandPath), kPingingPageScript));
    return app::startHost(std::move(builder), [] {
      auto context = app::productContext();
      if (context) context->page.serve = reporting(std::move(context->page.serve));
      return context;
    });
  }
  if (mode == "page-tray") {
    builder.pageScript(shell::withCommandInvoker(
        std::string(page::kPageOrigin) + std::string(shell::kCommandPath), kPageTrayScript));
    return app::startHost(std::move(builder), &app::productContext);
  }
  if (mode == "real-page") {
    builder.pageScript(shell::withCommandInvoker(
        std::string(page::kPageOrigin) + std::string(shell::kCommandPath), kRealPageScript));
    return app::startHost(std::move(builder), &realPageContext);
  }
  std::fprintf(stderr,
               "usage: %s service-fails|setup-fails|thread-fails|tray-fails|fixture-page|"
               "fixture-document|fixture-frame|fixture-no-shadow|exit-requested|exit-now|"
               "channel-page|real-page|page-tray|page-menus|pinging-page|fixture-failing-policy\n",
               argv[0]);
  return 2;
}
