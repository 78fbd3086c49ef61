#include "config/url.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace orvella::config {

namespace {

// Schemes whose URLs always have an authority with a host.
constexpr std::array<std::string_view, 5> kHostSchemes = {"http", "https", "ws", "wss", "ftp"};

char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (toLower(c) >= 'a' && toLower(c) <= 'f'); }

bool isHostChar(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), toLower);
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::expected<Url, std::string> parseUrl(std::string_view text) {
  const auto fail = [text](std::string_view reason) {
    return std::unexpected(std::string("\"").append(text).append("\": ").append(reason));
  };
  if (std::ranges::any_of(
          text, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return fail("contains whitespace or a control character");
  }

  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0]) ||
      !std::ranges::all_of(text.substr(0, colon), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
      })) {
    return fail("has no scheme");
  }
  Url url{.scheme = lowered(text.substr(0, colon)), .host = {}, .port = std::nullopt, .rest = {}};
  std::string_view rest = text.substr(colon + 1);

  const bool needsHost = std::ranges::find(kHostSchemes, url.scheme) != kHostSchemes.end();
  if (!rest.starts_with("//")) {
    if (needsHost) return fail("has no host");
    url.rest = rest;
    return url;
  }
  rest.remove_prefix(2);
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  url.rest = rest.substr(authorityEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }

  std::string_view host;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("has an unclosed IPv6 address");
    host = authority.substr(0, close + 1);
    const std::string_view address = host.substr(1, host.size() - 2);
    if (address.empty() || !std::ranges::all_of(address, [](char c) {
          return isHexDigit(c) || c == ':' || c == '.';
        })) {
      return fail("has an invalid IPv6 address");
    }
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return fail("has text after its IPv6 address");
    port = after.empty() ? after : after.substr(1);
  } else {
    const std::size_t portColon = authority.find(':');
    host = authority.substr(0, portColon);
    port =
        portColon == std::string_view::npos ? std::string_view{} : authority.substr(portColon + 1);
    if (!std::ranges::all_of(host, isHostChar)) return fail("has an invalid host");
  }
  if (host.empty() && needsHost) return fail("has an empty host");
  url.host = lowered(host);

  if (!port.empty()) {
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc{} || end != port.data() + port.size() || !isDigit(port[0])) {
      return fail("has an invalid port");
    }
    url.port = value;
  }
  return url;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace orvella::config
