#include "page/page_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "test_support.h"

namespace orvella::page {
namespace {

namespace fs = std::filesystem;
using testing::fixtureAssets;
using testing::readFile;

const std::string kOrigin(kPageOrigin);

config::AppConfig buildConfig() { return *config::buildAppConfig(); }

std::string scriptKey() {
  for (const auto& entry : fs::directory_iterator(fs::path(ORVELLA_PAGE_DIST) / "assets")) {
    if (entry.path().extension() == ".js") return "/assets/" + entry.path().filename().string();
  }
  ADD_FAILURE() << "no script in " << ORVELLA_PAGE_DIST;
  return {};
}

// The one style nonce of a served document, checked to be the same in body and header.
std::string styleNonce(const PageResponse& response) {
  std::smatch body;
  EXPECT_TRUE(std::regex_search(response.body, body, std::regex(R"re(<style nonce="(\d+)">)re")));
  std::smatch header;
  EXPECT_TRUE(std::regex_search(*response.csp, header, std::regex(R"re('nonce-(\d+)')re")));
  EXPECT_EQ(body[1], header[1]);
  return body[1];
}

TEST(PageServer, ServesTheDocumentWithTheCompletedPolicy) {
  const auto response = servePageRequest(kStartUrl, buildConfig().contentSecurityPolicy);
  ASSERT_TRUE(response) << response.error();
  ASSERT_TRUE(response->csp);
  const std::string nonce = styleNonce(*response);
  EXPECT_EQ(*response->csp, "default-src 'self'; connect-src 'self' " ORVELLA_SERVICE_ORIGIN
                            " " ORVELLA_STORAGE_PATTERN
                            "; img-src 'self' https: data:; style-src 'self' 'unsafe-inline' "
                            "'nonce-" +
                                nonce + "'; script-src 'self' " +
                                testing::sha256Source(readFile(ORVELLA_PAGE_DIST + scriptKey())));
  EXPECT_EQ(response->contentType, "text/html");
  EXPECT_EQ(response->accessControlAllowOrigin, "orvella://localhost");

  std::string expectedBody = readFile(ORVELLA_PAGE_DIST "/index.html");
  expectedBody.replace(expectedBody.find(kStyleNonceToken), kStyleNonceToken.size(), nonce);
  EXPECT_EQ(response->body, expectedBody);
}

// The page has one origin: any other, another host of its scheme among them, gets a plain 404.
TEST(PageServer, AnswersOtherOriginsWithNotFound) {
  const std::string csp = buildConfig().contentSecurityPolicy;
  for (const std::string& uri : std::vector<std::string>{
           "https://evil.example" + scriptKey(),
           "orvella://localhostevil" + scriptKey(),
           "orvella://anything/",
           "orvella://LOCALHOST/",
           "orvella://localhost:8080/",
           "orvella://user@localhost/",
           "http://localhost/",
           scriptKey(),
           "",
       }) {
    SCOPED_TRACE(uri);
    const auto response = servePageRequest(uri, csp);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->contentType, "text/plain; charset=utf-8");
    EXPECT_FALSE(response->csp);
    EXPECT_EQ(response->body.find("root"), std::string::npos);
  }
}

// Every one of these resolves to no asset but the document, and gets a completed policy.
TEST(PageServer, FallsBackToTheDocument) {
  const std::string csp = buildConfig().contentSecurityPolicy;
  for (const std::string& uri : std::vector<std::string>{
           kOrigin + "/",
           kOrigin + "/index.html",
           kOrigin,
           kOrigin + "/index.html?page=2#top",
           kOrigin + "/index",
           kOrigin + "/cartelle/Documenti/2024/",
           kOrigin + "/../index.html",
           kOrigin + "/assets/../../etc/passwd",
           kOrigin + "/%2e%2e/%2e%2e/etc/passwd",
           kOrigin + "/index.html%00",
           kOrigin + "/%00",
           kOrigin + "/assets/%FF%FE",
           kOrigin + "/%E0%80%80",
           kOrigin + "/%",
           kOrigin + "//" + scriptKey(),
       }) {
    SCOPED_TRACE(uri);
    const auto response = servePageRequest(uri, csp);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->contentType, "text/html");
    ASSERT_TRUE(response->csp);
    EXPECT_NE(response->body.find("<div id=\"root\">"), std::string::npos);
    EXPECT_EQ(response->body.find("__ORVELLA_"), std::string::npos);
    styleNonce(*response);
  }
}

TEST(PageServer, DrawsNewNoncesForEveryLoad) {
  const std::string csp = buildConfig().contentSecurityPolicy;
  const auto first = servePageRequest(kStartUrl, csp);
  const auto second = servePageRequest(kOrigin + "/index.html", csp);
  ASSERT_TRUE(first && second);
  EXPECT_NE(styleNonce(*first), styleNonce(*second));
}

TEST(PageServer, ServesTheScriptIgnoringQueryAndFragment) {
  const std::string key = scriptKey();
  std::string encoded = key;
  encoded.replace(encoded.find("index-"), 6, "index%2D");
  for (const std::string& uri :
       std::vector<std::string>{kOrigin + key, kOrigin + key + "?v=3#section",
                                kOrigin + key + "#a?b", kOrigin + encoded}) {
    SCOPED_TRACE(uri);
    const auto response = servePageRequest(uri, buildConfig().contentSecurityPolicy);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, readFile(ORVELLA_PAGE_DIST + key));
    EXPECT_EQ(response->contentType, "text/javascript");
    EXPECT_FALSE(response->csp);
    EXPECT_EQ(response->accessControlAllowOrigin, "orvella://localhost");
  }
}

TEST(PageServer, ResolvesFallbacksAndContentTypesInOrder) {
  struct Case {
    std::string path;
    std::string file;
    std::string contentType;
  };
  for (const auto& [path, file, contentType] : std::vector<Case>{
           {"/about", "about.html", "text/html"},
           {"/about.html", "about.html", "text/html"},
           {"/nested", "nested/index.html", "text/html"},
           {"/nested/", "nested/index.html", "text/html"},
           {"/assets/site.css", "assets/site.css", "text/css"},
           {"/assets/logo.svg", "assets/logo.svg", "image/svg+xml"},
           {"/assets/app.js", "assets/app.js", "text/javascript"},
           {"/assets/data.bin", "assets/data.bin", "application/octet-stream"},
           // A miss is served as the document it falls back to, whatever it was called.
           {"/assets/missing.js", "index.html", "text/html"},
           {"/assets/missing.png", "index.html", "text/html"},
       }) {
    SCOPED_TRACE(path);
    const auto response = servePageRequest(fixtureAssets(), kOrigin + path, "default-src 'self'");
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->contentType, contentType);
    const std::string original = readFile(fs::path(ORVELLA_FIXTURE_PAGE) / file);
    if (file.ends_with(".html")) {
      EXPECT_TRUE(response->csp);
      const auto normalised = [](const std::string& html, const char* nonce) {
        return std::regex_replace(html, std::regex(std::string("nonce=\"") + nonce + "\""),
                                  "nonce=\"N\"");
      };
      EXPECT_EQ(normalised(response->body, R"(\d+)"),
                normalised(original, "__ORVELLA_(STYLE|SCRIPT)_NONCE__"));
    } else {
      EXPECT_EQ(response->body, original);
      EXPECT_FALSE(response->csp);
    }
  }
}

TEST(PageServer, TurnsRequestUrisIntoPaths) {
  const std::string fffd = "\uFFFD";
  for (const auto& [uri, path] : std::vector<std::pair<std::string, std::string>>{
           {"orvella://localhost/", "index.html"},
           {"orvella://localhost", "index.html"},
           {"", "index.html"},
           {"orvella://localhost/a/b/", "a/b"},
           {"orvella://localhost/a/b//", "a/b/"},
           {"orvella://localhost//a", "/a"},
           {"orvella://localhost/x?y#z", "x"},
           {"orvella://localhost/x#y?z", "x"},
           {"orvella://localhost/?q", "index.html"},
           {"orvella://localhost/a%20b%2Fc", "a b/c"},
           {"orvella://localhost/citt%C3%A0", "citt\u00E0"},
           {"orvella://localhost/%F0%9F%93%81", "\U0001F4C1"},
           {"orvella://localhost/%FF", fffd},
           {"orvella://localhost/%C3", fffd},
           {"orvella://localhost/%C0%AF", fffd + fffd},                      // overlong "/"
           {"orvella://localhost/%E0%80%80", fffd + fffd + fffd},            // overlong NUL
           {"orvella://localhost/%ED%A0%80", fffd + fffd + fffd},            // surrogate
           {"orvella://localhost/%F0%9F%93", fffd},                          // truncated
           {"orvella://localhost/%F4%90%80%80", fffd + fffd + fffd + fffd},  // above U+10FFFF
           {"orvella://localhost/a%00b", std::string("a\0b", 3)},
           {"orvella://localhost/%", "%"},
           {"orvella://localhost/%4", "%4"},
           {"orvella://localhost/%zz", "%zz"},
           {"orvella://localhost/..", ".."},
           {"orvella://localhostevil/x", "index.html"},
           {"https://example.com/assets/app.js", "index.html"},
           {"/assets/app.js", "index.html"},
       }) {
    EXPECT_EQ(requestPath(uri), path) << uri;
  }
}

// A copy of the fixture table whose asset `key` is damaged by `damage`: by default its bytes
// are cut in half and no longer decompress.
class DamagedAssets {
 public:
  explicit DamagedAssets(
      std::string_view key, void (*damage)(StoredAsset&) = [](StoredAsset& a) {
        a.brotli = a.brotli.first(a.brotli.size() / 2);
      }) {
    const page::AssetTable& fixture = fixtureAssets();
    assets_.assign(fixture.assets.begin(), fixture.assets.end());
    for (auto& asset : assets_) {
      if (asset.key == key) damage(asset);
    }
    table_ = fixture;
    table_.assets = assets_;
  }
  const AssetTable& table() const { return table_; }

 private:
  std::vector<StoredAsset> assets_;
  AssetTable table_;
};

// The packer records each file's length: a stream that decodes to more or fewer bytes than
// that is as damaged as one that does not decode.
TEST(PageServer, TreatsAnAssetOfAnotherLengthThanRecordedAsAbsent) {
  ASSERT_TRUE(getAsset(fixtureAssets(), "/assets/app.js"));
  for (auto* damage : {+[](StoredAsset& a) { a.size -= 1; }, +[](StoredAsset& a) { a.size += 1; },
                       +[](StoredAsset& a) { a.size = 0; }}) {
    const DamagedAssets damaged("/assets/app.js", damage);
    EXPECT_FALSE(getAsset(damaged.table(), "/assets/app.js"));
  }
}

TEST(PageServer, TreatsAnAssetThatDoesNotDecompressAsAbsent) {
  const DamagedAssets damagedScript("/assets/app.js");
  EXPECT_FALSE(getAsset(damagedScript.table(), "/assets/app.js"));
  const auto response =
      servePageRequest(damagedScript.table(), kOrigin + "/assets/app.js", "default-src 'self'");
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->contentType, "text/html");
  EXPECT_NE(response->body.find("<title>Fixture</title>"), std::string::npos);

  const DamagedAssets damagedDocument("/index.html");
  for (const auto& [uri, error] : std::vector<std::pair<std::string, std::string>>{
           {kOrigin + "/", "asset not found: index.html"},
           {kOrigin + "/cartella/", "asset not found: cartella"},
           {kOrigin + "/a%20b", "asset not found: a b"},
       }) {
    const auto failed = servePageRequest(damagedDocument.table(), uri, "default-src 'self'");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), error);
  }
  EXPECT_TRUE(servePageRequest(damagedDocument.table(), kOrigin + "/about", ""));
}

}  // namespace
}  // namespace orvella::page
