#include "config/origin.h"

#include <algorithm>
#include <array>

namespace orvella::config {
namespace {

// Schemes whose hosts URLs fold to lower case.
constexpr std::array<std::string_view, 5> kFoldingSchemes = {"http", "https", "ws", "wss", "ftp"};

char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHostChar(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), toLower);
  return out;
}

struct Parsed {
  Origin origin;
  std::string_view rest;
};

std::optional<Parsed> parse(std::string_view address) {
  if (std::ranges::any_of(
          address, [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return std::nullopt;
  }
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(address[0]) ||
      !std::ranges::all_of(address.substr(0, colon), [](char c) {
        return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
      })) {
    return std::nullopt;
  }
  std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, end);

  // User-info ("user@host") and anything a host cannot hold are refused, not skipped: an
  // address that needs them is never the page's.
  const std::size_t portColon = authority.find(':');
  const std::string_view host = authority.substr(0, portColon);
  const std::string_view port =
      portColon == std::string_view::npos ? std::string_view{} : authority.substr(portColon + 1);
  if (host.empty() || !std::ranges::all_of(host, isHostChar)) return std::nullopt;
  if (portColon != std::string_view::npos &&
      (port.empty() || port.size() > 5 || !std::ranges::all_of(port, isDigit))) {
    return std::nullopt;
  }

  Parsed parsed{{lowered(address.substr(0, colon)), std::string(host), std::string(port)},
                rest.substr(end)};
  if (std::ranges::find(kFoldingSchemes, parsed.origin.scheme) != kFoldingSchemes.end()) {
    parsed.origin.host = lowered(host);
  }
  return parsed;
}

}  // namespace

std::string Origin::serialised() const {
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

std::optional<Origin> originOf(std::string_view address) {
  auto parsed = parse(address);
  if (!parsed) return std::nullopt;
  return std::move(parsed->origin);
}

std::optional<std::string_view> restOnOrigin(std::string_view address, const Origin& origin) {
  auto parsed = parse(address);
  if (!parsed || parsed->origin != origin) return std::nullopt;
  return parsed->rest;
}

}  // namespace orvella::config
