// The operations of the page's notification-area icons.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "shell/app.h"
#include "shell/arguments.h"
#include "shell/operations.h"
#include "shell/page_objects.h"
#include "shell/primitives.h"
#include "shell/tray_model.h"

namespace orvella::shell {
namespace {

namespace fs = std::filesystem;

// The bound passed to optionalTextArg for every text argument in this file: the identifier,
// tooltip, title and temporary folder path.
constexpr std::size_t kMaxTrayText = 256;
// newTray counts only the icons of the calling page's view, so each page has its own 16.
constexpr std::size_t kMaxTrayIcons = 16;

// The folder for the icon's temporary files: the program's own folder under the user's cache
// folder (<cache>/<identifier>) or one below it, absolute, without "." or "..", reached through
// no link, and each folder made for it made for the user alone (0700). Nothing else: not the
// home itself, nor a folder another program reads (autostart entries, say).
std::expected<std::string, CommandError> checkTempDir(const std::string& path,
                                                      const OperationScope& s) {
  // A platform with no cache folder is refused with the same message as a badly formed path.
  const auto cache = s.platform.folder(StandardFolder::cache);
  const fs::path folder(path);
  // lexically_normal also rewrites doubled separators, so "/a//b" differs from its normal form and
  // is refused like a path with "." or "..".
  if (!cache || !folder.is_absolute() || folder.lexically_normal() != folder) {
    return std::unexpected(malformed("tempDir: an absolute folder, without . or .."));
  }
  const fs::path own = fs::path(*cache) / s.app.config().identifier;
  // For example, with own "/c/app", "/c/app/icons" gives "icons" and is accepted, "/c/app" itself
  // gives "." and is accepted, and "/c/other" gives "../other" and is refused; a different root
  // gives an empty path, which is refused too.
  const auto inside = folder.lexically_relative(own);
  if (inside.empty() || *inside.begin() == "..") {
    return std::unexpected(malformed("tempDir: the program's own cache folder " + own.string() +
                                     " or a folder in it"));
  }
  std::error_code error;
  // Prefixing "." makes the first step `own` itself, so the program's own folder is checked for
  // links and made like any folder below it; "icons/a" walks own, own/icons, own/icons/a.
  for (fs::path step = own; const auto& part : fs::path(".") / inside) {
    if (part != ".") step /= part;
    // symlink_status does not follow a link at the step itself, so a link at any level is caught
    // rather than looked through.
    const auto status = fs::symlink_status(step, error);
    if (fs::is_symlink(status)) {
      return std::unexpected(malformed("tempDir: a folder that no link leads to"));
    }
    if (fs::exists(status)) {
      if (!fs::is_directory(status)) return std::unexpected(malformed("tempDir: not a folder"));
      continue;
    }
    // create_directory also returns false when the folder appeared after the existence check,
    // which counts as a failure here.
    if (!fs::create_directory(step, error) || error) {
      return std::unexpected(failed("unable to create " + step.string()));
    }
    // Only folders made here are set to 0700; folders that already existed keep their permissions.
    fs::permissions(step, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return std::unexpected(failed("unable to prepare " + step.string()));
  }
  // The path is returned as given, since the check above made sure it is already in normal form.
  return path;
}

std::expected<std::shared_ptr<PageTrayIcon>, CommandError> trayArg(const Json& args,
                                                                   const OperationScope& s) {
  // A missing or bad "tray" argument is reported before any lookup; the lookup only finds icons
  // held by the calling view.
  const auto handle = handleArg(args, "tray");
  if (!handle) return std::unexpected(handle.error());
  return s.objects.find<PageTrayIcon>(s.view, *handle, ObjectKind::trayIcon);
}

// Identifiers are unique only within a page: the search covers this view's icons alone, in the
// order handlesOf lists them.
std::optional<Handle> findTray(const OperationScope& s, std::string_view id) {
  for (const Handle handle : s.objects.handlesOf(s.view, ObjectKind::trayIcon)) {
    // find's result is dereferenced without a check, since every handle comes from handlesOf for
    // this view and kind.
    if ((*s.objects.find<PageTrayIcon>(s.view, handle, ObjectKind::trayIcon))->state.id == id) {
      return handle;
    }
  }
  return std::nullopt;
}

// Reads the icon, changes its state with `change`, and shows the change.
template <class Change>
CommandResult changeTray(const Json& args, const OperationScope& s, Change change) {
  auto tray = trayArg(args, s);
  if (!tray) return std::unexpected(tray.error());
  // The change works on a copy, so a change that fails leaves the held state and the shown icon as
  // they were.
  PageTrayState state = (*tray)->state;
  if (auto changed = change(state); !changed) return std::unexpected(changed.error());
  (*tray)->state = std::move(state);
  // An icon that is not shown only keeps the new state.
  if ((*tray)->shown) (*tray)->shown->update((*tray)->state);
  return nullptr;
}

}  // namespace

std::string trayEventPayload(std::string_view id, const PointerEvent& event) {
  using Event = PointerEvent;
  // Both tables are indexed by the enums' order and must list their names in that same order.
  static constexpr const char* kKinds[] = {"click", "double-click", "enter", "move", "leave"};
  static constexpr const char* kButtons[] = {"left", "right", "middle"};
  // The identifier is the page's own one passed in, not event.iconId; iconRect is left out of the
  // payload.
  Json payload = {{"id", id},
                  {"kind", kKinds[static_cast<int>(event.kind)]},
                  {"position", {{"x", event.position.x}, {"y", event.position.y}}}};
  if (event.button) payload["button"] = kButtons[static_cast<int>(*event.button)];
  if (event.state) payload["state"] = *event.state == Event::State::Down ? "down" : "up";
  return payload.dump();
}

namespace operations {

CommandResult newTray(const Json& args, const OperationScope& s) {
  // The limit is checked before any argument is read.
  if (s.objects.handlesOf(s.view, ObjectKind::trayIcon).size() >= kMaxTrayIcons) {
    return std::unexpected(
        failed("a page shows at most " + std::to_string(kMaxTrayIcons) + " icons"));
  }
  auto tray = std::make_shared<PageTrayIcon>();
  auto& state = tray->state;
  auto id = optionalTextArg(args, "id", kMaxTrayText);
  if (!id) return std::unexpected(id.error());
  // An absent and an empty identifier are treated alike: both get a generated one.
  state.id = id->value_or("");
  if (state.id.empty() || findTray(s, state.id)) {
    if (!state.id.empty()) return std::unexpected(malformed("id: an icon has it already"));
    // The first free "tray-n" is taken: with "tray-1" and "tray-3" held, n=1 is taken and n=2
    // gives "tray-2".
    for (int n = 1; state.id.empty() || findTray(s, state.id); ++n) {
      state.id = "tray-" + std::to_string(n);
    }
  }
  auto icon = optionalImageArg(args, "icon", s);
  auto menu = optionalMenuArg(args, "menu", s);
  auto tooltip = optionalTextArg(args, "tooltip", kMaxTrayText);
  auto title = optionalTextArg(args, "title", kMaxTrayText);
  // All four arguments are read first, and the first error in the order icon, menu, tooltip, title
  // is reported.
  if (!icon) return std::unexpected(icon.error());
  if (!menu) return std::unexpected(menu.error());
  if (!tooltip) return std::unexpected(tooltip.error());
  if (!title) return std::unexpected(title.error());
  state.icon = std::move(*icon);
  state.menu = std::move(*menu);
  state.tooltip = std::move(*tooltip);
  state.title = std::move(*title);
  // A flag is set only when its key is present; otherwise it keeps its default from PageTrayState
  // (visible and menuOnLeftClick true, iconAsTemplate false).
  for (auto [name, flag] :
       {std::pair{"menuOnLeftClick", &state.menuOnLeftClick},
        std::pair{"iconAsTemplate", &state.iconAsTemplate}, std::pair{"visible", &state.visible}}) {
    if (!args.contains(name)) continue;
    auto value = boolArg(args, name);
    if (!value) return std::unexpected(value.error());
    *flag = *value;
  }
  auto dir = optionalTextArg(args, "tempDir", kMaxTrayText);
  if (!dir) return std::unexpected(dir.error());
  if (const std::optional<std::string>& given = *dir; given.has_value()) {
    // The folder check may already have made folders, even if the icon fails to show afterwards.
    auto checked = checkTempDir(given.value(), s);
    if (!checked) return std::unexpected(checked.error());
    state.tempDir = std::move(*checked);
  }
  // The icon is shown before it is held, so a failed show leaves nothing held by the page.
  auto shown = s.platform.showTrayIcon(state, s.view);
  if (!shown) return std::unexpected(failed(shown.error()));
  tray->shown = std::move(*shown);
  auto handle = s.objects.hold(s.view, ObjectKind::trayIcon, std::move(tray));
  if (!handle) return std::unexpected(handle.error());
  return *handle;
}

CommandResult trayById(const Json& args, const OperationScope& s) {
  auto id = stringArg(args, "id");
  if (!id) return std::unexpected(id.error());
  const auto handle = findTray(s, *id);
  // A page with no icon of that identifier gets null, not an error.
  return handle ? Json(*handle) : Json(nullptr);
}

// Takes the icon away: the page's handle goes, and with it the icon.
CommandResult removeTrayById(const Json& args, const OperationScope& s) {
  auto id = stringArg(args, "id");
  if (!id) return std::unexpected(id.error());
  const auto handle = findTray(s, *id);
  // An unknown identifier is answered with false rather than an error.
  if (!handle) return false;
  (void)s.objects.release(s.view, *handle);
  return true;
}

CommandResult traySetIcon(const Json& args, const OperationScope& s) {
  // An absent icon sets none, which shows the program's own image; the argument's error is
  // reported before the tray handle is checked.
  auto icon = optionalImageArg(args, "icon", s);
  if (!icon) return std::unexpected(icon.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.icon = std::move(*icon);
    return {};
  });
}

CommandResult traySetMenu(const Json& args, const OperationScope& s) {
  // An absent menu leaves the icon with no menu.
  auto menu = optionalMenuArg(args, "menu", s);
  if (!menu) return std::unexpected(menu.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.menu = std::move(*menu);
    return {};
  });
}

CommandResult traySetTooltip(const Json& args, const OperationScope& s) {
  // An absent tooltip clears it, and the same holds for the title below.
  auto tooltip = optionalTextArg(args, "tooltip", kMaxTrayText);
  if (!tooltip) return std::unexpected(tooltip.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.tooltip = std::move(*tooltip);
    return {};
  });
}

CommandResult traySetTitle(const Json& args, const OperationScope& s) {
  auto title = optionalTextArg(args, "title", kMaxTrayText);
  if (!title) return std::unexpected(title.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.title = std::move(*title);
    return {};
  });
}

CommandResult traySetVisible(const Json& args, const OperationScope& s) {
  auto visible = boolArg(args, "visible");
  if (!visible) return std::unexpected(visible.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.visible = *visible;
    return {};
  });
}

CommandResult traySetTempDir(const Json& args, const OperationScope& s) {
  // An absent path clears the folder; a given path is checked, and its folders made, before the
  // tray handle is looked up.
  auto path = optionalTextArg(args, "path", kMaxTrayText);
  if (!path) return std::unexpected(path.error());
  std::optional<std::string> folder;
  if (const std::optional<std::string>& given = *path; given.has_value()) {
    auto checked = checkTempDir(given.value(), s);
    if (!checked) return std::unexpected(checked.error());
    folder = std::move(*checked);
  }
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.tempDir = std::move(folder);
    return {};
  });
}

CommandResult traySetIconAsTemplate(const Json& args, const OperationScope& s) {
  auto asTemplate = boolArg(args, "asTemplate");
  if (!asTemplate) return std::unexpected(asTemplate.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.iconAsTemplate = *asTemplate;
    return {};
  });
}

CommandResult traySetMenuOnLeftClick(const Json& args, const OperationScope& s) {
  auto onLeft = boolArg(args, "onLeftClick");
  if (!onLeft) return std::unexpected(onLeft.error());
  return changeTray(args, s, [&](PageTrayState& state) -> std::expected<void, CommandError> {
    state.menuOnLeftClick = *onLeft;
    return {};
  });
}

}  // namespace operations
}  // namespace orvella::shell
