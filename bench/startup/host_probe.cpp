// The host as built for the product, plus a probe: when the page has painted for the first
// time it requests /__first-paint, and the process ends there.
#include <unistd.h>

#include <string_view>
#include <utility>

#include "app/run_host.h"

namespace {

using namespace orvella;

constexpr std::string_view kProbe =
    "addEventListener('DOMContentLoaded', () => requestAnimationFrame(() =>"
    " requestAnimationFrame(() => { new Image().src = '/__first-paint'; })));";

shell::Result<shell::Context> probedContext() {
  auto context = app::productContext();
  if (!context) return context;
  context->page.serve = [serve = std::move(context->page.serve)](std::string_view uri) {
    if (uri.ends_with("/__first-paint")) _exit(0);
    return serve(uri);
  };
  return context;
}

}  // namespace

int main() {
  auto builder = app::productBuilder();
  builder.pageScript(std::string(kProbe));
  return app::startHost(std::move(builder), &probedContext);
}
