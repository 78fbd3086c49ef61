// Feeds arbitrary request URIs to the page server: every one must be answered, with a
// document or an asset of the table, and never with a placeholder left in a document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "page/page_server.h"

namespace {

const std::string& policy() {
  static const std::string text = orvella::config::buildAppConfig()->contentSecurityPolicy;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvella::page;
  if (size == 0) return 0;
  // The first byte picks whether the input is a path under the page origin or a whole URI.
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string uri =
      data[0] & 1 ? std::string(kPageOrigin) + std::string(input) : std::string(input);

  const auto response = servePageRequest(uri, policy());
  if (!response || response->accessControlAllowOrigin != kPageOrigin) __builtin_trap();
  if (response->csp) {
    if (response->contentType != "text/html" ||
        response->body.find(kStyleNonceToken) != std::string::npos ||
        response->csp->find("'nonce-") == std::string::npos) {
      __builtin_trap();
    }
  } else if (response->contentType == "text/html") {
    __builtin_trap();
  }
  return 0;
}
