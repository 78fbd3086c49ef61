#include "config/semver.h"

#include <charconv>
#include <iterator>
#include <utility>

namespace orvella::config {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isIdentifierChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool isNumeric(std::string_view text) {
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

// A numeric identifier: digits, without a leading zero unless it is "0".
std::expected<std::uint64_t, std::string> parseNumber(std::string_view text, const char* what) {
  if (text.empty() || !isNumeric(text))
    return std::unexpected(std::string(what) + " is not a number");
  if (text.size() > 1 && text[0] == '0')
    return std::unexpected(std::string(what) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return std::unexpected(std::string(what) + " is too large");
  return value;
}

// Dot-separated identifiers; numeric ones in the pre-release part may not have a leading zero.
std::expected<std::vector<std::string>, std::string> parseIdentifiers(std::string_view text,
                                                                      const char* what,
                                                                      bool numericRule) {
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (id.empty()) return std::unexpected(std::string(what) + " has an empty identifier");
    for (char c : id) {
      if (!isIdentifierChar(c))
        return std::unexpected(std::string(what) + " has an invalid character");
    }
    if (numericRule && id.size() > 1 && id[0] == '0' && isNumeric(id)) {
      return std::unexpected(std::string(what) + " has a leading zero");
    }
    identifiers.emplace_back(id);
    if (dot == std::string_view::npos) return identifiers;
    start = dot + 1;
  }
}

}  // namespace

std::expected<SemVer, std::string> parseSemVer(std::string_view text) {
  const auto fail = [text](const std::string& reason) {
    return std::unexpected(std::string("\"").append(text).append("\": ").append(reason));
  };
  SemVer version;
  std::string_view core = text;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parseIdentifiers(core.substr(plus + 1), "build metadata", false);
    if (!build) return fail(build.error());
    version.build = std::move(*build);
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parseIdentifiers(core.substr(dash + 1), "pre-release", true);
    if (!pre) return fail(pre.error());
    version.preRelease = std::move(*pre);
    core = core.substr(0, dash);
  }

  const std::pair<std::uint64_t*, const char*> parts[] = {{&version.major, "major version"},
                                                          {&version.minor, "minor version"},
                                                          {&version.patch, "patch version"}};
  for (std::size_t i = 0; i < std::size(parts); ++i) {
    const bool last = i + 1 == std::size(parts);
    const std::size_t dot = core.find('.');
    if (last != (dot == std::string_view::npos)) {
      return fail("the core version must be three numbers separated by dots");
    }
    auto number = parseNumber(core.substr(0, dot), parts[i].second);
    if (!number) return fail(number.error());
    *parts[i].first = *number;
    if (!last) core.remove_prefix(dot + 1);
  }
  return version;
}

}  // namespace orvella::config
