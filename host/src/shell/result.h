// Failures travel through the shell as values: a one-line description of what went wrong.
#pragma once

#include <expected>
#include <string>

namespace orvella::shell {

using Error = std::string;

template <class T = void>
using Result = std::expected<T, Error>;

}  // namespace orvella::shell
