#include "shell/shell_commands.h"

#include <atomic>
#include <cmath>
#include <string>
#include <utility>

namespace orvella::shell {
namespace {

struct Scope {
  AppHandle& app;
  ShellPlatform& platform;
};

using Handler = CommandResult (*)(const Json& args, const Scope& scope);

struct ShellOperation {
  std::string_view area;
  std::string_view name;
  Handler run;
  // The answer is a place on the screen: the window's, the pointer's, or the monitor at one.
  bool onScreen = false;
};

constexpr const char* kNoScreenPlaces =
    "not on Wayland: the compositor does not tell a window where it or the pointer is on the "
    "screen";

// A coordinate the page gives: a finite number that a screen can hold.
constexpr double kLargestCoordinate = 1 << 24;

Json point(ScreenPoint at, int scale) { return {{"x", at.x * scale}, {"y", at.y * scale}}; }
Json extent(ScreenSize size, int scale) {
  return {{"width", size.width * scale}, {"height", size.height * scale}};
}

Json describe(const std::optional<MonitorFacts>& monitor) {
  if (!monitor) return nullptr;
  return {{"name", monitor->name ? Json(*monitor->name) : Json(nullptr)},
          {"position", point(monitor->position, monitor->scaleFactor)},
          {"size", extent(monitor->size, monitor->scaleFactor)},
          {"scaleFactor", monitor->scaleFactor}};
}

int scaleOf(const Scope& s) { return s.platform.scaleFactor(); }

std::expected<int, CommandError> coordinateArg(const Json& args, std::string_view name) {
  const auto value = numberArg(args, name);
  if (!value) return std::unexpected(value.error());
  if (!std::isfinite(*value) || std::fabs(*value) > kLargestCoordinate) {
    return std::unexpected(malformed(std::string(name)));
  }
  return static_cast<int>(*value);
}

CommandResult monitorFromPoint(const Json& args, const Scope& s) {
  const auto x = coordinateArg(args, "x");
  if (!x) return std::unexpected(x.error());
  const auto y = coordinateArg(args, "y");
  if (!y) return std::unexpected(y.error());
  return describe(s.platform.monitorAt({*x, *y}));
}

CommandResult availableMonitors(const Json&, const Scope& s) {
  Json monitors = Json::array();
  for (const auto& monitor : s.platform.monitors()) monitors.push_back(describe(monitor));
  return monitors;
}

CommandResult listWindows(const Json&, const Scope& s) {
  Json labels = Json::array();
  for (const auto& label : s.platform.openWindows()) labels.push_back(label);
  return labels;
}

CommandResult listWebViews(const Json&, const Scope& s) {
  // Each window holds one web view, known by the window's label.
  Json views = Json::array();
  for (const auto& label : s.platform.openWindows()) {
    views.push_back({{"label", label}, {"window", label}});
  }
  return views;
}

CommandResult toggleDevtools(const Json&, const Scope& s) {
  if (auto toggled = s.platform.toggleDevtools(); !toggled) {
    return std::unexpected(failed(toggled.error()));
  }
  return nullptr;
}

// Listeners: the shell delivers every event to every page as a window event, so a listener is
// only a number that the page can give back.
std::atomic<long long> nextListener{1};

CommandResult listen(const Json& args, const Scope&) {
  if (auto event = stringArg(args, "event"); !event) return std::unexpected(event.error());
  return nextListener++;
}

CommandResult unlisten(const Json& args, const Scope&) {
  if (auto id = numberArg(args, "id"); !id) return std::unexpected(id.error());
  return nullptr;
}

// Event names are lower-case words joined by hyphens, with ":" and "/" for namespaces.
bool isEventName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == ':' || c == '/';
    if (!ok) return false;
  }
  return true;
}

CommandResult emitEvent(const Json& args, const Scope& s, const std::string* target) {
  auto event = stringArg(args, "event");
  if (!event) return std::unexpected(event.error());
  if (!isEventName(*event)) return std::unexpected(malformed("event"));
  const auto payload = args.find("payload");
  const std::string text = payload == args.end() ? "null" : payload->dump();
  auto sent = target ? s.app.emitTo(*target, *event, text) : s.app.emit(*event, text);
  if (!sent) return std::unexpected(failed(sent.error()));
  return nullptr;
}

CommandResult emitToAll(const Json& args, const Scope& s) { return emitEvent(args, s, nullptr); }

CommandResult emitToOne(const Json& args, const Scope& s) {
  auto target = stringArg(args, "target");
  if (!target) return std::unexpected(target.error());
  return emitEvent(args, s, &*target);
}

CommandResult standardFolder(const Json& args, const Scope& s) {
  struct Folder {
    std::string_view name;
    StandardFolder folder;
  };
  static constexpr Folder kFolders[] = {
      {"home", StandardFolder::home},           {"data", StandardFolder::data},
      {"config", StandardFolder::config},       {"cache", StandardFolder::cache},
      {"temp", StandardFolder::temp},           {"desktop", StandardFolder::desktop},
      {"documents", StandardFolder::documents}, {"downloads", StandardFolder::downloads},
      {"music", StandardFolder::music},         {"pictures", StandardFolder::pictures},
      {"videos", StandardFolder::videos},
  };
  auto name = stringArg(args, "folder");
  if (!name) return std::unexpected(name.error());
  for (const auto& folder : kFolders) {
    if (folder.name != *name) continue;
    const auto path = s.platform.folder(folder.folder);
    return path ? Json(*path) : Json(nullptr);
  }
  return std::unexpected(malformed("folder"));
}

template <WindowFlag Flag>
CommandResult flag(const Json&, const Scope& s) {
  return s.platform.flag(Flag);
}

constexpr ShellOperation kOperations[] = {
    {"path", "standard-folder", &standardFolder},
    {"event", "listen", &listen},
    {"event", "unlisten", &unlisten},
    {"event", "emit", &emitToAll},
    {"event", "emit-to", &emitToOne},
    {"window", "inner-position",
     [](const Json&, const Scope& s) -> CommandResult {
       return point(s.platform.innerPosition(), scaleOf(s));
     },
     true},
    {"window", "outer-position",
     [](const Json&, const Scope& s) -> CommandResult {
       return point(s.platform.outerPosition(), scaleOf(s));
     },
     true},
    {"window", "inner-size",
     [](const Json&, const Scope& s) -> CommandResult {
       return extent(s.platform.innerSize(), scaleOf(s));
     }},
    {"window", "outer-size",
     [](const Json&, const Scope& s) -> CommandResult {
       return extent(s.platform.outerSize(), scaleOf(s));
     }},
    {"window", "scale-factor",
     [](const Json&, const Scope& s) -> CommandResult { return scaleOf(s); }},
    {"window", "title",
     [](const Json&, const Scope& s) -> CommandResult { return s.platform.title(); }},
    {"window", "theme",
     [](const Json&, const Scope& s) -> CommandResult {
       return s.platform.prefersDarkTheme() ? "dark" : "light";
     }},
    {"window", "is-fullscreen", &flag<WindowFlag::fullscreen>},
    {"window", "is-minimised", &flag<WindowFlag::minimised>},
    {"window", "is-maximised", &flag<WindowFlag::maximised>},
    {"window", "is-focused", &flag<WindowFlag::focused>},
    {"window", "is-decorated", &flag<WindowFlag::decorated>},
    {"window", "is-resizable", &flag<WindowFlag::resizable>},
    {"window", "is-maximisable", &flag<WindowFlag::maximisable>},
    {"window", "is-minimisable", &flag<WindowFlag::minimisable>},
    {"window", "is-closable", &flag<WindowFlag::closable>},
    {"window", "is-visible", &flag<WindowFlag::visible>},
    {"window", "is-enabled", &flag<WindowFlag::enabled>},
    {"window", "is-always-on-top", &flag<WindowFlag::alwaysOnTop>},
    {"window", "list", &listWindows},
    {"window", "current-monitor",
     [](const Json&, const Scope& s) -> CommandResult {
       return describe(s.platform.currentMonitor());
     }},
    {"window", "primary-monitor",
     [](const Json&, const Scope& s) -> CommandResult {
       return describe(s.platform.primaryMonitor());
     }},
    {"window", "monitor-from-point", &monitorFromPoint, true},
    {"window", "available-monitors", &availableMonitors},
    {"window", "cursor-position",
     [](const Json&, const Scope& s) -> CommandResult {
       return point(s.platform.cursorPosition(), scaleOf(s));
     },
     true},
    {"window", "toggle-maximise",
     [](const Json&, const Scope& s) -> CommandResult {
       s.platform.toggleMaximised();
       return nullptr;
     }},
    {"window", "start-dragging",
     [](const Json&, const Scope& s) -> CommandResult {
       s.platform.startDragging();
       return nullptr;
     }},
    {"webview", "list", &listWebViews},
    {"webview", "position",
     [](const Json&, const Scope& s) -> CommandResult {
       return point(s.platform.webViewPosition(), scaleOf(s));
     }},
    {"webview", "size",
     [](const Json&, const Scope& s) -> CommandResult {
       return extent(s.platform.webViewSize(), scaleOf(s));
     }},
    {"webview", "toggle-devtools", &toggleDevtools},
    {"app", "name",
     [](const Json&, const Scope& s) -> CommandResult { return s.app.config().productName; }},
    {"app", "version",
     [](const Json&, const Scope& s) -> CommandResult { return s.app.config().version; }},
    {"app", "identifier",
     [](const Json&, const Scope& s) -> CommandResult { return s.app.config().identifier; }},
    // The program runs unbundled: it is no package of any installer's kind.
    {"app", "bundle-type", [](const Json&, const Scope&) -> CommandResult { return nullptr; }},
    {"app", "shell-version",
     [](const Json&, const Scope& s) -> CommandResult { return s.platform.engineVersion(); }},
    {"app", "register-listener", &listen},
    {"app", "remove-listener", &unlisten},
};

}  // namespace

CommandHandler shellCommand(std::string_view area, std::string_view operation, AppHandle& app,
                            ShellPlatform& platform) {
  for (const auto& entry : kOperations) {
    if (entry.area != area || entry.name != operation) continue;
    if (entry.onScreen && !platform.knowsScreenPlaces()) {
      return [](const Json&) -> CommandResult {
        return std::unexpected(unavailable(kNoScreenPlaces));
      };
    }
    return [run = entry.run, scope = Scope{app, platform}](const Json& args) {
      return run(args, scope);
    };
  }
  return plainCommand(area, operation);
}

CommandLookup commandLookup(std::span<const ServiceCommand> commands, AppHandle& app,
                            ShellPlatform* platform) {
  return [commands, &app, platform](std::string_view area,
                                    std::string_view operation) -> CommandHandler {
    if (platform == nullptr) return nullptr;
    for (const auto& command : commands) {
      if (command.area == area && command.operation == operation) {
        return [&command, &app](const Json& args) { return command.run(args, app); };
      }
    }
    return shellCommand(area, operation, app, *platform);
  };
}

}  // namespace orvella::shell
