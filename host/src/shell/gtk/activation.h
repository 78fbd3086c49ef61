// The user action that a window request answers. A desktop lets a window come to the front
// only for a recent action of the user: on X11 it compares the action's time with the user's
// latest, on Wayland it wants the activation token that the panel handed over.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

namespace orvella::shell::gtk {

struct UserActivation {
  std::string token;       // empty: none was given
  std::uint32_t time = 0;  // the action's X server time; 0: now
};

// Marks the handlers run during its life as answering `activation` (the main thread only).
class ActivationScope {
 public:
  explicit ActivationScope(UserActivation activation);
  ActivationScope(const ActivationScope&) = delete;
  ActivationScope& operator=(const ActivationScope&) = delete;
  ~ActivationScope();

 private:
  UserActivation activation_;
  const UserActivation* outer_;
};

// Raises the window and gives it the focus as the answer to the user action in progress: with
// its token, and with its time or, lacking one, the display's current time.
void presentForUser(GtkWindow* window);

}  // namespace orvella::shell::gtk
