// Reaching the window `main` from the application's handle.
#pragma once

#include "shell/app.h"

namespace orvella::app {

// The window labelled exactly `main`, or null when it was closed or never created.
shell::Window* findMainWindow(shell::AppHandle& app);

}  // namespace orvella::app
