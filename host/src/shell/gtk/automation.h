// Control of the window by a WebDriver service, in builds made for testing the whole program
// (the ORVELLA_AUTOMATION build option). A release build never accepts it.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "config/app_config.h"

namespace orvella::shell::gtk {

// True when this build accepts automation and a driver started the process: the driver names
// the inspector server it talks to in WEBKIT_INSPECTOR_SERVER. Web views are then made
// controlled by automation, which the engine requires of the view a session drives.
bool automationRequested();

// When automation is requested, lets a driver's session control `web`: the session's request
// for a web view is answered with `mainView()`, the view of the window `main`, and with
// nothing for any further window or tab.
void allowAutomation(WebKitWebContext* web, const config::AppConfig& config,
                     std::function<WebKitWebView*()> mainView);

}  // namespace orvella::shell::gtk
