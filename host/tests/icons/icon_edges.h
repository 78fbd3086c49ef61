// Whether an icon's mark sits cleanly on any background. Laid on white and on black, every
// pixel around the mark shows the background and every pixel of its smoothed edge lies
// between the background and the mark's amber: no dark or light ring, no opaque corner.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvella::tests {

// Pixels as R, G, B, A bytes with straight (not premultiplied) alpha, rows without padding.
struct IconImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

// The first fault found, or an empty text for a clean image.
std::string edgeFault(const IconImage& image);

}  // namespace orvella::tests
