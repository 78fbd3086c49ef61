// Semantic Versioning 2.0.0 versions.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orvella::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> preRelease;  // dot-separated identifiers after "-"
  std::vector<std::string> build;       // dot-separated identifiers after "+"

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses the whole text as a version; the error names what is wrong.
std::expected<SemVer, std::string> parseSemVer(std::string_view text);

}  // namespace orvella::config
