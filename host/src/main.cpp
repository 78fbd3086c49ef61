// Process entry of Orvella Drive.
#include <cstdlib>

#include "app/run_host.h"

int main() {
#if !defined(ORVELLA_DEVELOPMENT_BUILD) && defined(_WIN32)
  // The WebView2 loader hands these arguments to the engine it starts: a remote debugging port
  // among them opens the page and its token to whoever connects. Only a development build keeps
  // them.
  (void)_putenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=");
#elif !defined(ORVELLA_DEVELOPMENT_BUILD)
  // WebKit opens its remote inspector, which reads and drives the page and its token, to
  // whoever names an address in these variables. Only a development build keeps them (the
  // WebDriver service of the automation build talks to the inspector); they go before WebKit
  // starts, and before any thread does, as unsetenv asks.
  (void)unsetenv("WEBKIT_INSPECTOR_SERVER");
  (void)unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
#endif
  orvella::app::runHost();
}
