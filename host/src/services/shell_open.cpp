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

// HTML character references as a mail program reads them in an address it was handed:
// "&amp;" and the other named ones of ASCII, and "&#97;" or "&#x61;" for a character of ASCII.
std::string decodeEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::string_view rest = text.substr(i + 1);
    const auto* named = std::ranges::find_if(kNamed, [&](const auto& entity) {
      return rest.size() >= entity.first.size() &&
             std::ranges::equal(rest.substr(0, entity.first.size()), entity.first,
                                [](char a, char b) { return std::tolower(a) == b; });
    });
    if (named != std::end(kNamed)) {
      out += named->second;
      i += named->first.size();
      continue;
    }
    if (rest.starts_with('#')) {
      const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
      std::size_t at = hex ? 2 : 1;
      unsigned value = 0;
      std::size_t digits = 0;
      for (; at < rest.size() && digits < 8; ++at, ++digits) {
        const char c = rest[at];
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
      }
      if (digits > 0 && value < 0x80) {
        out += static_cast<char>(value);
        i += at + (at < rest.size() && rest[at] == ';' ? 1 : 0);
        continue;
      }
    }
    out += '&';
  }
  return out;
}

// A field name as mail programs read it: blanks around it trimmed, lower-cased.
std::string fieldName(std::string_view raw) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!raw.empty() && blank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && blank(raw.back())) raw.remove_suffix(1);
  std::string name(raw);
  std::ranges::transform(name, name.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return name;
}

// Whether a query names a file in a field that mail programs attach or read into the message.
// Fields are split at "&" and also at ";": a "&amp;" split at its "&" leaves "amp;" before the
// field's name, which some programs skip.
bool namesAFile(std::string_view query) {
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find_first_of("&;", start), query.size());
    const std::string_view field = query.substr(start, end - start);
    const std::string name = fieldName(field.substr(0, field.find('=')));
    if (name == "attach" || name == "attachment" || name == "insert") return true;
    start = end + 1;
  }
  return false;
}

// Whether a mailto: address asks for a file, read the ways mail programs read it: as it is,
// after HTML character references, after percent-decoding, and after both in either order.
bool asksToAttach(std::string_view address) {
  const std::size_t query = address.find('?');
  if (query == std::string_view::npos) return false;
  const std::string_view raw = address.substr(query + 1);
  const std::string entities = decodeEntities(raw);
  const std::string percent = config::percentDecode(raw);
  for (const std::string& form : {std::string(raw), entities, percent,
                                  config::percentDecode(entities), decodeEntities(percent)}) {
    if (namesAFile(form)) return true;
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
