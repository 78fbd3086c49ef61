#include "shell/win32/icons.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace orvella::shell::win32 {
namespace {

// The image centred on a square of its longer side, scaled to `size`, as BGRA rows top to
// bottom; `premultiply` multiplies the colours by the alpha.
std::vector<std::uint8_t> squareBgra(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                     std::uint32_t height, int size, bool premultiply) {
  const auto out = static_cast<std::size_t>(size);
  std::vector<std::uint8_t> bgra(out * out * 4, 0);
  if (width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return bgra;
  const double side = std::max(width, height);
  const double left = (side - width) / 2.0;
  const double top = (side - height) / 2.0;
  const double step = side / size;
  // The source pixels whose centres fall into an output pixel's square (at least the one
  // nearest its centre), from `from` to `to` in source coordinates.
  const auto range = [](double from, double to) {
    long first = static_cast<long>(std::ceil(from - 0.5));
    long last = static_cast<long>(std::ceil(to - 0.5));
    if (last <= first) {
      first = static_cast<long>(std::floor((from + to) / 2));
      last = first + 1;
    }
    return std::pair{first, last};
  };
  for (std::size_t y = 0; y < out; ++y) {
    const auto [sy0, sy1] = range(y * step - top, (y + 1) * step - top);
    for (std::size_t x = 0; x < out; ++x) {
      const auto [sx0, sx1] = range(x * step - left, (x + 1) * step - left);
      double sum[4] = {0, 0, 0, 0};
      // Pixels beyond the image (the square's margins) count, as transparent ones.
      const long count = (sx1 - sx0) * (sy1 - sy0);
      for (long sy = std::max(sy0, 0L); sy < std::min<long>(sy1, height); ++sy) {
        for (long sx = std::max(sx0, 0L); sx < std::min<long>(sx1, width); ++sx) {
          const std::uint8_t* p = &rgba[(static_cast<std::size_t>(sy) * width + sx) * 4];
          const double alpha = p[3];
          // Colours weighted by their alpha, so that transparent pixels lend no colour.
          sum[0] += p[0] * alpha;
          sum[1] += p[1] * alpha;
          sum[2] += p[2] * alpha;
          sum[3] += alpha;
        }
      }
      if (sum[3] == 0) continue;
      const double alpha = sum[3] / count;
      std::uint8_t* q = &bgra[(y * out + x) * 4];
      const double scale = premultiply ? alpha / 255.0 : 1.0;
      q[0] = static_cast<std::uint8_t>(sum[2] / sum[3] * scale + 0.5);
      q[1] = static_cast<std::uint8_t>(sum[1] / sum[3] * scale + 0.5);
      q[2] = static_cast<std::uint8_t>(sum[0] / sum[3] * scale + 0.5);
      q[3] = static_cast<std::uint8_t>(alpha + 0.5);
    }
  }
  return bgra;
}

HBITMAP dibOf(const std::vector<std::uint8_t>& bgra, int size) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00ff0000;
  header.bV5GreenMask = 0x0000ff00;
  header.bV5BlueMask = 0x000000ff;
  header.bV5AlphaMask = 0xff000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (bitmap != nullptr) std::copy(bgra.begin(), bgra.end(), static_cast<std::uint8_t*>(bits));
  return bitmap;
}

}  // namespace

HICON iconOf(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
             int size) {
  if (size <= 0) return nullptr;
  HBITMAP colour = dibOf(squareBgra(rgba, width, height, size, false), size);
  // The alpha channel decides; the mask only has to exist.
  HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = colour != nullptr && mask != nullptr ? CreateIconIndirect(&info) : nullptr;
  if (colour != nullptr) DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

HBITMAP menuBitmapOf(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                     int size) {
  if (size <= 0) return nullptr;
  return dibOf(squareBgra(rgba, width, height, size, true), size);
}

}  // namespace orvella::shell::win32
