#include "shell/context.h"

namespace orvella::shell {

std::string documentUrl(const PageOrigin& page, std::string_view document) {
  std::string url = page.baseUrl;
  if (document.starts_with('/')) document.remove_prefix(1);
  if (!document.empty() && !url.ends_with('/')) url += '/';
  return url.append(document);
}

}  // namespace orvella::shell
