#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/platform.h"

namespace orvella::shell {

Builder::Builder()
    : setup_([](AppHandle&) -> Result<> { return {}; }),
      gate_([](std::string_view area, std::string_view operation,
               const CommandCaller&) -> std::expected<void, std::string> {
        return std::unexpected(std::string(area) + "." + std::string(operation) + " not allowed");
      }) {}

Builder& Builder::service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::setup(SetupCallback callback) {
  setup_ = std::move(callback);
  return *this;
}

Builder& Builder::pageScript(std::string source) {
  pageScripts_.push_back(std::move(source));
  return *this;
}

Builder& Builder::commandGate(CommandGate gate) {
  gate_ = std::move(gate);
  return *this;
}

Builder& Builder::command(ServiceCommand command) {
  commands_.push_back(std::move(command));
  return *this;
}

Builder& Builder::navigationPolicy(NavigationPolicy policy) {
  navigation_ = std::move(policy);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(Context context) && {
  for (const auto& service : services_) {
    if (auto ready = service->initialise(context.config); !ready) {
      return std::unexpected(std::string(service->name()) + ": " + ready.error());
    }
  }
  return createPlatformApp(AppParts{std::move(context), std::move(services_), std::move(setup_),
                                    std::move(pageScripts_), std::move(gate_), std::move(commands_),
                                    std::move(navigation_)});
}

}  // namespace orvella::shell
