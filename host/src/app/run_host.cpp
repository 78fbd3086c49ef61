/*
 * Assembles and starts the product host. productBuilder registers the product's commands, the
 * services, the tray setup, the allow-list gate, the page scripts and the navigation policy.
 * productContext pairs the built configuration with a page origin that serves the embedded assets.
 * startHost builds the context through the thread runner, then builds and runs the app, turning
 * each failure into one standard-error line and a failing exit status.
 */
#include "app/run_host.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands.h"
#include "app/services.h"
#include "app/tray.h"
#include "config/app_config.h"
#include "page/page_server.h"
#include "services/shell_open.h"
#include "shell/page_scripts.h"

namespace orvella::app {
namespace {

// Reports.
constexpr std::string_view kThreadFailure = "unable to create thread with 8MiB stack";
constexpr std::string_view kRunFailure = "error while running Orvella Drive";
constexpr std::string_view kSetupFailure = "Failed to setup app";

// Response headers of the page origin.
constexpr std::string_view kPolicyHeader = "Content-Security-Policy";
constexpr std::string_view kAllowOriginHeader = "Access-Control-Allow-Origin";

// "<situation>: <error>", the one line that a start-up failure reports.
std::string report(std::string_view situation, std::string_view error) {
  // For example, kRunFailure with error "x" gives "error while running Orvella Drive: x".
  return std::string(situation) + ": " + std::string(error);
}

// Prints the report as one line on standard error and returns the failing status that startHost
// passes on.
int fail(const std::string& report) {
  std::fprintf(stderr, "%s\n", report.c_str());
  return EXIT_FAILURE;
}

shell::OriginResponse toOriginResponse(page::PageResponse response) {
  shell::OriginResponse out{
      response.status, std::move(response.body), std::move(response.contentType), {}};
  // The policy header is added only when the page server set a policy; the allow-origin header is
  // always added after it.
  if (response.csp) out.headers.emplace_back(kPolicyHeader, std::move(*response.csp));
  out.headers.emplace_back(kAllowOriginHeader, std::move(response.accessControlAllowOrigin));
  return out;
}

std::string baseUrl([[maybe_unused]] const config::AppConfig& config) {
#ifdef ORVELLA_DEV_SERVER
  const config::Url& dev = config.build.devUrl;
  const std::string port = dev.port ? ":" + std::to_string(*dev.port) : std::string();
  return dev.scheme + "://" + dev.host + port + dev.rest;
#else
  return std::string(page::kStartUrl);
#endif
}

}  // namespace

// Navigation stays on the page origin; a new window opens elsewhere only when the new-window rule
// says so, and is refused otherwise.
shell::NavigationPolicy navigationPolicy() {
  return {.navigation =
              [](std::string_view address) {
                return config::isOnOrigin(address, page::pageOrigin())
                           ? shell::NavigationVerdict::allow
                           : shell::NavigationVerdict::refuse;
              },
          .newWindow =
              [](std::string_view address) {
                return services::decideNewWindow(address) ==
                               services::NewWindowVerdict::openElsewhere
                           ? shell::NavigationVerdict::openElsewhere
                           : shell::NavigationVerdict::refuse;
              }};
}

shell::Builder productBuilder() {
  const std::string endpoint = std::string(page::kPageOrigin) + std::string(shell::kCommandPath);
  shell::Builder builder;
  for (auto& command : productCommands()) builder.command(std::move(command));
  builder.service(std::make_unique<ShellOpenService>())
      .service(std::make_unique<UpdaterService>())
      .setup(&buildTray)
      .commandGate(&checkAllowList)
      .pageScript(shell::withCommandInvoker(endpoint, services::linkScript()))
      .pageScript(shell::withCommandInvoker(endpoint, shell::dragRegionScript()))
      .pageScript(shell::withCommandInvoker(endpoint, shell::eventBridgeScript()));
#ifndef ORVELLA_DEV_SERVER
  // A development build's page comes from the development server, which this policy would
  // keep out.
  builder.navigationPolicy(navigationPolicy());
#else
  // The navigation check is left empty so the development server's page can load, while the
  // new-window rule is kept.
  builder.navigationPolicy({.navigation = {}, .newWindow = navigationPolicy().newWindow});
#endif
  return builder;
}

shell::OriginHandler pageHandler(const page::AssetTable& assets, std::string policy) {
  // The asset table is captured by reference, so it must outlive the handler; a page-server error
  // passes through unchanged.
  return [&assets, policy = std::move(policy)](
             std::string_view uri) -> shell::Result<shell::OriginResponse> {
    auto response = page::servePageRequest(assets, uri, policy);
    if (!response) return std::unexpected(response.error());
    return toOriginResponse(std::move(*response));
  };
}

shell::Result<shell::Context> productContext() {
  auto config = config::buildAppConfig();
  if (!config) return std::unexpected(config.error());
  shell::PageOrigin page{
      .scheme = std::string(page::kPageScheme),
      .baseUrl = baseUrl(*config),
      .serve = pageHandler(page::embeddedAssets(), config->contentSecurityPolicy)};
  return shell::Context{std::move(*config), std::move(page)};
}

int startHost(shell::Builder builder, const ContextFactory& makeContext,
              platform::ThreadRunner startThread) {
  // Starts as an error, so a factory that never runs still leaves a message.
  shell::Result<shell::Context> context = std::unexpected("the context was not built");
  try {
    auto started = shell::runOnWorkerThread([&] { context = makeContext(); }, startThread);
    if (!started) return fail(report(kThreadFailure, started.error()));
    if (!context) return fail(report(kRunFailure, context.error()));

    auto app = std::move(builder).build(std::move(*context));
    if (!app) return fail(report(kRunFailure, app.error()));

    // The app's run status becomes the exit status; an error from run is reported as a setup
    // failure.
    auto status = (*app)->run();
    if (!status) return fail(report(kSetupFailure, status.error()));
    return *status;
  } catch (const std::exception& e) {
    return fail(report(kRunFailure, e.what()));
  }
}

// Never returns: the process exits with startHost's status.
void runHost() { std::exit(startHost(productBuilder(), &productContext)); }

}  // namespace orvella::app
