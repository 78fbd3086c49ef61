// A service that the application holds for its whole life, set up from the configuration.
#pragma once

#include <string_view>

#include "config/app_config.h"
#include "shell/result.h"

namespace orvella::shell {

class Service {
 public:
  virtual ~Service() = default;

  virtual std::string_view name() const = 0;

  // Called once while the application is built, in registration order.
  virtual Result<> initialise(const config::AppConfig& config) = 0;
};

}  // namespace orvella::shell
