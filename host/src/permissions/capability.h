// The permissions of the page: the one capability it holds, the permission sets that grant its
// operations, and the allow-list they resolve into when the host is compiled.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "config/origin.h"

namespace orvella::permissions {

// An operation of the command channel: the area (a shell's core area or a service) that
// offers it and its name there.
struct Operation {
  std::string_view area;
  std::string_view name;
  friend constexpr bool operator==(const Operation&, const Operation&) = default;
};

// A named group of operations granted together.
struct PermissionSet {
  std::string_view identifier;
  std::string_view area;
  std::span<const std::string_view> operations;
};

struct Capability {
  std::string_view identifier;
  std::span<const std::string_view> windows;      // labels, matched exactly
  std::span<const std::string_view> webViews;     // none: the permissions follow the window
  bool localOriginOnly;                           // only the page the host serves itself
  std::span<const std::string_view> permissions;  // permission set identifiers, in order
};

// Whose requests an entry admits. A request from a window labelled `window`, from a document
// of the local origin, with no web-view pattern and no scope.
struct Grant {
  Operation operation;
  std::string_view window;
  std::string_view webView;  // empty: any web view of the window
  bool localOrigin;
  std::string_view scope;  // empty: no scope
};

inline constexpr std::string_view kCapabilityIdentifier = "main-window-access";
inline constexpr std::size_t kAllowListSize = 90;

// The sets and the capability, resolved while the host is compiled.
namespace grants {

using Names = std::string_view;

// Areas.
inline constexpr Names kPathArea = "path";
inline constexpr Names kEventArea = "event";
inline constexpr Names kWindowArea = "window";
inline constexpr Names kWebViewArea = "webview";
inline constexpr Names kAppArea = "app";
inline constexpr Names kImageArea = "image";
inline constexpr Names kResourcesArea = "resources";
inline constexpr Names kMenuArea = "menu";
inline constexpr Names kTrayArea = "tray";
inline constexpr Names kShellOpenArea = "shell-open";

// Operations of each set.
inline constexpr Names kPathOps[] = {"standard-folder", "resolve",   "normalise", "join",
                                     "folder",          "extension", "base-name", "is-absolute"};
inline constexpr Names kEventOps[] = {"listen", "unlisten", "emit", "emit-to"};
inline constexpr Names kWindowOps[] = {"inner-position",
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
inline constexpr Names kStartDraggingOps[] = {"start-dragging"};
inline constexpr Names kWebViewOps[] = {"list", "position", "size", "toggle-devtools"};
inline constexpr Names kAppOps[] = {"name",           "version",       "identifier",
                                    "bundle-type",    "shell-version", "register-listener",
                                    "remove-listener"};
inline constexpr Names kImageOps[] = {"from-bytes", "from-file", "from-rgba", "rgba", "size"};
inline constexpr Names kResourcesOps[] = {"release"};
inline constexpr Names kMenuOps[] = {"new",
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
inline constexpr Names kTrayOps[] = {"new",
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
inline constexpr Names kShellOpenOps[] = {"open"};

inline constexpr PermissionSet kSets[] = {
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

inline constexpr Names kWindows[] = {"main"};
// The shell's nine default sets come first, in this order, then the two single permissions.
inline constexpr Names kGrantedSets[] = {
    "default:path", "default:event",         "default:window",    "default:webview",
    "default:app",  "default:image",         "default:resources", "default:menu",
    "default:tray", "window:start-dragging", "shell-open:open"};

inline constexpr Capability kMainWindowAccess{
    kCapabilityIdentifier, kWindows, {}, true, kGrantedSets};

// The index of the set in kSets, or the count of sets when there is none. (An index, not a
// pointer: GCC's sanitizers make the address of an inline variable no constant to compare.)
constexpr std::size_t findSet(Names identifier) {
  std::size_t index = 0;
  while (index < std::size(kSets) && kSets[index].identifier != identifier) ++index;
  return index;
}

consteval std::array<Grant, kAllowListSize> resolve(const Capability& capability) {
  std::array<Grant, kAllowListSize> entries{};
  std::size_t count = 0;
  for (const Names identifier : capability.permissions) {
    const std::size_t found = findSet(identifier);
    if (found == std::size(kSets)) throw "a granted permission set does not exist";
    const PermissionSet& set = kSets[found];
    for (const Names name : set.operations) {
      const Operation operation{set.area, name};
      for (std::size_t i = 0; i < count; ++i) {
        if (entries[i].operation == operation) throw "an operation is granted twice";
      }
      if (count == entries.size()) throw "the capability grants more operations than counted";
      entries[count++] = {operation, capability.windows[0], {}, capability.localOriginOnly, {}};
    }
  }
  if (count != entries.size()) throw "the capability grants fewer operations than counted";
  return entries;
}

}  // namespace grants

// The capability resolved into one entry per granted operation, in the order of its sets.
inline constexpr auto kAllowList = grants::resolve(grants::kMainWindowAccess);

const Capability& mainWindowAccess();
std::span<const PermissionSet> permissionSets();
// The capability resolved into one entry per granted operation, in the order of its sets.
std::span<const Grant> allowList();

// Who sent a request, as the web view knows it: the label of its window and the origin of the
// document that sent it (the engine's, never one the request claims).
struct Caller {
  std::string_view window;
  std::string_view origin;
};

// Admits `operation` for `caller` when the allow-list holds an entry for exactly that operation
// whose window pattern is the caller's window and whose origin is `local`, the page's own.
// Otherwise yields the refusal, which names the operation.
bool isAllowed(const Operation& operation, const Caller& caller, const config::Origin& local);
std::string refusal(const Operation& operation);

}  // namespace orvella::permissions
