// The origin of an address, parsed and compared in one place: the page server, the navigation
// guard and the command channel all ask whether an address lies on the page's origin here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvella::config {

// Scheme, host and port of an address with an authority.
struct Origin {
  std::string scheme;  // lower-case
  std::string host;    // lower-case for the web's schemes; as written for any other
  std::string port;    // the digits as written; empty when the address names none

  // "scheme://host[:port]"
  std::string serialised() const;
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The origin of an absolute address "scheme://host[:port]...", or nothing when it has none:
// no authority, an empty host, user-info, a port that is not digits, a character that a host
// may not hold (percent escapes and backslashes among them), whitespace or control characters.
// Schemes compare without case, as URLs do; so do hosts of the web's schemes (http, https, ws,
// wss, ftp), while the host of any other scheme keeps its case, as URLs keep it.
std::optional<Origin> originOf(std::string_view address);

// What follows the origin of `address` (path, query and fragment as written) when the address
// lies on `origin`; nothing when it does not or has no origin.
std::optional<std::string_view> restOnOrigin(std::string_view address, const Origin& origin);

inline bool isOnOrigin(std::string_view address, const Origin& origin) {
  return restOnOrigin(address, origin).has_value();
}

}  // namespace orvella::config
