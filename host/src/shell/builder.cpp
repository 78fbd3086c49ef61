#include <string>
#include <utility>

#include "shell/app.h"
#include "shell/platform.h"

namespace orvella::shell {

Builder::Builder() : setup_([](AppHandle&) -> Result<> { return {}; }) {}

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

Result<std::unique_ptr<App>> Builder::build(Context context) && {
  for (const auto& service : services_) {
    if (auto ready = service->initialise(context.config); !ready) {
      return std::unexpected(std::string(service->name()) + ": " + ready.error());
    }
  }
  return createPlatformApp(AppParts{std::move(context), std::move(services_), std::move(setup_),
                                    std::move(pageScripts_)});
}

}  // namespace orvella::shell
