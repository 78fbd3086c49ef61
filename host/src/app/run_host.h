// The host's start-up: the product's services, setup callback and context, and the sequence
// that builds and runs the application.
#pragma once

#include <functional>
#include <string>

#include "page/asset_table.h"
#include "shell/app.h"
#include "shell/context.h"
#include "shell/worker_thread.h"

namespace orvella::app {

using ContextFactory = std::function<shell::Result<shell::Context>()>;

// The builder with the shell-open service, then the update service, and the setup callback.
shell::Builder productBuilder();

// Where the windows may go: navigations stay on the page's origin, and new-window requests for
// the addresses the shell-open service admits open in the user's default handler.
shell::NavigationPolicy navigationPolicy();

// Serves the page origin from `assets`, documents under `policy` completed for each load.
shell::OriginHandler pageHandler(const page::AssetTable& assets, std::string policy);

// The compiled-in configuration and the embedded page (or, in a development build, the
// development server's address).
shell::Result<shell::Context> productContext();

// Builds the context on the 8 MiB worker thread, builds the application and runs it. Returns
// the process's exit status; a start-up failure is written to stderr as its one-line report
// and gives status 1.
int startHost(shell::Builder builder, const ContextFactory& makeContext,
              platform::ThreadRunner startThread = &platform::runOnThread);

// The process's run function: starts the product and ends the process with its status.
[[noreturn]] void runHost();

}  // namespace orvella::app
