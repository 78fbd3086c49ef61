#include "icon_edges.h"

#include <array>
#include <string>

namespace orvella::tests {
namespace {

struct Range {
  int low, high;
};

// The mark's amber, per channel: its gradient runs from #FCD34D to #F59E0B.
constexpr std::array<Range, 3> kAmber{{{0xf5, 0xfc}, {0x9e, 0xd3}, {0x0b, 0x4d}}};
// What rounding to 8 bits may move a channel by.
constexpr int kSlack = 3;
constexpr std::array<int, 2> kBackgrounds{0x00, 0xff};

// `value` laid with `alpha` over the grey level `background`.
int over(int value, int alpha, int background) {
  return (value * alpha + background * (255 - alpha) + 127) / 255;
}

}  // namespace

std::string edgeFault(const IconImage& image) {
  const int w = image.width, h = image.height;
  if (w <= 0 || h <= 0 || image.rgba.size() != static_cast<std::size_t>(w) * h * 4) {
    return "not a whole RGBA image of " + std::to_string(w) + " x " + std::to_string(h);
  }
  auto at = [&](int x, int y) {
    return image.rgba.subspan((static_cast<std::size_t>(y) * w + x) * 4, 4);
  };
  auto alpha = [&](int x, int y) { return static_cast<int>(at(x, y)[3]); };
  auto describe = [&](int x, int y) {
    const auto p = at(x, y);
    return "pixel " + std::to_string(x) + "," + std::to_string(y) + " (" + std::to_string(p[0]) +
           "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," + std::to_string(p[3]) +
           ")";
  };

  for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}}) {
    if (alpha(x, y) != 0) return describe(x, y) + ": a corner that is not transparent";
  }
  bool marked = false;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto p = at(x, y);
      const int a = p[3];
      if (a == 255) {
        marked = true;
        // An opaque pixel on the mark's rim (beside a pixel that shows the background) is the
        // mark's amber itself.
        const bool rim = x == 0 || y == 0 || x == w - 1 || y == h - 1 || alpha(x - 1, y) < 255 ||
                         alpha(x + 1, y) < 255 || alpha(x, y - 1) < 255 || alpha(x, y + 1) < 255;
        for (std::size_t c = 0; rim && c < 3; ++c) {
          if (p[c] < kAmber[c].low - kSlack || p[c] > kAmber[c].high + kSlack) {
            return describe(x, y) + ": the mark's rim is not its amber";
          }
        }
        continue;
      }
      // Laid on each background, a see-through pixel shows a mix of the background and the
      // amber, in its own proportion.
      for (const int background : kBackgrounds) {
        for (std::size_t c = 0; c < 3; ++c) {
          const int shown = over(p[c], a, background);
          const char* on = background == 0 ? "black" : "white";
          if (shown < over(kAmber[c].low, a, background) - kSlack) {
            return describe(x, y) + ": on " + on +
                   " it shows darker than the mark mixed with the background";
          }
          if (shown > over(kAmber[c].high, a, background) + kSlack) {
            return describe(x, y) + ": on " + on +
                   " it shows lighter than the mark mixed with the background";
          }
        }
      }
    }
  }
  if (!marked) return "no opaque pixel: the mark is missing";
  return {};
}

}  // namespace orvella::tests
