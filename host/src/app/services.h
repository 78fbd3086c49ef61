// The shell services that the host registers, over the plain services of services/.
#pragma once

#include <string_view>

#include "shell/service.h"

namespace orvella::app {

// Opens addresses with the system's default handler. It has no configuration of its own.
class ShellOpenService final : public shell::Service {
 public:
  std::string_view name() const override;
  shell::Result<> initialise(const config::AppConfig& config) override;
};

// Holds the update settings, checked when the application is built; nothing asks it to run.
class UpdaterService final : public shell::Service {
 public:
  std::string_view name() const override;
  shell::Result<> initialise(const config::AppConfig& config) override;
};

}  // namespace orvella::app
