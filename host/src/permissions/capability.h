// The permissions of the page: the one capability it holds, the permission sets that grant its
// operations, and the allow-list they resolve into when the host is compiled.
#pragma once

#include <array>
#include <cstddef>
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
