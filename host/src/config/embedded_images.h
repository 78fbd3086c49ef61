// The icon pixels that the build decodes and embeds.
#pragma once

#include <cstdint>

#include "config/app_config.h"

namespace orvella::config::generated {

extern const std::uint8_t kTrayIconRgba[kIconWidth * kIconHeight * 4];
extern const std::uint8_t kWindowIconRgba[kIconWidth * kIconHeight * 4];

}  // namespace orvella::config::generated
