/*
 * Finds the user's folders through the shell's known-folder lookup. It returns UTF-8 paths for the
 * shared folder kinds and a wide path for the application's own data folder. knownFolder is the
 * one place that asks the system and frees the buffer the system hands back. applicationDataFolder
 * builds on the local data folder and creates the named subfolder under it. standardFolder maps
 * each kind to a known folder, or to the temporary path, and converts the result with narrow.
 */
#include "shell/win32/folders.h"

// clang-format off: the system's headers ask for windows.h first.
#include <windows.h>
#include <shlobj.h>
// clang-format on

#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

std::optional<std::wstring> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT found = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::wstring> out;
  if (SUCCEEDED(found) && path != nullptr) out = std::wstring(path);
  // The buffer is freed on both outcomes, after its text has been copied into out.
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::optional<std::wstring> applicationDataFolder(std::string_view identifier) {
  auto local = knownFolder(FOLDERID_LocalAppData);
  // An empty identifier would name the local data folder itself, so it gives none rather than that
  // folder.
  if (!local || identifier.empty()) return std::nullopt;
  std::wstring folder = *local + L"\\" + wide(identifier);
  // The folder inherits the profile's permissions, which give no one else access.
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    // An existing folder is reused as it is, and any other failure, such as a missing parent or
    // denied access, gives none.
    return std::nullopt;
  }
  return folder;
}

std::optional<std::string> standardFolder(StandardFolder folder) {
  std::optional<std::wstring> path;
  switch (folder) {
    case StandardFolder::home:
      path = knownFolder(FOLDERID_Profile);
      break;
    case StandardFolder::data:
    // Data and config share the roaming folder, so both kinds give the same path.
    case StandardFolder::config:
      path = knownFolder(FOLDERID_RoamingAppData);
      break;
    case StandardFolder::cache:
      path = knownFolder(FOLDERID_LocalAppData);
      break;
    case StandardFolder::temp: {
      wchar_t buffer[MAX_PATH + 1];
      // The call returns the characters written without the terminator, or 0 on failure. For
      // "C:\Temp\" it returns 8, and the first 7 characters are kept.
      const DWORD size = GetTempPathW(MAX_PATH + 1, buffer);
      // Without the separator the system ends it with.
      if (size > 1) path = std::wstring(buffer, size - 1);
      break;
    }
    case StandardFolder::desktop:
      path = knownFolder(FOLDERID_Desktop);
      break;
    case StandardFolder::documents:
      path = knownFolder(FOLDERID_Documents);
      break;
    case StandardFolder::downloads:
      path = knownFolder(FOLDERID_Downloads);
      break;
    case StandardFolder::music:
      path = knownFolder(FOLDERID_Music);
      break;
    case StandardFolder::pictures:
      path = knownFolder(FOLDERID_Pictures);
      break;
    case StandardFolder::videos:
      path = knownFolder(FOLDERID_Videos);
      break;
  }
  // A kind whose lookup failed gives none rather than an empty string.
  if (!path) return std::nullopt;
  return narrow(*path);
}

}  // namespace orvella::shell::win32
