#include "services/shell_open.h"

#include <regex>
#include <string>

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

}  // namespace

bool isOpenableAddress(std::string_view address) {
  static const std::regex pattern{std::string(kOpenableAddressPattern)};
  return std::regex_search(address.begin(), address.end(), pattern);
}

NewWindowVerdict decideNewWindow(std::string_view address) {
  return isOpenableAddress(address) ? NewWindowVerdict::openElsewhere : NewWindowVerdict::refuse;
}

std::string_view linkScript() { return kLinkScript; }

}  // namespace orvella::services
