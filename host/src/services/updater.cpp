#include "services/updater.h"

#include <array>
#include <cstdint>
#include <optional>

namespace orvella::services {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Minisign public keys: "Ed", an 8-byte key id, a 32-byte Ed25519 key.
constexpr std::string_view kMinisignAlgorithm = "Ed";
constexpr std::size_t kMinisignKeySize = 2 + 8 + 32;
constexpr std::string_view kCommentPrefix = "untrusted comment: ";

// Decodes standard Base64 with its padding; anything else is refused.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool lastGroup = i + 4 == text.size();
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      std::uint32_t value = 0;
      if (c == '=' && lastGroup && j >= 2) {
        ++padding;
      } else {
        const std::size_t at = kBase64Alphabet.find(c);
        if (at == std::string_view::npos || padding > 0) return std::nullopt;
        value = static_cast<std::uint32_t>(at);
      }
      group = group << 6 | value;
    }
    // Padding bits must be zero, so that every text has one decoding.
    if ((padding == 1 && (group & 0xFF)) || (padding == 2 && (group & 0xFFFF))) return std::nullopt;
    const char bytes[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8),
                           static_cast<char>(group)};
    out.append(bytes, 3 - padding);
  }
  return out;
}

std::string hexKeyId(std::string_view keyId) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  // Minisign prints the id as a little-endian 64-bit number.
  for (auto it = keyId.rbegin(); it != keyId.rend(); ++it) {
    const auto byte = static_cast<unsigned char>(*it);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::expected<void, std::string> checkPublicKey(std::string_view pubkey) {
  const auto fail = [](std::string_view reason) {
    return std::unexpected(std::string("invalid updater public key: ").append(reason));
  };
  const std::optional<std::string> text = decodeBase64(pubkey);
  if (!text) return fail("not standard Base64");

  std::string_view rest = *text;
  if (rest.ends_with('\n')) rest.remove_suffix(1);
  const std::size_t newline = rest.find('\n');
  if (newline == std::string_view::npos) return fail("not two lines");
  std::string_view comment = rest.substr(0, newline);
  std::string_view keyLine = rest.substr(newline + 1);
  if (comment.ends_with('\r')) comment.remove_suffix(1);
  if (keyLine.ends_with('\r')) keyLine.remove_suffix(1);
  if (!comment.starts_with(kCommentPrefix)) return fail("the first line is not a comment");

  const std::optional<std::string> key = decodeBase64(keyLine);
  if (!key || key->size() != kMinisignKeySize || !key->starts_with(kMinisignAlgorithm)) {
    return fail("the second line is not a minisign Ed25519 key");
  }
  if (comment.find(hexKeyId(std::string_view(*key).substr(2, 8))) == std::string_view::npos) {
    return fail("the comment does not name the key id");
  }
  return {};
}

}  // namespace

std::expected<void, std::string> checkUpdaterSettings(const config::UpdaterConfig& settings) {
  if (settings.endpoints.empty()) return std::unexpected("the updater has no endpoint");
  for (const auto& endpoint : settings.endpoints) {
    auto url = config::parseUrl(endpoint);
    if (!url) return std::unexpected("invalid updater endpoint: " + url.error());
  }
  return checkPublicKey(settings.pubkey);
}

std::string resolveEndpoint(std::string_view endpointTemplate, std::string_view version,
                            Platform platform) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> placeholders = {{
      {"{{target}}", platform.target},
      {"{{arch}}", platform.arch},
      {"{{current_version}}", version},
  }};
  std::string out(endpointTemplate);
  for (const auto& [placeholder, value] : placeholders) {
    for (std::size_t pos = out.find(placeholder); pos != std::string::npos;
         pos = out.find(placeholder, pos + value.size())) {
      out.replace(pos, placeholder.size(), value);
    }
  }
  return out;
}

}  // namespace orvella::services
