// Absolute URLs, as far as the configuration needs to check them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvella::config {

struct Url {
  std::string scheme;  // lower-case
  std::string host;    // lower-case; empty only for schemes without an authority
  std::optional<std::uint16_t> port;
  std::string rest;  // path, query and fragment as written

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses an absolute URL: a scheme, and for http(s), ws(s) and ftp an authority with a host.
// Whitespace and control characters are refused anywhere in the text.
std::expected<Url, std::string> parseUrl(std::string_view text);

// "%XX" becomes the byte XX; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace orvella::config
