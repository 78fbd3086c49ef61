// The one entry point that each platform backend provides.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"

namespace orvella::shell {

struct AppParts {
  Context context;
  std::vector<std::unique_ptr<Service>> services;  // initialised already
  SetupCallback setup;
  std::vector<std::string> pageScripts;
  CommandGate gate;
  std::vector<ServiceCommand> commands;
  NavigationPolicy navigation;
};

// Fails when the platform's window system cannot be reached (no display).
Result<std::unique_ptr<App>> createPlatformApp(AppParts parts);

}  // namespace orvella::shell
