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

const std::filesystem::path kImages = ORVELLA_FIXTURE_IMAGES;

std::vector<std::uint8_t> bytesOf(const std::string& name) {
  std::ifstream file(kImages / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// two-by-three.png: red, green / blue, half-transparent white / black, transparent.
const std::vector<std::uint8_t> kTwoByThree = {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                                               255, 255, 255, 128, 0, 0,   0, 255, 0, 0, 0,   0};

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
    const auto handle = shell.run("image", c.operation, c.args);
    ASSERT_TRUE(handle) << c.what << ": " << handle.error().message;
    EXPECT_EQ(shell.run("image", "size", {{"image", *handle}}).value_or("an error"), c.size)
        << c.what;
    const auto rgba = shell.run("image", "rgba", {{"image", *handle}});
    ASSERT_TRUE(rgba) << c.what;
    if (c.size["width"] == 2) {
      EXPECT_EQ(rgba->get<std::vector<std::uint8_t>>(), kTwoByThree) << c.what;
    } else {
      const auto pixels = rgba->get<std::vector<std::uint8_t>>();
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
  damagedJpeg.resize(40);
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
    StandInShell shell;
    const auto made = shell.run("image", c.operation, c.args);
    EXPECT_NE(statusOf(made), CommandStatus::ok) << c.what;
    EXPECT_NE(statusOf(made), CommandStatus::notOffered) << c.what;
    EXPECT_EQ(shell.objects.heldBy(1), 0u) << c.what;
  }
}

}  // namespace
}  // namespace orvella::shell
