// Images made by the page through the shell's table: each way of making one, reading it back,
// the limits and damaged bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/image_codec.h"
#include "stand_in_shell.h"

namespace orvella::shell {
namespace {

using tests::StandInShell;

// Folder of the test images, set by the ORVELLA_FIXTURE_IMAGES macro.
const std::filesystem::path kImages = ORVELLA_FIXTURE_IMAGES;

// Reads a whole file under kImages as raw bytes, in binary mode so no line-ending translation
// changes them.
std::vector<std::uint8_t> bytesOf(const std::string& name) {
  std::ifstream file(kImages / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// two-by-three.png: red, green / blue, half-transparent white / black, transparent.
const std::vector<std::uint8_t> kTwoByThree = {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                                               255, 255, 255, 128, 0, 0,   0, 255, 0, 0, 0,   0};

// Folds a result into one status: ok on success, otherwise the status its error carries.
CommandStatus statusOf(const CommandResult& result) {
  return result ? CommandStatus::ok : result.error().status;
}

TEST(ImageOperations, MakeImagesFromBytesFilesAndPixelsAndReadThemBack) {
  StandInShell shell;
  struct Case {
    const char* what;
    const char* operation;
    Json args;
    Json size;
  };
  // The PNG file, its bytes and the RGBA pixels describe the same 2 x 3 image, so each must read
  // back as kTwoByThree. JPEG is lossy, so red.jpg is checked within tolerances.
  const Case cases[] = {
      {"PNG bytes",
       "from-bytes",
       {{"bytes", bytesOf("two-by-three.png")}},
       {{"width", 2}, {"height", 3}}},
      {"a PNG file",
       "from-file",
       {{"path", (kImages / "two-by-three.png").string()}},
       {{"width", 2}, {"height", 3}}},
      {"RGBA pixels",
       "from-rgba",
       {{"width", 2}, {"height", 3}, {"rgba", kTwoByThree}},
       {{"width", 2}, {"height", 3}}},
      {"JPEG bytes", "from-bytes", {{"bytes", bytesOf("red.jpg")}}, {{"width", 8}, {"height", 8}}},
  };
  for (const auto& c : cases) {
    // A making operation answers with a handle, which size and rgba then take as their image
    // argument.
    const auto handle = shell.run("image", c.operation, c.args);
    ASSERT_TRUE(handle) << c.what << ": " << handle.error().message;
    EXPECT_EQ(shell.run("image", "size", {{"image", *handle}}).value_or("an error"), c.size)
        << c.what;
    const auto rgba = shell.run("image", "rgba", {{"image", *handle}});
    ASSERT_TRUE(rgba) << c.what;
    // Width 2 selects the 2 x 3 cases, which must read back exactly.
    if (c.size["width"] == 2) {
      EXPECT_EQ(rgba->get<std::vector<std::uint8_t>>(), kTwoByThree) << c.what;
    } else {
      const auto pixels = rgba->get<std::vector<std::uint8_t>>();
      // 8 x 8 pixels at 4 RGBA bytes each: 256 bytes.
      ASSERT_EQ(pixels.size(), 8u * 8 * 4);
      EXPECT_GT(pixels[0], 240);  // red, as JPEG keeps it
      EXPECT_LT(pixels[1], 16);
      EXPECT_EQ(pixels[3], 255);
    }
  }
}

TEST(ImageOperations, RefuseDamagedOversizedAndMisshapenImagesAndHoldNothing) {
  auto truncated = bytesOf("two-by-three.png");
  truncated.resize(truncated.size() - 20);
  auto damagedJpeg = bytesOf("red.jpg");
  // Only the first 40 bytes of the JPEG remain.
  damagedJpeg.resize(40);
  // Enough bytes for one row of kMaxImageSide + 1 pixels, so in the too-wide case only the width
  // is at fault.
  const std::vector<std::uint8_t> tooMany(kMaxImageSide * 4 + 4, 0);
  struct Case {
    const char* what;
    const char* operation;
    Json args;
  };
  const Case cases[] = {
      {"a cut PNG", "from-bytes", {{"bytes", truncated}}},
      {"a cut JPEG", "from-bytes", {{"bytes", damagedJpeg}}},
      {"neither format", "from-bytes", {{"bytes", {1, 2, 3, 4}}}},
      {"no bytes", "from-bytes", {{"bytes", Json::array()}}},
      {"a PNG of 5000 x 5000", "from-bytes", {{"bytes", bytesOf("huge-header.png")}}},
      {"a byte above 255", "from-bytes", {{"bytes", {137, 80, 300}}}},
      {"a negative byte", "from-bytes", {{"bytes", {-1}}}},
      {"bytes as text", "from-bytes", {{"bytes", "iVBOR"}}},
      {"a missing file", "from-file", {{"path", (kImages / "none.png").string()}}},
      {"a folder", "from-file", {{"path", kImages.string()}}},
      {"too few pixels", "from-rgba", {{"width", 2}, {"height", 3}, {"rgba", {0, 0, 0, 0}}}},
      {"no width", "from-rgba", {{"width", 0}, {"height", 1}, {"rgba", Json::array()}}},
      {"too wide", "from-rgba", {{"width", kMaxImageSide + 1}, {"height", 1}, {"rgba", tooMany}}},
      {"a fractional side", "from-rgba", {{"width", 1.5}, {"height", 1}, {"rgba", {0, 0, 0, 0}}}},
  };
  for (const auto& c : cases) {
    // A fresh shell per case, so heldBy(1) counts only what this case left behind for view 1.
    StandInShell shell;
    const auto made = shell.run("image", c.operation, c.args);
    // Neither ok nor notOffered is accepted: each input must be refused by the image operations
    // themselves, not for lack of an operation.
    EXPECT_NE(statusOf(made), CommandStatus::ok) << c.what;
    EXPECT_NE(statusOf(made), CommandStatus::notOffered) << c.what;
    // A refused image must leave no object held for view 1.
    EXPECT_EQ(shell.objects.heldBy(1), 0u) << c.what;
  }
}

// A page keeps at most 64 MiB of decoded pixels alive, wherever it uses them: 16 images of
// 1024 x 1024 made from a 6 KB PNG fill it, a released image that a menu entry still shows
// still counts, and one that nothing uses any more gives its bytes back.
TEST(ImageOperations, KeepTheDecodedBytesOfAPageWithinALimit) {
  // 16 images of 1024 * 1024 * 4 bytes (4 MiB each) make exactly 64 MiB, so a 17th in view 1 is
  // over the limit.
  StandInShell shell;
  const Json png = bytesOf("1024-square.png");
  std::vector<Json> images;
  for (int i = 0; i < 16; ++i) {
    const auto image = shell.run("image", "from-bytes", {{"bytes", png}});
    ASSERT_TRUE(image) << i << ": " << image.error().message;
    images.push_back(*image);
  }
  const auto over = shell.run("image", "from-bytes", {{"bytes", png}});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().status, CommandStatus::malformed);
  EXPECT_NE(over.error().message.find("64 MiB"), std::string::npos) << over.error().message;
  // The limit is per view: view 2 can still make an image.
  EXPECT_TRUE(shell.run("image", "from-bytes", {{"bytes", png}}, 2)) << "another view's own";

  const auto item =
      shell.run("menu", "new", {{"kind", "icon"}, {"text", "Icona"}, {"icon", images[0]}});
  ASSERT_TRUE(item);
  ASSERT_TRUE(shell.run("resources", "release", {{"handle", images[0]}}));
  // Releasing the page's handle does not free the pixels while the menu entry still uses them, so
  // view 1 is still full.
  EXPECT_FALSE(shell.run("image", "from-bytes", {{"bytes", png}})) << "the entry still shows it";
  ASSERT_TRUE(shell.run("resources", "release", {{"handle", *item}}));
  // Releasing the entry removes the last use of images[0] and returns its 4 MiB, so one more image
  // fits.
  EXPECT_TRUE(shell.run("image", "from-bytes", {{"bytes", png}}));
}

// image.rgba sends the pixels of small images only: a megapixel image's reply would hold the
// main loop for seconds.
TEST(ImageOperations, SendThePixelsOfSmallImagesOnly) {
  StandInShell shell;
  const auto big = shell.run("image", "from-bytes", {{"bytes", bytesOf("1024-square.png")}});
  ASSERT_TRUE(big);
  // The 1024 x 1024 image's reply would carry 4 MiB of pixels, so rgba refuses it as malformed,
  // while size still answers.
  EXPECT_EQ(statusOf(shell.run("image", "rgba", {{"image", *big}})), CommandStatus::malformed);
  EXPECT_TRUE(shell.run("image", "size", {{"image", *big}}));
  const auto side =
      shell.run("image", "from-rgba",
                {{"width", 256}, {"height", 256}, {"rgba", std::vector<int>(256 * 256 * 4, 7)}});
  ASSERT_TRUE(side);
  const auto pixels = shell.run("image", "rgba", {{"image", *side}});
  ASSERT_TRUE(pixels);
  // The whole RGBA array comes back, one JSON element per byte.
  EXPECT_EQ(pixels->size(), 256u * 256 * 4);
}

}  // namespace
}  // namespace orvella::shell
