// Window settings a backend cannot honour. Each backend lists its own; an entry that asks for
// one is refused rather than opened differently from what it says.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "shell/result.h"

namespace orvella::shell {

struct UnsupportedSetting {
  std::string_view name;
  bool (*requested)(const config::WindowConfig&);
};

inline Result<> refuseUnsupported(const config::WindowConfig& entry,
                                  std::span<const UnsupportedSetting> unsupported) {
  for (const auto& setting : unsupported) {
    if (setting.requested(entry)) {
      return std::unexpected("window " + entry.label + ": " + std::string(setting.name) +
                             " is not supported on this platform");
    }
  }
  return {};
}

}  // namespace orvella::shell
