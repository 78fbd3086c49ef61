// Text between the host's UTF-8 and the UTF-16 of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace orvella::shell::win32 {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

}  // namespace orvella::shell::win32
