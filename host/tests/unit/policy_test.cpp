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

// Hands out `nonces` in order and fails when asked for one more.
NonceSource sequence(std::vector<std::uint64_t> nonces) {
  return [nonces = std::move(nonces),
          next = std::size_t{0}]() mutable -> std::expected<std::uint64_t, std::string> {
    if (next == nonces.size()) return std::unexpected("no nonce left");
    return nonces[next++];
  };
}

// 1, 2, 3, ...
NonceSource counting() {
  return [next = std::uint64_t{0}]() mutable -> std::expected<std::uint64_t, std::string> {
    return ++next;
  };
}

TEST(PolicyCompletion, GivesEveryPlaceholderItsOwnNonceScriptsFirst) {
  const std::string html = testing::readFile(ORVELLA_FIXTURE_PAGE "/index.html");
  const std::vector<std::string> hashes = {"'sha256-A'", "'sha256-B'"};

  const auto document = completeDocument(
      html, kPolicy, hashes, sequence({0, 7, 10, std::numeric_limits<std::uint64_t>::max()}));
  ASSERT_TRUE(document) << document.error();

  std::string expected = html;
  for (const auto& [token, nonce] : std::vector<std::pair<std::string_view, std::string>>{
           {kScriptNonceToken, "0"},
           {kScriptNonceToken, "7"},
           {kStyleNonceToken, "10"},
           {kStyleNonceToken, "18446744073709551615"}}) {
    expected.replace(expected.find(token), token.size(), nonce);
  }
  EXPECT_EQ(document->html, expected);
  EXPECT_EQ(document->policy,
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
    const auto document = completeDocument(
        html, policy, hashes, []() -> std::expected<std::uint64_t, std::string> { return 1; });
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->policy, expected);
  }
}

TEST(PolicyCompletion, ReplacesTouchingAndOverlappingPlaceholdersScriptsFirst) {
  const std::string script(kScriptNonceToken), style(kStyleNonceToken);
  struct Case {
    std::string html;
    std::string_view expectedHtml;
    std::string_view expectedPolicy;
  };
  for (const auto& [html, expectedHtml, expectedPolicy] : std::vector<Case>{
           {script + script, "12", "script-src 'self' 'nonce-1' 'nonce-2'"},
           {style + script + style, "213",
            "script-src 'self' 'nonce-1'; style-src 'self' 'nonce-2' 'nonce-3'"},
           // The two tokens share the "__" between them: replacing the script placeholder
           // takes the start of the style one with it.
           {"__ORVELLA_SCRIPT_NONCE__ORVELLA_STYLE_NONCE__", "1ORVELLA_STYLE_NONCE__",
            "script-src 'self' 'nonce-1'"},
           {"__ORVELLA_STYLE_NONCE__ORVELLA_SCRIPT_NONCE__", "__ORVELLA_STYLE_NONCE1",
            "script-src 'self' 'nonce-1'"},
           {"__ORVELLA_STYLE_NONCE__ORVELLA_STYLE_NONCE__", "1ORVELLA_STYLE_NONCE__",
            "style-src 'self' 'nonce-1'"},
           // A placeholder written inside another's letters: replacing it forms no new one.
           {"__ORVELLA_SCRIPT" + style + "NONCE__", "__ORVELLA_SCRIPT1NONCE__",
            "style-src 'self' 'nonce-1'"},
       }) {
    SCOPED_TRACE(html);
    const auto document = completeDocument(html, "", {}, counting());
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(document->html, expectedHtml);
    EXPECT_EQ(document->policy, expectedPolicy);
  }
}

TEST(PolicyCompletion, FailsWhenNoNonceCanBeDrawn) {
  const std::string html = "<style nonce=\"" + std::string(kStyleNonceToken) + "\">";
  const auto document = completeDocument(html, kPolicy, {}, sequence({}));
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error(), "no nonce left");
}

TEST(PolicyCompletion, DrawsDistinctNonces) {
  std::set<std::uint64_t> nonces;
  for (int i = 0; i < 64; ++i) {
    const auto nonce = drawNonce();
    ASSERT_TRUE(nonce) << nonce.error();
    nonces.insert(*nonce);
  }
  EXPECT_EQ(nonces.size(), 64u);
}

}  // namespace
}  // namespace orvella::page
