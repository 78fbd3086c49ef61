// The host as built for the product, plus the benchmark's probe: the script in
// ORVELLA_BENCH_SCRIPT runs at the start of every document, like the page's own
// scripts. It reports by loading two addresses on the page's origin:
// /__first-paint is printed on standard output and ends the process there;
// /__ready prints "ready" and the host runs on.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "app/run_host.h"

namespace {

using namespace orvella;

shell::Result<shell::Context> probedContext() {
  auto context = app::productContext();
  if (!context) return context;
  context->page.serve = [serve = std::move(context->page.serve)](std::string_view uri) {
    if (uri.ends_with("/__first-paint")) {
      std::printf("%.*s\n", static_cast<int>(uri.size()), uri.data());
      std::fflush(stdout);
      _exit(0);
    }
    if (uri.ends_with("/__ready")) {
      std::puts("ready");
      std::fflush(stdout);
    }
    return serve(uri);
  };
  return context;
}

}  // namespace

int main() {
  auto builder = app::productBuilder();
  if (const char* script = std::getenv("ORVELLA_BENCH_SCRIPT")) builder.pageScript(script);
  return app::startHost(std::move(builder), &probedContext);
}
