/*
 * Converts text between UTF-8 and UTF-16 in two passes of the system's conversion calls: the
 * first, with no buffer, returns the length in code units, and the second fills a string made
 * exactly that long.
 */
#include "shell/win32/text.h"

#include <windows.h>

namespace orvella::shell::win32 {

// Invalid sequences become U+FFFD either way, as the system converts them.
std::wstring wide(std::string_view text) {
  // An empty input returns at once, since the system's conversion refuses a length of zero as a
  // failure.
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

}  // namespace orvella::shell::win32
