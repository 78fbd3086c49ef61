#include "permissions/capability.h"

#include <algorithm>

namespace orvella::permissions {

const Capability& mainWindowAccess() { return grants::kMainWindowAccess; }

std::span<const PermissionSet> permissionSets() { return grants::kSets; }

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
