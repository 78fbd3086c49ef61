#include "page/page_server.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "config/url.h"
#include "platform/system.h"

namespace orvella::page {

namespace {

// Directives and sources that completing a policy touches.
constexpr std::string_view kScriptSrc = "script-src";
constexpr std::string_view kStyleSrc = "style-src";
constexpr std::string_view kSelf = "'self'";

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Content types by extension of the asset that is served.
constexpr std::array<ContentType, 16> kContentTypes = {{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".wasm", "application/wasm"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
}};
constexpr std::string_view kUnknownContentType = "application/octet-stream";

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

std::string_view contentTypeFor(std::string_view key) {
  const std::string_view name = key.substr(key.rfind('/') + 1);
  for (const auto& [extension, type] : kContentTypes) {
    if (name.ends_with(extension)) return type;
  }
  return kUnknownContentType;
}

struct Utf8Sequence {
  std::size_t length;  // of the well-formed sequence, or of the maximal ill-formed subpart
  bool valid;
};

// The UTF-8 sequence that starts at `i` (Unicode 15, table 3-7).
Utf8Sequence utf8SequenceAt(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  std::size_t valid = 1;
  while (valid < length && i + valid < bytes.size()) {
    const unsigned char next = byte(i + valid);
    if (valid == 1 ? next < low || next > high : next < 0x80 || next > 0xBF) break;
    ++valid;
  }
  return {valid, valid == length};
}

// `bytes` with every maximal ill-formed UTF-8 subpart turned into U+FFFD; valid text is
// handed back without a copy.
std::string toValidUtf8(std::string bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::uint64_t word;  // eight ASCII bytes at a time
    if (i + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += sizeof word;
        continue;
      }
    }
    const Utf8Sequence sequence = utf8SequenceAt(bytes, i);
    if (!sequence.valid) break;
    i += sequence.length;
  }
  if (i == bytes.size()) return bytes;

  std::string out(bytes, 0, i);
  while (i < bytes.size()) {
    const Utf8Sequence sequence = utf8SequenceAt(bytes, i);
    if (sequence.valid) {
      out.append(bytes, i, sequence.length);
    } else {
      out += kReplacementCharacter;
    }
    i += sequence.length;
  }
  return out;
}

bool isPolicySpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isPolicySpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isPolicySpace(text.back())) text.remove_suffix(1);
  return text;
}

// Calls `visit` with every space-separated word of `text`.
template <typename Visit>
void forEachWord(std::string_view text, Visit visit) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isPolicySpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isPolicySpace(text[i])) ++i;
    if (i > start) visit(text.substr(start, i - start));
  }
}

// One directive, viewing the policy text it was parsed from.
struct Directive {
  std::string_view name;
  std::string_view sources;  // space-separated
};

// The policy's directives in their configured order; a repeated directive replaces the
// earlier one, as a map would.
std::vector<Directive> parsePolicy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    const std::string_view piece = trimmed(policy.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t nameEnd = std::min(
        static_cast<std::size_t>(std::ranges::find_if(piece, isPolicySpace) - piece.begin()),
        piece.size());
    const Directive directive{piece.substr(0, nameEnd), trimmed(piece.substr(nameEnd))};
    auto existing = std::ranges::find(directives, directive.name, &Directive::name);
    if (existing != directives.end()) {
      *existing = directive;
    } else {
      directives.push_back(directive);
    }
  }
  return directives;
}

// The sources that completing a policy adds to one directive.
struct Additions {
  std::string_view directive;
  std::span<const std::uint64_t> nonces;
  std::span<const std::string> hashes;
};

void appendDecimal(std::string& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out.append(digits, end);
}

// Appends "name sources", then 'self' unless present, the nonce and the hash sources.
void appendDirective(std::string& out, std::string_view name, std::string_view sources,
                     const Additions* additions) {
  if (!out.empty()) out += "; ";
  out += name;
  bool hasSelf = false;
  forEachWord(sources, [&](std::string_view source) {
    out += ' ';
    out += source;
    hasSelf = hasSelf || source == kSelf;
  });
  if (!additions || (additions->nonces.empty() && additions->hashes.empty())) return;
  if (!hasSelf) (out += ' ') += kSelf;
  for (std::uint64_t nonce : additions->nonces) {
    out += " 'nonce-";
    appendDecimal(out, nonce);
    out += '\'';
  }
  for (const std::string& hash : additions->hashes) (out += ' ') += hash;
}

// Replaces each occurrence of `token` in `html`, left to right, with a nonce drawn for it and
// collects the nonces in that order: counting and replacing are one walk over the text, so
// they cannot disagree however the placeholders touch or overlap.
std::expected<std::vector<std::uint64_t>, std::string> replaceToken(std::string& html,
                                                                    std::string_view token,
                                                                    const NonceSource& draw) {
  std::vector<std::uint64_t> nonces;
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = html.find(token); at != std::string::npos; at = html.find(token, done)) {
    auto nonce = draw();
    if (!nonce) return std::unexpected(nonce.error());
    out.append(html, done, at - done);
    appendDecimal(out, *nonce);
    nonces.push_back(*nonce);
    done = at + token.size();
  }
  if (nonces.empty()) return nonces;
  out.append(html, done);
  html = std::move(out);
  return nonces;
}

struct BrotliDecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> getAsset(const AssetTable& table, std::string_view key) {
  const StoredAsset* asset = table.find(key);
  if (!asset) return std::nullopt;
  std::unique_ptr<BrotliDecoderState, BrotliDecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  // The packer records each file's length, so the file is decoded in one step into a buffer of
  // exactly that size. A stream that is corrupt, truncated, longer than that length or followed
  // by stray bytes is damaged.
  std::string out(asset->size, '\0');
  std::size_t availableIn = asset->brotli.size();
  const std::uint8_t* nextIn = asset->brotli.data();
  std::size_t availableOut = out.size();
  auto* nextOut = reinterpret_cast<std::uint8_t*>(out.data());
  const BrotliDecoderResult result = BrotliDecoderDecompressStream(
      decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || availableIn != 0 || availableOut != 0) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> getAsset(std::string_view key) {
  return getAsset(embeddedAssets(), key);
}

std::vector<std::string> cspHashesFor(const AssetTable& table, std::string_view key) {
  std::vector<std::string> hashes(table.scriptHashes.begin(), table.scriptHashes.end());
  if (const StoredAsset* asset = table.find(key)) {
    hashes.insert(hashes.end(), asset->inlineScriptHashes.begin(), asset->inlineScriptHashes.end());
  }
  return hashes;
}

std::vector<std::string> cspHashesFor(std::string_view key) {
  return cspHashesFor(embeddedAssets(), key);
}

const config::Origin& pageOrigin() {
  // The page's origin is a constant of the program: failing to read it is a fault of the build.
  static const config::Origin origin = [] {
    auto parsed = config::originOf(kPageOrigin);
    if (!parsed) std::abort();
    return *parsed;
  }();
  return origin;
}

std::string requestPath(std::string_view uri) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string_view path = config::restOnOrigin(uri, pageOrigin()).value_or(std::string_view{});
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = toValidUtf8(config::percentDecode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded;
}

std::expected<CompletedDocument, std::string> completeDocument(
    std::string_view html, std::string_view policy, std::span<const std::string> scriptHashes,
    const NonceSource& draw) {
  CompletedDocument document{std::string(html), {}};
  // Script placeholders first: a style placeholder that overlaps one is gone once it is replaced.
  auto scriptNonces = replaceToken(document.html, kScriptNonceToken, draw);
  if (!scriptNonces) return std::unexpected(scriptNonces.error());
  auto styleNonces = replaceToken(document.html, kStyleNonceToken, draw);
  if (!styleNonces) return std::unexpected(styleNonces.error());

  const std::array<Additions, 2> additions = {{
      {kScriptSrc, *scriptNonces, scriptHashes},
      {kStyleSrc, *styleNonces, {}},
  }};
  const std::vector<Directive> directives = parsePolicy(policy);
  document.policy.reserve(policy.size() +
                          64 * (scriptNonces->size() + styleNonces->size() + scriptHashes.size()));
  for (const Directive& directive : directives) {
    const auto added = std::ranges::find(additions, directive.name, &Additions::directive);
    appendDirective(document.policy, directive.name, directive.sources,
                    added == additions.end() ? nullptr : &*added);
  }
  for (const Additions& added : additions) {
    if ((!added.nonces.empty() || !added.hashes.empty()) &&
        std::ranges::find(directives, added.directive, &Directive::name) == directives.end()) {
      appendDirective(document.policy, added.directive, {}, &added);
    }
  }
  return document;
}

std::expected<std::uint64_t, std::string> drawNonce() {
  std::uint64_t nonce = 0;
  if (auto filled = platform::fillRandom(std::as_writable_bytes(std::span(&nonce, 1))); !filled) {
    return std::unexpected("unable to draw a nonce: " + filled.error());
  }
  return nonce;
}

std::expected<PageResponse, std::string> servePageRequest(const AssetTable& table,
                                                          std::string_view uri,
                                                          std::string_view policy) {
  if (!config::isOnOrigin(uri, pageOrigin())) {
    return PageResponse{.status = 404,
                        .body = "Not Found\n",
                        .contentType = "text/plain; charset=utf-8",
                        .csp = std::nullopt,
                        .accessControlAllowOrigin = std::string(kPageOrigin)};
  }
  const std::string path = requestPath(uri);
  // The names tried, in order; the last is the page document itself.
  const std::array<std::string, 4> candidates = {"/" + path, "/" + path + ".html",
                                                 "/" + path + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    std::optional<std::string> bytes = getAsset(table, key);
    if (!bytes) continue;

    PageResponse response{.body = std::move(*bytes),
                          .contentType = std::string(contentTypeFor(key)),
                          .csp = std::nullopt,
                          .accessControlAllowOrigin = std::string(kPageOrigin)};
    if (key.ends_with(".html")) {
      const std::string html = toValidUtf8(std::move(response.body));
      auto document = completeDocument(html, policy, cspHashesFor(table, key), &drawNonce);
      if (!document) return std::unexpected(document.error());
      response.body = std::move(document->html);
      response.csp = std::move(document->policy);
    }
    return response;
  }
  return std::unexpected("asset not found: " + path);
}

std::expected<PageResponse, std::string> servePageRequest(std::string_view uri,
                                                          std::string_view policy) {
  return servePageRequest(embeddedAssets(), uri, policy);
}

}  // namespace orvella::page
