// The embedded page, served from memory under its content security policy.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/origin.h"
#include "page/asset_table.h"

namespace orvella::page {

// The page's origin and start address. Web storage belongs to this origin: never change it.
inline constexpr std::string_view kPageScheme = "orvella";
inline constexpr std::string_view kPageOrigin = "orvella://localhost";
inline constexpr std::string_view kStartUrl = "orvella://localhost/";

// kPageOrigin parsed: whether an address lies on the page's origin is asked of this alone.
const config::Origin& pageOrigin();

// Placeholders in the page document that every load replaces with fresh nonces.
inline constexpr std::string_view kStyleNonceToken = "__ORVELLA_STYLE_NONCE__";
inline constexpr std::string_view kScriptNonceToken = "__ORVELLA_SCRIPT_NONCE__";

struct PageResponse {
  int status = 200;
  std::string body;
  std::string contentType;
  std::optional<std::string> csp;  // set for documents only
  std::string accessControlAllowOrigin;
};

// Answers one request to the page origin. `uri` is the full request URI as the web view
// delivers it ("orvella://localhost/assets/x.js?v=1"); a URI of another origin (another host of
// the page's scheme among them) gets a plain 404: the page has one origin only. `policy` is the
// configured content security policy, which documents are served with after completing it. Fails
// with "asset not found: <path>" when not even the page document can be read, or when no nonce
// could be drawn.
std::expected<PageResponse, std::string> servePageRequest(std::string_view uri,
                                                          std::string_view policy);
std::expected<PageResponse, std::string> servePageRequest(const AssetTable& table,
                                                          std::string_view uri,
                                                          std::string_view policy);

// The decompressed bytes of one asset ("/index.html"), or nothing when the key is unknown
// or the stored bytes do not decompress. Nothing is cached.
std::optional<std::string> getAsset(std::string_view key);
std::optional<std::string> getAsset(const AssetTable& table, std::string_view key);

// The hash sources of every script asset, then those of the inline scripts of document `key`.
std::vector<std::string> cspHashesFor(std::string_view key);
std::vector<std::string> cspHashesFor(const AssetTable& table, std::string_view key);

// The asset path a request URI names, before the fallbacks: query and fragment dropped,
// origin and one trailing "/" removed, percent-decoded (invalid UTF-8 becomes U+FFFD),
// empty -> "index.html", else without its one leading "/".
std::string requestPath(std::string_view uri);

struct CompletedDocument {
  std::string html;
  std::string policy;
};

// Yields one fresh nonce for a placeholder, or why none could be drawn.
using NonceSource = std::function<std::expected<std::uint64_t, std::string>()>;

// Replaces every script placeholder in `html` and then every style placeholder in what remains,
// each left to right, with a nonce of its own drawn from `draw` in that order; adds 'self', the
// nonce sources and then the hash sources to script-src and style-src of `policy`, and
// serialises the policy again. Fails when a nonce cannot be drawn.
std::expected<CompletedDocument, std::string> completeDocument(
    std::string_view html, std::string_view policy, std::span<const std::string> scriptHashes,
    const NonceSource& draw);

// A nonce from the operating system's cryptographic random source.
std::expected<std::uint64_t, std::string> drawNonce();

}  // namespace orvella::page
