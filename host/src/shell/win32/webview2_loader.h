// The web view's runtime, reached through its loader (WebView2Loader.dll beside the program),
// which finds the installed runtime and starts it.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/result.h"
#include "shell/win32/com.h"

namespace orvella::shell::win32 {

// Why no environment could be made.
struct EnvironmentFailure {
  bool runtimeMissing = false;  // the one failure a user can mend, by installing the runtime
  std::string message;
};

using EnvironmentCreated =
    std::function<void(ComPtr<ICoreWebView2Environment>, const EnvironmentFailure*)>;

// Starts making the web view's environment with its user data in `userDataFolder` and `scheme`
// registered as the page's origin; `done` is called on this thread's message loop with the
// environment or the failure. A failure found at once (no loader, no runtime) is returned and
// `done` never called.
std::optional<EnvironmentFailure> createEnvironment(const std::wstring& userDataFolder,
                                                    const std::wstring& scheme,
                                                    EnvironmentCreated done);

// Tells the user in a message box that the runtime is missing, what to install and where.
void showRuntimeMissing(HWND owner, const std::string& productName);

}  // namespace orvella::shell::win32
