// The committed icon images have clean edges (see icon_edges.h), and the check finds the faults
// that the images once had.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "icon_edges.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

// A 16 px amber disc with its edge smoothed against transparency; `edge` recolours the pixels
// of the edge and `outside` those beyond it, as R, G, B, A.
struct Fixture {
  const char* name;
  std::vector<std::uint8_t> edge;     // empty: amber, as it should be
  std::vector<std::uint8_t> outside;  // empty: transparent, as it should be
  const char* fault;                  // what the check reports; empty: nothing
};

std::vector<std::uint8_t> disc(const Fixture& fixture) {
  constexpr int kSize = 16;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const double distance = std::hypot(x + 0.5 - kSize / 2.0, y + 0.5 - kSize / 2.0);
      const double cover = std::clamp(6.5 - distance, 0.0, 1.0);
      const auto a = static_cast<std::uint8_t>(std::lround(cover * 255));
      std::vector<std::uint8_t> pixel{0xf8, 0xb0, 0x20, a};
      if (a > 0 && a < 255 && !fixture.edge.empty()) pixel = fixture.edge, pixel.push_back(a);
      if (a == 0 && !fixture.outside.empty()) pixel = fixture.outside;
      rgba.insert(rgba.end(), pixel.begin(), pixel.end());
    }
  }
  return rgba;
}

TEST(IconEdges, FindsOpaqueCornersAndDarkOrLightRings) {
  const Fixture fixtures[] = {
      {"clean", {}, {}, ""},
      {"opaque black around the mark", {}, {0, 0, 0, 255}, "a corner that is not transparent"},
      {"smoothed against black", {0, 0, 0}, {}, "shows darker than the mark"},
      {"smoothed against white", {0xff, 0xff, 0xff}, {}, "shows lighter than the mark"},
  };
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const auto rgba = disc(fixture);
    const std::string fault = edgeFault({16, 16, rgba});
    if (*fixture.fault == '\0') {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_NE(fault.find(fixture.fault), std::string::npos) << fault;
    }
  }
}

// Every PNG under the icons folder, and the largest image of the macOS icon. (The Windows
// icon's entries are the hicolor images, packaging.icons; gdk-pixbuf misreads its 32-bit
// entries, so it is not read here.)
TEST(IconFiles, EveryImageHasCleanEdges) {
  std::vector<fs::path> files{fs::path(ORVELLA_ICONS) / "icon.icns"};
  for (const auto& entry : fs::recursive_directory_iterator(ORVELLA_ICONS)) {
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  }
  ASSERT_GE(files.size(), 12u);
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    GError* error = nullptr;
    GdkPixbuf* loaded = gdk_pixbuf_new_from_file(file.c_str(), &error);
    ASSERT_NE(loaded, nullptr) << error->message;
    GdkPixbuf* image = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
    g_object_unref(loaded);
    const int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guint8* pixels = gdk_pixbuf_read_pixels(image);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
      rgba.insert(rgba.end(), pixels + static_cast<std::ptrdiff_t>(y) * stride,
                  pixels + static_cast<std::ptrdiff_t>(y) * stride + width * 4);
    }
    g_object_unref(image);
    EXPECT_EQ(edgeFault({width, height, rgba}), "");
  }
}

}  // namespace
}  // namespace orvella::tests
