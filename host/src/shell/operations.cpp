// The operations of the paths, events, the window, the web view and the application.
#include "shell/operations.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/arguments.h"
#include "shell/page_objects.h"
#include "shell/primitives.h"

namespace orvella::shell {
namespace {

namespace fs = std::filesystem;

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

int scaleOf(const OperationScope& s) { return s.platform.scaleFactor(); }

std::expected<int, CommandError> coordinateArg(const Json& args, std::string_view name) {
  const auto value = numberArg(args, name);
  if (!value) return std::unexpected(value.error());
  if (!std::isfinite(*value) || std::fabs(*value) > kLargestCoordinate) {
    return std::unexpected(malformed(std::string(name)));
  }
  return static_cast<int>(*value);
}

std::expected<fs::path, CommandError> pathArg(const Json& args, std::string_view name) {
  auto text = stringArg(args, name);
  if (!text) return std::unexpected(text.error());
  return fs::path(*text);
}

CommandResult flag(const OperationScope& s, WindowFlag which) { return s.platform.flag(which); }

CommandResult emitEvent(const Json& args, const OperationScope& s, const std::string* target) {
  auto event = stringArg(args, "event");
  if (!event) return std::unexpected(event.error());
  if (!isEventName(*event)) return std::unexpected(malformed("event"));
  const auto payload = args.find("payload");
  const std::string text = payload == args.end() ? "null" : payload->dump();
  auto sent = target ? s.app.emitTo(*target, *event, text) : s.app.emit(*event, text);
  if (!sent) return std::unexpected(failed(sent.error()));
  return nullptr;
}

}  // namespace

const OperationRow* findOperation(std::string_view area, std::string_view name) {
  for (const auto& row : kShellOperations) {
    if (row.area == area && row.name == name) return &row;
  }
  return nullptr;
}

namespace operations {

// Paths: POSIX paths as written (nothing is read from disk), but the standard folders.

CommandResult standardFolder(const Json& args, const OperationScope& s) {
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

CommandResult normalisePath(const Json& args, const OperationScope&) {
  auto path = pathArg(args, "path");
  if (!path) return std::unexpected(path.error());
  return path->lexically_normal().string();
}

CommandResult joinPaths(const Json& args, const OperationScope&) {
  const auto parts = args.find("paths");
  if (parts == args.end() || !parts->is_array()) return std::unexpected(malformed("paths"));
  fs::path joined;
  for (const auto& part : *parts) {
    if (!part.is_string()) return std::unexpected(malformed("paths"));
    joined /= part.get<std::string>();
  }
  return joined.lexically_normal().string();
}

CommandResult resolvePath(const Json& args, const OperationScope& s) {
  auto joined = joinPaths(args, s);
  if (!joined) return joined;
  fs::path path(joined->get<std::string>());
  if (!path.is_absolute()) {
    std::error_code error;
    path = fs::current_path(error) / path;
    if (error) return std::unexpected(failed("no current folder"));
  }
  return path.lexically_normal().string();
}

CommandResult pathFolder(const Json& args, const OperationScope&) {
  auto path = pathArg(args, "path");
  if (!path) return std::unexpected(path.error());
  return path->parent_path().string();
}

CommandResult pathExtension(const Json& args, const OperationScope&) {
  auto path = pathArg(args, "path");
  if (!path) return std::unexpected(path.error());
  const std::string ext = path->extension().string();
  return ext.empty() ? ext : ext.substr(1);
}

CommandResult pathBaseName(const Json& args, const OperationScope&) {
  auto path = pathArg(args, "path");
  if (!path) return std::unexpected(path.error());
  return path->filename().string();
}

CommandResult pathIsAbsolute(const Json& args, const OperationScope&) {
  auto path = pathArg(args, "path");
  if (!path) return std::unexpected(path.error());
  return path->is_absolute();
}

// Events: a listener belongs to the web view that asked, and an event reaches only the views
// that listen to it.

CommandResult listen(const Json& args, const OperationScope& s) {
  auto event = stringArg(args, "event");
  if (!event) return std::unexpected(event.error());
  auto id = s.objects.listen(s.view, *event);
  if (!id) return std::unexpected(id.error());
  return *id;
}

CommandResult unlisten(const Json& args, const OperationScope& s) {
  const auto id = args.find("id");
  if (id == args.end() || !id->is_number_integer()) return std::unexpected(malformed("id"));
  if (auto removed = s.objects.unlisten(s.view, id->get<std::int64_t>()); !removed) {
    return std::unexpected(removed.error());
  }
  return nullptr;
}

CommandResult emit(const Json& args, const OperationScope& s) {
  return emitEvent(args, s, nullptr);
}

CommandResult emitTo(const Json& args, const OperationScope& s) {
  auto target = stringArg(args, "target");
  if (!target) return std::unexpected(target.error());
  return emitEvent(args, s, &*target);
}

// The window.

CommandResult innerPosition(const Json&, const OperationScope& s) {
  return point(s.platform.innerPosition(), scaleOf(s));
}
CommandResult outerPosition(const Json&, const OperationScope& s) {
  return point(s.platform.outerPosition(), scaleOf(s));
}
CommandResult innerSize(const Json&, const OperationScope& s) {
  return extent(s.platform.innerSize(), scaleOf(s));
}
CommandResult outerSize(const Json&, const OperationScope& s) {
  return extent(s.platform.outerSize(), scaleOf(s));
}
CommandResult scaleFactor(const Json&, const OperationScope& s) { return scaleOf(s); }
CommandResult title(const Json&, const OperationScope& s) { return s.platform.title(); }
CommandResult theme(const Json&, const OperationScope& s) {
  return s.platform.prefersDarkTheme() ? "dark" : "light";
}
CommandResult isFullscreen(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::fullscreen);
}
CommandResult isMinimised(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::minimised);
}
CommandResult isMaximised(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::maximised);
}
CommandResult isFocused(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::focused);
}
CommandResult isDecorated(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::decorated);
}
CommandResult isResizable(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::resizable);
}
CommandResult isMaximisable(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::maximisable);
}
CommandResult isMinimisable(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::minimisable);
}
CommandResult isClosable(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::closable);
}
CommandResult isVisible(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::visible);
}
CommandResult isEnabled(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::enabled);
}
CommandResult isAlwaysOnTop(const Json&, const OperationScope& s) {
  return flag(s, WindowFlag::alwaysOnTop);
}

CommandResult listWindows(const Json&, const OperationScope& s) {
  Json labels = Json::array();
  for (const auto& label : s.platform.openWindows()) labels.push_back(label);
  return labels;
}

CommandResult currentMonitor(const Json&, const OperationScope& s) {
  return describe(s.platform.currentMonitor());
}
CommandResult primaryMonitor(const Json&, const OperationScope& s) {
  return describe(s.platform.primaryMonitor());
}

CommandResult monitorFromPoint(const Json& args, const OperationScope& s) {
  const auto x = coordinateArg(args, "x");
  if (!x) return std::unexpected(x.error());
  const auto y = coordinateArg(args, "y");
  if (!y) return std::unexpected(y.error());
  return describe(s.platform.monitorAt({*x, *y}));
}

CommandResult availableMonitors(const Json&, const OperationScope& s) {
  Json monitors = Json::array();
  for (const auto& monitor : s.platform.monitors()) monitors.push_back(describe(monitor));
  return monitors;
}

CommandResult cursorPosition(const Json&, const OperationScope& s) {
  return point(s.platform.cursorPosition(), scaleOf(s));
}

CommandResult toggleMaximise(const Json&, const OperationScope& s) {
  s.platform.toggleMaximised();
  return nullptr;
}

CommandResult startDragging(const Json&, const OperationScope& s) {
  s.platform.startDragging();
  return nullptr;
}

// The web view.

CommandResult listWebViews(const Json&, const OperationScope& s) {
  // Each window holds one web view, known by the window's label.
  Json views = Json::array();
  for (const auto& label : s.platform.openWindows()) {
    views.push_back({{"label", label}, {"window", label}});
  }
  return views;
}

CommandResult webViewPosition(const Json&, const OperationScope& s) {
  return point(s.platform.webViewPosition(), scaleOf(s));
}
CommandResult webViewSize(const Json&, const OperationScope& s) {
  return extent(s.platform.webViewSize(), scaleOf(s));
}

CommandResult toggleDevtools(const Json&, const OperationScope& s) {
  if (auto toggled = s.platform.toggleDevtools(); !toggled) {
    return std::unexpected(failed(toggled.error()));
  }
  return nullptr;
}

// The application.

CommandResult appName(const Json&, const OperationScope& s) { return s.app.config().productName; }
CommandResult appVersion(const Json&, const OperationScope& s) { return s.app.config().version; }
CommandResult appIdentifier(const Json&, const OperationScope& s) {
  return s.app.config().identifier;
}
// The program runs unbundled: it is no package of any installer's kind.
CommandResult bundleType(const Json&, const OperationScope&) { return nullptr; }
CommandResult shellVersion(const Json&, const OperationScope& s) {
  return s.platform.engineVersion();
}

}  // namespace operations
}  // namespace orvella::shell
