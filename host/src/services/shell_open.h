// The shell-open service: opens addresses with the system's default handler.
#pragma once

#include <string_view>

namespace orvella::services {

inline constexpr std::string_view kShellOpenServiceName = "shell-open";

// With no configuration of its own the service opens only addresses that match this.
inline constexpr std::string_view kOpenableAddressPattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

bool isOpenableAddress(std::string_view address);

}  // namespace orvella::services
