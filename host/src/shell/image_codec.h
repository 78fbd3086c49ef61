// Images that the page hands the host: decoded from PNG or JPEG bytes, or taken as RGBA pixels,
// within limits that keep a page from making the host hold or send more than an icon needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shell/result.h"

namespace orvella::shell {

// Straight (not premultiplied) RGBA, 8 bits a channel, rows top to bottom without padding.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The largest image on either side, and the most bytes an encoded image may have.
inline constexpr std::uint32_t kMaxImageSide = 1024;
inline constexpr std::size_t kMaxEncodedImage = 16 * 1024 * 1024;

// Decodes a PNG or JPEG image (told apart by their signatures). Anything else, a damaged image
// or one larger than the limits is an error that says which.
Result<Image> decodeImage(std::span<const std::uint8_t> bytes);

// An image of RGBA pixels: `rgba` must hold exactly width x height x 4 bytes.
Result<Image> imageFromRgba(std::uint32_t width, std::uint32_t height,
                            std::vector<std::uint8_t> rgba);

}  // namespace orvella::shell
