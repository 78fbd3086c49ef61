// Feeds arbitrary bytes to the decoder of the images a page hands the host (PNG and JPEG):
// anything it accepts is within the limits with exactly its pixels, and nothing it is given
// ends the process.
#include <cstddef>
#include <cstdint>
#include <span>

#include "shell/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvella::shell;
  const auto image = decodeImage(std::span(data, size));
  if (!image) return 0;
  if (image->width == 0 || image->height == 0 || image->width > kMaxImageSide ||
      image->height > kMaxImageSide ||
      image->rgba.size() != static_cast<std::size_t>(image->width) * image->height * 4) {
    __builtin_trap();
  }
  return 0;
}
