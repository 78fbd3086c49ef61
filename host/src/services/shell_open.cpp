#include "services/shell_open.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "config/url.h"

namespace orvella::services {
namespace {

constexpr std::string_view kLinkScript = R"js(
  const schemes = ["http://", "https://", "mailto:", "tel:"];
  const onClick = (event) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (link === null) return;
    const address = link.href;
    if (typeof address !== "string" || address === "" || !schemes.some((s) => address.startsWith(s))) return;
    if (link.target !== "_blank") return;
    event.preventDefault();
    invoke("shell-open", "open", { address }).catch(() => {});
  };
  const install = () => document.body.addEventListener("click", onClick);
  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", install);
  } else {
    install();
  }
)js";

bool isWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_';
}

// A control character or line break at `at`, in ASCII or as UTF-8: C0, DEL, C1 (U+0080 to
// U+009F), U+2028 and U+2029.
bool controlAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0U;
  };
  const unsigned c = byte(at);
  if (c < 0x20 || c == 0x7f) return true;
  if (c == 0xc2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9f) return true;
  return c == 0xe2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xa8 || byte(at + 2) == 0xa9);
}

// A field name of a mailto: query, percent-decoded and lower-cased.
std::string fieldName(std::string_view raw) {
  std::string name = config::percentDecode(raw);
  std::ranges::transform(name, name.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return name;
}

// Whether a mailto: address names a file to attach in one of its header fields.
bool asksToAttach(std::string_view address) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = address.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t end = rest.find('&');
    const std::string_view field = rest.substr(0, end);
    const std::string name = fieldName(field.substr(0, field.find('=')));
    if (name == "attach" || name == "attachment") return true;
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return false;
}

}  // namespace

bool isOpenableAddress(std::string_view address) {
  if (address.size() > kMaxOpenableAddress) return false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (controlAt(address, i)) return false;
  }
  static constexpr std::array<std::string_view, 4> kPrefixes = {"mailto:", "tel:", "http://",
                                                                "https://"};
  const auto* prefix =
      std::ranges::find_if(kPrefixes, [&](std::string_view p) { return address.starts_with(p); });
  if (prefix == kPrefixes.end()) return false;
  // One word character, then at least one more character of any kind.
  const std::size_t at = prefix->size();
  if (address.size() < at + 2 || !isWordChar(address[at])) return false;
  return !(*prefix == "mailto:" && asksToAttach(address));
}

NewWindowVerdict decideNewWindow(std::string_view address) {
  return isOpenableAddress(address) ? NewWindowVerdict::openElsewhere : NewWindowVerdict::refuse;
}

std::string_view linkScript() { return kLinkScript; }

}  // namespace orvella::services
