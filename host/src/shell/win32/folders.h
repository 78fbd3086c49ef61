// The user's folders on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/primitives.h"

namespace orvella::shell::win32 {

// The application's folder in the user's local data folder (%LOCALAPPDATA%\<identifier>),
// created when missing; none when it cannot be.
std::optional<std::wstring> applicationDataFolder(std::string_view identifier);

// A standard folder of the user, in UTF-8.
std::optional<std::string> standardFolder(StandardFolder folder);

}  // namespace orvella::shell::win32
