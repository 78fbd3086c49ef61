#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "page/page_server.h"
#include "test_support.h"

namespace orvella::page {
namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; img-src 'self' https: data:; style-src 'self' 'unsafe-inline'";

TEST(PolicyCompletion, GivesEveryPlaceholderItsOwnNonceScriptsFirst) {
  const std::string html = testing::readFile(ORVELLA_FIXTURE_PAGE "/index.html");
  ASSERT_EQ(nonceCount(html), 4u);
  const std::vector<std::string> hashes = {"'sha256-A'", "'sha256-B'"};
  const std::vector<std::uint64_t> nonces = {0, 7, 10, std::numeric_limits<std::uint64_t>::max()};

  const CompletedDocument document = completeDocument(html, kPolicy, hashes, nonces);

  std::string expected = html;
  for (const auto& [token, nonce] : std::vector<std::pair<std::string_view, std::string>>{
           {kScriptNonceToken, "0"},
           {kScriptNonceToken, "7"},
           {kStyleNonceToken, "10"},
           {kStyleNonceToken, "18446744073709551615"}}) {
    expected.replace(expected.find(token), token.size(), nonce);
  }
  EXPECT_EQ(document.html, expected);
  EXPECT_EQ(document.policy,
            "default-src 'self'; img-src 'self' https: data:; "
            "style-src 'self' 'unsafe-inline' 'nonce-10' 'nonce-18446744073709551615'; "
            "script-src 'self' 'nonce-0' 'nonce-7' 'sha256-A' 'sha256-B'");
}

TEST(PolicyCompletion, ParsesAndCompletesDirectives) {
  struct Case {
    std::string_view policy;
    std::string_view html;
    std::vector<std::string> hashes;
    std::string_view expected;
  };
  const std::string style = "<style nonce=\"" + std::string(kStyleNonceToken) + "\">";
  const std::string script = "<script nonce=\"" + std::string(kScriptNonceToken) + "\">";
  for (const auto& [policy, html, hashes, expected] : std::vector<Case>{
           {"default-src 'self'", "", {}, "default-src 'self'"},
           {"default-src 'self'",
            "",
            {"'sha256-H'"},
            "default-src 'self'; script-src 'self' 'sha256-H'"},
           {"", style, {}, "style-src 'self' 'nonce-1'"},
           {"  default-src   'none' ;; img-src  data: ;",
            "",
            {},
            "default-src 'none'; img-src data:"},
           {"script-src 'self' https:",
            script,
            {"'sha256-H'"},
            "script-src 'self' https: 'nonce-1' 'sha256-H'"},
           {"script-src https: 'self'", "", {"'sha256-H'"}, "script-src https: 'self' 'sha256-H'"},
           {"script-src 'none'", script, {}, "script-src 'none' 'self' 'nonce-1'"},
           {"img-src a; img-src b", "", {}, "img-src b"},
           {"upgrade-insecure-requests; style-src 'unsafe-inline'",
            style,
            {},
            "upgrade-insecure-requests; style-src 'unsafe-inline' 'self' 'nonce-1'"},
       }) {
    SCOPED_TRACE(policy);
    const std::vector<std::uint64_t> nonces(nonceCount(html), 1);
    EXPECT_EQ(completeDocument(html, policy, hashes, nonces).policy, expected);
  }
}

TEST(PolicyCompletion, DrawsDistinctNonces) {
  EXPECT_TRUE(drawNonces(0)->empty());
  const auto nonces = drawNonces(64);
  ASSERT_TRUE(nonces);
  EXPECT_EQ(std::set<std::uint64_t>(nonces->begin(), nonces->end()).size(), 64u);
}

}  // namespace
}  // namespace orvella::page
