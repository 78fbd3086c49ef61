/*
 * Checks the embedded asset table against the files of the page's build folder. The table's keys
 * must match the folder's files exactly, each asset must read back byte for byte, and scripts must
 * compress to under a third of their size. It also checks the CSP hash lists produced for
 * documents against known SHA-256 answers. keysOf turns the folder into the same slash-led keys
 * the table uses, so the two sets compare directly. FindsOnlyExactKeys runs on
 * testing::fixtureAssets instead of the embedded table.
 */
#include "page/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "page/page_server.h"
#include "test_support.h"

namespace orvella::page {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::sha256Source;

// Every file under `folder`, by asset key.
std::set<std::string> keysOf(const fs::path& folder) {
  std::set<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Only regular files count, so folders never become keys. generic_string uses forward slashes,
    // so a file at assets/app.js under the folder becomes the key /assets/app.js on every
    // platform.
    if (entry.is_regular_file())
      keys.insert(std::string("/").append(fs::relative(entry, folder).generic_string()));
  }
  return keys;
}

TEST(AssetTable, HoldsEveryPageFileCompressed) {
  const AssetTable& table = embeddedAssets();
  std::set<std::string> tableKeys;
  for (const auto& asset : table.assets) tableKeys.insert(std::string(asset.key));
  // This is an ASSERT, not an EXPECT: if the key sets differ, the loop below would compare assets
  // against files absent from the folder.
  ASSERT_EQ(tableKeys, keysOf(ORVELLA_PAGE_DIST));

  for (const std::string& key : tableKeys) {
    SCOPED_TRACE(key);
    const std::string original = readFile(ORVELLA_PAGE_DIST + key);
    const auto bytes = getAsset(key);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, original);
    if (key.ends_with(".js")) {
      // Each script's brotli form must be under a third of its size: a 90 000-byte script passes
      // only with fewer than 30 000 compressed bytes.
      EXPECT_LT(table.find(key)->brotli.size() * 3, original.size());
    }
  }
}

TEST(AssetTable, HashesEveryScriptOfThePage) {
  std::vector<std::string> expected;
  for (const std::string& key : keysOf(ORVELLA_PAGE_DIST)) {
    if (key.ends_with(".js")) expected.push_back(sha256Source(readFile(ORVELLA_PAGE_DIST + key)));
  }
  // The build holds exactly one script. Its hash text is 53 characters: the opening quote and
  // sha256- (8), 44 base64 characters for 32 bytes, and the closing quote.
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(expected[0].size(), 53u);
  EXPECT_EQ(cspHashesFor("/index.html"), expected);  // the document has no inline script
}

// Known answers computed with openssl: the script file, then the document's two inline
// scripts in document order (a commented-out one and those with a src attribute count not).
TEST(AssetTable, HashesInlineScriptsOfEachDocument) {
  const std::string script = "'sha256-ogmL2SsQv4uBbSS3VWsc6MSah50TBIkGXvEFHBfgQvY='";
  EXPECT_EQ(
      cspHashesFor(testing::fixtureAssets(), "/index.html"),
      (std::vector<std::string>{script, "'sha256-zNRG+3FNcAc3J2NLImWFqTeU7m72PetsptJqkxWCv0A='",
                                "'sha256-5O96P7H9KwKQjQ/MUUUN7DmlqoEpas5GpPuPDv4kYQY='"}));
  // A document with no inline scripts, and one absent from the table, still get the script file's
  // hash, which heads the list in every case here.
  EXPECT_EQ(cspHashesFor(testing::fixtureAssets(), "/about.html"), std::vector{script});
  EXPECT_EQ(cspHashesFor(testing::fixtureAssets(), "/missing.html"), std::vector{script});
}

TEST(AssetTable, FindsOnlyExactKeys) {
  const AssetTable& table = testing::fixtureAssets();
  // Each asset must be found at its own entry by address, not merely at an entry with an equal
  // key.
  for (const auto& asset : table.assets) EXPECT_EQ(table.find(asset.key), &asset);
  // Near misses that a normalising or case-folding lookup would accept: no leading slash, other
  // case, a trailing slash, no extension, a folder prefix, and dot segments.
  for (std::string_view key : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/index",
                               "/assets", "/assets/", "/../index.html", "/./index.html"}) {
    EXPECT_EQ(table.find(key), nullptr) << key;
    EXPECT_FALSE(getAsset(table, key)) << key;
  }
  // The explicit length 12 keeps the trailing NUL inside the view, since /index.html is 11
  // characters. A lookup that stopped at the first NUL would match it.
  EXPECT_EQ(table.find(std::string_view("/index.html\0", 12)), nullptr);
}

}  // namespace
}  // namespace orvella::page
