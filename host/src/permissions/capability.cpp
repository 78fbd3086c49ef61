#include "permissions/capability.h"

#include <algorithm>

namespace orvella::permissions {
namespace {

using Names = std::string_view;

// Areas.
constexpr Names kPathArea = "path";
constexpr Names kEventArea = "event";
constexpr Names kWindowArea = "window";
constexpr Names kWebViewArea = "webview";
constexpr Names kAppArea = "app";
constexpr Names kImageArea = "image";
constexpr Names kResourcesArea = "resources";
constexpr Names kMenuArea = "menu";
constexpr Names kTrayArea = "tray";
constexpr Names kShellOpenArea = "shell-open";

// Operations of each set.
constexpr Names kPathOps[] = {"standard-folder", "resolve",   "normalise", "join",
                              "folder",          "extension", "base-name", "is-absolute"};
constexpr Names kEventOps[] = {"listen", "unlisten", "emit", "emit-to"};
constexpr Names kWindowOps[] = {"inner-position",
                                "outer-position",
                                "inner-size",
                                "outer-size",
                                "scale-factor",
                                "title",
                                "theme",
                                "is-fullscreen",
                                "is-minimised",
                                "is-maximised",
                                "is-focused",
                                "is-decorated",
                                "is-resizable",
                                "is-maximisable",
                                "is-minimisable",
                                "is-closable",
                                "is-visible",
                                "is-enabled",
                                "is-always-on-top",
                                "list",
                                "current-monitor",
                                "primary-monitor",
                                "monitor-from-point",
                                "available-monitors",
                                "cursor-position",
                                "toggle-maximise"};
constexpr Names kStartDraggingOps[] = {"start-dragging"};
constexpr Names kWebViewOps[] = {"list", "position", "size", "toggle-devtools"};
constexpr Names kAppOps[] = {"name",          "version",           "identifier",     "bundle-type",
                             "shell-version", "register-listener", "remove-listener"};
constexpr Names kImageOps[] = {"from-bytes", "from-file", "from-rgba", "rgba", "size"};
constexpr Names kResourcesOps[] = {"release"};
constexpr Names kMenuOps[] = {"new",
                              "append",
                              "prepend",
                              "insert",
                              "remove",
                              "remove-at",
                              "items",
                              "get",
                              "popup",
                              "set-as-app-menu",
                              "set-as-window-menu",
                              "text",
                              "set-text",
                              "is-enabled",
                              "set-enabled",
                              "is-checked",
                              "set-checked",
                              "set-accelerator",
                              "set-icon",
                              "set-as-help-menu",
                              "set-as-windows-menu",
                              "set-native-icon"};
constexpr Names kTrayOps[] = {"new",
                              "get-by-id",
                              "remove-by-id",
                              "set-icon",
                              "set-menu",
                              "set-tooltip",
                              "set-title",
                              "set-visible",
                              "set-temp-dir",
                              "set-icon-as-template",
                              "set-menu-on-left-click"};
constexpr Names kShellOpenOps[] = {"open"};

constexpr PermissionSet kSets[] = {
    {"default:path", kPathArea, kPathOps},
    {"default:event", kEventArea, kEventOps},
    {"default:window", kWindowArea, kWindowOps},
    {"default:webview", kWebViewArea, kWebViewOps},
    {"default:app", kAppArea, kAppOps},
    {"default:image", kImageArea, kImageOps},
    {"default:resources", kResourcesArea, kResourcesOps},
    {"default:menu", kMenuArea, kMenuOps},
    {"default:tray", kTrayArea, kTrayOps},
    {"window:start-dragging", kWindowArea, kStartDraggingOps},
    {"shell-open:open", kShellOpenArea, kShellOpenOps},
};

constexpr Names kWindows[] = {"main"};
// The shell's nine default sets come first, in this order, then the two single permissions.
constexpr Names kGrantedSets[] = {"default:path",          "default:event",  "default:window",
                                  "default:webview",       "default:app",    "default:image",
                                  "default:resources",     "default:menu",   "default:tray",
                                  "window:start-dragging", "shell-open:open"};

constexpr Capability kMainWindowAccess{kCapabilityIdentifier, kWindows, {}, true, kGrantedSets};

constexpr const PermissionSet* findSet(Names identifier) {
  for (const auto& set : kSets) {
    if (set.identifier == identifier) return &set;
  }
  return nullptr;
}

consteval std::array<Grant, kAllowListSize> resolve(const Capability& capability) {
  std::array<Grant, kAllowListSize> grants{};
  std::size_t count = 0;
  for (const Names identifier : capability.permissions) {
    const PermissionSet* set = findSet(identifier);
    if (set == nullptr) throw "a granted permission set does not exist";
    for (const Names name : set->operations) {
      const Operation operation{set->area, name};
      for (std::size_t i = 0; i < count; ++i) {
        if (grants[i].operation == operation) throw "an operation is granted twice";
      }
      if (count == grants.size()) throw "the capability grants more operations than counted";
      grants[count++] = {operation, capability.windows[0], {}, capability.localOriginOnly, {}};
    }
  }
  if (count != grants.size()) throw "the capability grants fewer operations than counted";
  return grants;
}

constexpr auto kAllowList = resolve(kMainWindowAccess);

}  // namespace

const Capability& mainWindowAccess() { return kMainWindowAccess; }

std::span<const PermissionSet> permissionSets() { return kSets; }

std::span<const Grant> allowList() { return kAllowList; }

bool isAllowed(const Operation& operation, const Caller& caller, const config::Origin& local) {
  const auto entry = std::ranges::find(kAllowList, operation, &Grant::operation);
  if (entry == kAllowList.end() || entry->window != caller.window) return false;
  // The origin of the request as the engine gives it: a serialised origin, "null" for an opaque
  // one. Only the host's own page is local.
  if (entry->localOrigin) {
    const auto rest = config::restOnOrigin(caller.origin, local);
    if (!rest || !rest->empty()) return false;
  }
  return true;
}

std::string refusal(const Operation& operation) {
  return std::string(operation.area) + "." + std::string(operation.name) + " not allowed";
}

}  // namespace orvella::permissions
