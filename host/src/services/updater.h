// The update service's settings: checked when the service starts, never asked to run.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.h"

namespace orvella::services {

inline constexpr std::string_view kUpdaterServiceName = "updater";

// The operating system and processor the endpoint names, those of this build.
struct Platform {
  std::string_view target;
  std::string_view arch;
};

inline constexpr Platform kBuildPlatform = {
#if defined(_WIN32)
    "windows",
#elif defined(__APPLE__)
    "darwin",
#else
    "linux",
#endif
#if defined(__x86_64__) || defined(_M_X64)
    "x86_64",
#elif defined(__aarch64__) || defined(_M_ARM64)
    "aarch64",
#elif defined(__i386__) || defined(_M_IX86)
    "i686",
#else
#error "unknown processor architecture"
#endif
};

// Refuses settings the service could not work with: no endpoint, an endpoint that is not a
// URL, or a public key that is not standard Base64 of a two-line minisign public-key text
// (a comment naming the key id, then the Base64 key line).
std::expected<void, std::string> checkUpdaterSettings(const config::UpdaterConfig& settings);

// The request address for `endpointTemplate`: {{target}}, {{arch}} and {{current_version}}
// replaced by the platform's names and `version`.
std::string resolveEndpoint(std::string_view endpointTemplate, std::string_view version,
                            Platform platform = kBuildPlatform);

}  // namespace orvella::services
