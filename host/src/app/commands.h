// What the page may ask of the host beyond the shell's own operations, and the gate that every
// request passes first: the product's allow-list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <expected>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/command_channel.h"

namespace orvella::app {

// Whether every granted operation has exactly one row, in the shell's table or the services',
// and every row is granted. Rows and grants are anything with an area and a name.
constexpr bool rowsMatchGrants(const auto& grants, const auto& shellRows, const auto& serviceRows) {
  std::size_t matched = 0;
  for (const auto& grant : grants) {
    const auto same = [&](const auto& row) {
      return row.area == grant.operation.area && row.name == grant.operation.name;
    };
    if (std::ranges::count_if(shellRows, same) + std::ranges::count_if(serviceRows, same) != 1) {
      return false;
    }
    ++matched;
  }
  return matched == std::size(shellRows) + std::size(serviceRows);
}

// Admits a request when the allow-list grants its operation to the caller's window and origin.
std::expected<void, std::string> checkAllowList(std::string_view area, std::string_view operation,
                                                const shell::CommandCaller& caller);

// The services' operations: the shell-open service's open.
std::vector<shell::ServiceCommand> productCommands();

}  // namespace orvella::app
