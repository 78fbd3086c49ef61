/*
 * Finds the main window by its configured label through the application handle.
 */
#include "app/find_main_window.h"

#include "config/app_config.h"

namespace orvella::app {

shell::Window* findMainWindow(shell::AppHandle& app) {
  return app.window(config::kMainWindowLabel);
}

}  // namespace orvella::app
