// The application shell: what the host needs of a platform's window system, web view and event
// loop. A backend (shell/gtk/) implements it; nothing here names a platform.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/command_channel.h"
#include "shell/context.h"
#include "shell/navigation.h"
#include "shell/result.h"
#include "shell/service.h"
#include "shell/tray.h"

namespace orvella::shell {

// A window of the configuration's window table, with the web view that shows the page.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // Makes a hidden window visible.
  virtual Result<> show() = 0;
  // Gives the window the keyboard focus when it is visible and not minimised.
  virtual Result<> focus() = 0;
};

// The application as its callbacks see it. Every call belongs on the main thread.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // The open window with exactly this label, or null.
  virtual Window* window(std::string_view label) = 0;

  // Sends an application event to the page of every open window that listens to it (the
  // event area's listen, which the event bridge makes of the page's
  // window.addEventListener(kEventPrefix + name, e => ...)); `jsonPayload` (JSON text, "null"
  // for none) arrives parsed, as the event's detail.
  virtual Result<> emit(std::string_view name, std::string_view jsonPayload) = 0;

  // Sends an application event to the page of the open window with this label only, when it
  // listens to it.
  virtual Result<> emitTo(std::string_view label, std::string_view name,
                          std::string_view jsonPayload) = 0;

  // Opens an address with the user's default handler for it (browser, mail program).
  virtual Result<> openWithDefaultHandler(std::string_view address) = 0;

  // Asks the event loop to end; the loop's run then yields `code`. False when the loop is not
  // running, so that the request could not be delivered.
  virtual bool requestExit(int code) = 0;

  // Closes the windows and releases their web views and the web context, as the end of run()
  // does: what an immediate exit needs first.
  virtual void cleanUpBeforeExit() = 0;

  // Ends the process at once.
  [[noreturn]] virtual void exitNow(int code) = 0;

  // The configuration the application was built from.
  virtual const config::AppConfig& config() const = 0;

  // Menus and the notification-area icon. An icon is shown from when it is made until the
  // process ends; the shell holds it, its menu and its handlers, and calls the handlers on the
  // main thread.
  virtual Result<std::shared_ptr<MenuEntry>> makeMenuItem(MenuEntry item) = 0;
  virtual Result<std::shared_ptr<const MenuNode>> makeMenu(
      std::vector<std::shared_ptr<MenuEntry>> items) = 0;
  virtual Result<TrayIcon*> makeTrayIcon(TrayIconAttributes attributes) = 0;
};

inline constexpr std::string_view kEventPrefix = "orvella:";

// Called once on the main thread when the loop is ready and the start windows exist.
using SetupCallback = std::function<Result<>(AppHandle&)>;

// An operation of the command channel that a service offers beside the shell's own.
struct ServiceCommand {
  std::string area;
  std::string operation;
  std::function<CommandResult(const Json& args, AppHandle& app)> run;
};

class App : public AppHandle {
 public:
  // Runs the event loop on the calling thread until it ends. At the loop's ready event the
  // windows marked to be created at start are created, then the setup callback is called;
  // if either fails the loop ends and that failure is returned (for the callback as
  // "error encountered during setup hook: <error>"). Otherwise yields the exit code. Before it
  // returns, the windows, their web views and the web context are destroyed.
  virtual Result<int> run() = 0;
};

class Builder {
 public:
  Builder();

  // Services are held, and initialised, in registration order.
  Builder& service(std::unique_ptr<Service> service);
  // Replaces the current setup callback (at first one that does nothing).
  Builder& setup(SetupCallback callback);
  // A script the web view runs at the start of every document it loads, before the page's own.
  Builder& pageScript(std::string source);
  // Decides every command request before it runs; without one every request is refused.
  Builder& commandGate(CommandGate gate);
  Builder& command(ServiceCommand command);
  // Where the windows may go; without one, nowhere but the start address's origin.
  Builder& navigationPolicy(NavigationPolicy policy);

  // Initialises the services with the configuration, then makes the application on this
  // platform. The first failing service ends the build with "<service name>: <error>".
  Result<std::unique_ptr<App>> build(Context context) &&;

 private:
  std::vector<std::unique_ptr<Service>> services_;
  SetupCallback setup_;
  std::vector<std::string> pageScripts_;
  CommandGate gate_;
  std::vector<ServiceCommand> commands_;
  NavigationPolicy navigation_;
};

}  // namespace orvella::shell
