#include "app/services.h"

#include "services/shell_open.h"
#include "services/updater.h"

namespace orvella::app {

std::string_view ShellOpenService::name() const { return services::kShellOpenServiceName; }

shell::Result<> ShellOpenService::initialise(const config::AppConfig&) { return {}; }

std::string_view UpdaterService::name() const { return services::kUpdaterServiceName; }

shell::Result<> UpdaterService::initialise(const config::AppConfig& config) {
  return services::checkUpdaterSettings(config.updater);
}

}  // namespace orvella::app
