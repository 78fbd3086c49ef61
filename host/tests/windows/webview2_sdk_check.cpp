// Whether the SDK compiles and links with this toolchain: the interfaces' uuids that __uuidof
// gives must be the IIDs the header defines. Exits 0 when they are.
#include <webview2_sdk.h>

int main() {
  const bool same = __uuidof(ICoreWebView2Environment) == IID_ICoreWebView2Environment &&
                    __uuidof(ICoreWebView2) == IID_ICoreWebView2 &&
                    __uuidof(ICoreWebView2Controller) == IID_ICoreWebView2Controller;
  return same ? 0 : 1;
}
