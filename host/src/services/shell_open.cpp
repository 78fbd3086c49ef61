#include "services/shell_open.h"

#include <regex>
#include <string>

namespace orvella::services {

bool isOpenableAddress(std::string_view address) {
  static const std::regex pattern{std::string(kOpenableAddressPattern)};
  return std::regex_search(address.begin(), address.end(), pattern);
}

}  // namespace orvella::services
