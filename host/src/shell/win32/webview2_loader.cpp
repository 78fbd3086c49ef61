#include "shell/win32/webview2_loader.h"

#include <cstdio>
#include <utility>

#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

using CreateWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created);

constexpr const wchar_t* kLoader = L"WebView2Loader.dll";
constexpr const char* kEntry = "CreateCoreWebView2EnvironmentWithOptions";
constexpr const wchar_t* kDownload = L"https://developer.microsoft.com/microsoft-edge/webview2/";

std::string hex(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(code));
  return text;
}

// The loader answers these when it finds no runtime installed.
bool meansNoRuntime(HRESULT code) {
  return code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         code == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

EnvironmentFailure failureOf(HRESULT code) {
  if (meansNoRuntime(code)) {
    return {true, "the Microsoft Edge WebView2 Runtime is not installed (" + hex(code) + ")"};
  }
  return {false, "unable to start the web view (" + hex(code) + ")"};
}

}  // namespace

std::optional<EnvironmentFailure> createEnvironment(const std::wstring& userDataFolder,
                                                    const std::wstring& scheme,
                                                    EnvironmentCreated done) {
  // The loader stays loaded while the process lives: the runtime it started calls back into it.
  static HMODULE loader = LoadLibraryW(kLoader);
  if (loader == nullptr) {
    return EnvironmentFailure{
        true, "unable to load WebView2Loader.dll (error " + std::to_string(GetLastError()) + ")"};
  }
  // Through a plain pointer: the address is of a function with this signature.
  auto create =
      reinterpret_cast<CreateWithOptions>(reinterpret_cast<void*>(GetProcAddress(loader, kEntry)));
  if (create == nullptr) {
    return EnvironmentFailure{false, "WebView2Loader.dll has no " + std::string(kEntry)};
  }
  auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(scheme));
  auto handler = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [done = std::move(done)](HRESULT result, ICoreWebView2Environment* environment) {
        if (FAILED(result) || environment == nullptr) {
          const EnvironmentFailure failure = failureOf(FAILED(result) ? result : E_POINTER);
          done(nullptr, &failure);
        } else {
          done(ComPtr<ICoreWebView2Environment>::retain(environment), nullptr);
        }
        return S_OK;
      });
  const HRESULT started = create(nullptr, userDataFolder.c_str(), options.get(), handler.get());
  if (FAILED(started)) return failureOf(started);
  return std::nullopt;
}

void showRuntimeMissing(HWND owner, const std::string& productName) {
  const std::wstring product = wide(productName);
  const std::wstring text =
      product +
      L" ha bisogno di Microsoft Edge WebView2 Runtime, che su questo computer non "
      L"\u00e8 installato.\n\nScarica e installa Microsoft Edge WebView2 Runtime da:\n" +
      kDownload + L"\n\npoi avvia di nuovo " + product + L".";
  MessageBoxW(owner, text.c_str(), product.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace orvella::shell::win32
