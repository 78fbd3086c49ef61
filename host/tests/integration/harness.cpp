/*
 * The harness starts and owns the processes an integration test runs against: an Xvfb display and
 * a session dbus-daemon, each of which writes its address on a pipe, and any program under test
 * with an environment of its own and its standard error in a file. Child kills and reaps its
 * process when destroyed, unless wait has already reaped it. Screen holds two X connections: one
 * for queries and synthetic input through XTest, and one that only listens to the root window, so
 * that client messages sent there (ping answers, requests to the window manager) are gathered
 * whenever readRootEvents drains it. The await methods poll through waitFor for up to kPatience
 * and give an empty result instead of failing.
 */
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace orvella::tests {
namespace {

// Builds a null-terminated array of pointers into the strings' own buffers, for argv or envp; the
// strings must outlive the array and must not be changed while it is in use.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Reads one line that a child writes to the pipe `fd`, as Xvfb -displayfd and
// dbus-daemon --print-address do.
std::string readLine(int fd) {
  // Reads a byte at a time so nothing past the newline is consumed; at end of file or on a read
  // error it returns what it has, which is empty when the writer closed without writing.
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Reads only _NET_WM_NAME of type UTF8_STRING, at most 1024 32-bit units; a window with no such
// property has the empty title.
std::string windowTitle(Display* display, ::Window window) {
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return title;
}

}  // namespace

// The environment given replaces the child's whole environment rather than adding to the test's
// own. Standard output is discarded and standard error is truncated into stderrFile with
// owner-only permissions.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
             const std::filesystem::path& stderrFile) {
  // Copied because pointers needs writable strings.
  std::vector<std::string> args = argv;
  std::vector<std::string> vars;
  for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  auto argp = pointers(args);
  auto envp = pointers(vars);
  // posix_spawnp returns an error number instead of setting errno; on failure no process exists
  // and the constructor throws, so no destructor runs.
  const int rc = posix_spawnp(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
}

// The moved-from Child keeps -1, so only one of the two ever kills the process.
Child::Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}

// Kills and then reaps, so no zombie is left; a pid of -1 after a move or a successful wait means
// there is nothing to do.
Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// A fixed pause of 50 ms between two checks of a polled condition.
void pollPause() { std::this_thread::sleep_for(50ms); }

// Polls waitpid without blocking until it reports something. The result follows the shell's
// convention: the exit code, or 128 plus the signal number, so a process killed by SIGKILL (9)
// gives 137.
std::optional<int> Child::wait(std::chrono::milliseconds patience) {
  int status = 0;
  if (!waitFor("the process's exit", patience,
               [&] { return ::waitpid(pid_, &status, WNOHANG) != 0; })) {
    return std::nullopt;  // killed by ~Child
  }
  // Cleared once reaped, so the destructor never signals a pid that the system may have given to
  // another process.
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

namespace {

// Starts a server that writes its address on the given descriptor once it takes clients, and
// reads that address.
std::string startServer(std::optional<Child>& server, std::vector<std::string> argv,
                        const std::string& fdPlaceholder,
                        std::map<std::string, std::string> env = {}) {
  // The pipe's write end is inherited by the server, and its number replaces the placeholder in
  // argv: with descriptor 7, "--print-address=FD" becomes "--print-address=7".
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  for (auto& arg : argv) {
    if (const auto at = arg.find(fdPlaceholder); at != std::string::npos) {
      arg.replace(at, fdPlaceholder.size(), std::to_string(fds[1]));
    }
  }
  // PATH is added because the given environment replaces the server's whole environment.
  env["PATH"] = std::getenv("PATH");
  server.emplace(argv, env);
  ::close(fds[1]);
  // The parent's copy of the write end is closed first; otherwise readLine would block for good on
  // a server that exits without writing, instead of seeing end of file.
  std::string address = readLine(fds[0]);
  ::close(fds[0]);
  // An empty line means the server closed the pipe or exited before it was ready.
  if (address.empty()) throw std::runtime_error(argv[0] + " did not start");
  return address;
}

}  // namespace

// Xvfb picks a free display number and prints it, hence the ":" prefix; the bus starts only once
// the display is up. If the bus fails, the constructor throws and the already-started Xvfb is
// killed along with its Child.
Session::Session(const std::map<std::string, std::string>& busEnvironment) {
  display_ = ":" + startServer(xserver_,
                               {"Xvfb", "-displayfd", "FD", "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp"},
                               "FD");
  busAddress_ = startServer(bus_, {"dbus-daemon", "--session", "--nofork", "--print-address=FD"},
                            "FD", busEnvironment);
}

Session::~Session() = default;

// Creates the runtime folder with owner-only permissions, as XDG_RUNTIME_DIR requires; the data,
// cache and config folders are left for the program to create. NO_AT_BRIDGE=1 keeps GTK from
// connecting to the accessibility bus.
std::map<std::string, std::string> Session::environment(const std::filesystem::path& home) const {
  std::filesystem::create_directories(home / "runtime");
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  return {{"PATH", std::getenv("PATH")},
          {"HOME", home.string()},
          {"DISPLAY", display_},
          {"DBUS_SESSION_BUS_ADDRESS", busAddress_},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_RUNTIME_DIR", (home / "runtime").string()},
          {"NO_AT_BRIDGE", "1"},
          // For a host built with the sanitizers (no effect on another): any finding fails the
          // host's run, except the leaks of the libraries' own one-time set-up.
          {"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:exitcode=86"},
          {"LSAN_OPTIONS", "suppressions=" ORVELLA_LSAN_SUPPRESSIONS ":print_suppressions=0"},
          {"UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"}};
}

// The error handler is process-wide: a failed request on either connection is ignored, and its
// out-values keep whatever they were set to beforehand.
Screen::Screen(const std::string& display)
    : display_(XOpenDisplay(display.c_str())), rootWatch_(XOpenDisplay(display.c_str())) {
  if (display_ == nullptr || rootWatch_ == nullptr) {
    throw std::runtime_error("cannot open display " + display);
  }
  // Windows come and go while the tests look at them; a request about one that has gone
  // fails, and its result is read as empty instead of ending the test program.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Requests to the window manager are client messages to the root window, which every client
  // that listens to the root window's substructure receives too.
  XSelectInput(rootWatch_, DefaultRootWindow(rootWatch_), SubstructureNotifyMask);
  // Synced so that the root selection is in effect before the test does anything, and no later
  // root message is missed.
  XSync(rootWatch_, False);
}

Screen::~Screen() {
  XCloseDisplay(rootWatch_);
  XCloseDisplay(display_);
}

int Screen::width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int Screen::height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// Searches three levels below the root (the root's children, theirs and theirs), takes the first
// match in XQueryTree's bottom-to-top stacking order, and skips any window that is not viewable
// together with its subtree.
std::optional<::Window> Screen::awaitWindow(const std::string& title) {
  // A window manager puts each top-level window into a frame of its own: look one level down.
  std::function<std::optional<::Window>(::Window, int)> search =
      [&](::Window under, int depth) -> std::optional<::Window> {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    // If the window has gone, the query fails and leaves count at 0 and children null, so the walk
    // finds nothing there.
    XQueryTree(display_, under, &root, &parent, &children, &count);
    std::optional<::Window> found;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display_, children[i], &attributes) ||
          attributes.map_state != IsViewable) {
        continue;
      }
      if (windowTitle(display_, children[i]) == title) {
        found = children[i];
      } else if (depth > 0) {
        found = search(children[i], depth - 1);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  };
  std::optional<::Window> window;
  (void)waitFor("a window titled " + title, kPatience, [&] {
    window = search(DefaultRootWindow(display_), 2);
    return window.has_value();
  });
  return window;
}

// The position is that of the window's own origin in root coordinates, so for a framed window it
// lies inside the frame; the size excludes the border.
Geometry Screen::geometry(::Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  int x = 0, y = 0;
  ::Window child;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

// Only a request: a window manager may change or refuse the size, and the flush does not wait for
// the server.
void Screen::resize(::Window window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display_);
}

// The same message a close button sends; whether the window closes is up to its program.
void Screen::requestClose(::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

// x and y are relative to the window's top-left corner. The sync waits for the server to take the
// events, not for the program to handle them.
void Screen::click(::Window window, int x, int y) {
  const Geometry at = geometry(window);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), at.x + x, at.y + y, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
  XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
  XSync(display_, False);
}

// Coordinates here are those of the root window.
void Screen::movePointer(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
}

void Screen::press(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void Screen::release(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

bool Screen::isMaximised(::Window window) {
  return hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ") &&
         hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT");
}

// Reads at most 64 atoms of _NET_WM_STATE and looks for the wanted one among them.
bool Screen::hasState(::Window window, const std::string& name) {
  const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
  const Atom wanted = XInternAtom(display_, name.c_str(), False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display_, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
  }
  if (data != nullptr) XFree(data);
  return found;
}

bool Screen::isViewable(::Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
}

// Reads one pixel of the window from the server and splits it as 24-bit colour with red in bits 16
// to 23, the depth Session gives Xvfb. A failed read, for example of a window that has gone, gives
// black.
Rgb Screen::pixel(::Window window, int x, int y) {
  XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {0, 0, 0};
  const unsigned long value = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

// Stops with false at a window whose parent is the root, since that is a top-level or a frame and
// not the one sought, and at None or PointerRoot.
bool Screen::hasFocus(::Window window) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // Walks up from the focused window: GTK may focus a window of its own inside the toplevel.
  while (focus != None && focus != PointerRoot) {
    if (focus == window) return true;
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
    if (children != nullptr) XFree(children);
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

// Hands focus to whatever window is under the pointer.
void Screen::dropFocus() {
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

namespace {

// Returns the raw bytes only when the actual type is the one asked for. Xlib hands 32-bit items
// over as longs, so four CARDINALs take 32 bytes on a system with 8-byte longs.
std::optional<std::vector<unsigned char>> property(Display* display, ::Window window,
                                                   const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<std::vector<unsigned char>> out;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actual, &format, &count, &after, &data) == Success &&
      data != nullptr && actual == type) {
    // 32-bit items come as longs.
    const std::size_t size = format == 32 ? count * sizeof(long) : count * (format / 8);
    out.emplace(data, data + size);
  }
  if (data != nullptr) XFree(data);
  return out;
}

}  // namespace

namespace {

// Depth-first with no depth limit, checking each window before its children; a match must be
// viewable and have exactly the given title.
std::optional<::Window> findByTitle(Display* display, ::Window window, const std::string& title) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
      windowTitle(display, window) == title) {
    return window;
  }
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::optional<::Window> found;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = findByTitle(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

std::optional<::Window> Screen::awaitClientWindow(const std::string& title) {
  std::optional<::Window> window;
  (void)waitFor("a client window titled " + title, kPatience, [&] {
    window = findByTitle(display_, DefaultRootWindow(display_), title);
    return window.has_value();
  });
  return window;
}

// Takes a viewable override-redirect child of the root of at least 40 by 40 pixels, the first in
// stacking order; smaller ones are passed over.
std::optional<Geometry> Screen::menu() {
  ::Window root, parent, *children = nullptr;
  unsigned count = 0;
  std::optional<Geometry> found;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable && attributes.override_redirect &&
          attributes.width >= 40 && attributes.height >= 40) {
        found = geometry(children[i]);
      }
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<Geometry> Screen::awaitMenu() {
  std::optional<Geometry> found;
  (void)waitFor("a popup menu", kPatience, [&] {
    found = menu();
    return found.has_value();
  });
  return found;
}

::Window Screen::openWindow(const std::string& title) {
  // Owned by the display_ connection, so it goes away when the Screen closes that connection.
  const ::Window window =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1280, 800, 0, 0, 0);
  XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                  XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XMapWindow(display_, window);
  XFlush(display_);
  return window;
}

// A request to the window manager; the outcome shows later in WM_STATE, which isIconic reads.
void Screen::iconify(::Window window) {
  XIconifyWindow(display_, window, DefaultScreen(display_));
  XFlush(display_);
}

// The window manager writes WM_STATE on the client window; its first field is the state.
bool Screen::isIconic(::Window window) {
  const Atom state = XInternAtom(display_, "WM_STATE", False);
  auto value = property(display_, window, "WM_STATE", state);
  return value && value->size() >= sizeof(long) &&
         *reinterpret_cast<const long*>(value->data()) == IconicState;
}

::Window Screen::activeWindow() {
  // None when no window manager sets the property.
  auto value = property(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return value && value->size() >= sizeof(long) ? *reinterpret_cast<const long*>(value->data())
                                                : None;
}

// Appending zero bytes still makes the server send PropertyNotify, and that event carries the
// server's current time; XWindowEvent blocks until it arrives.
unsigned long Screen::serverTime() {
  // A property change on a window of the test's own reports the server's time.
  const ::Window probe =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display_, probe, PropertyChangeMask);
  const Atom name = XInternAtom(display_, "ORVELLA_TEST_TIME", False);
  XChangeProperty(display_, probe, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event{};
  XWindowEvent(display_, probe, PropertyChangeMask, &event);
  XDestroyWindow(display_, probe);
  XFlush(display_);
  return event.xproperty.time;
}

std::string Screen::startupId(::Window window) {
  auto id =
      property(display_, window, "_NET_STARTUP_ID", XInternAtom(display_, "UTF8_STRING", False));
  return id ? std::string(id->begin(), id->end()) : std::string();
}

// Instance name first, then class name.
std::vector<std::string> Screen::windowClass(::Window window) {
  std::vector<std::string> names;
  if (auto value = property(display_, window, "WM_CLASS", XA_STRING)) {
    // Two strings, each ending with a NUL.
    for (auto at = value->begin(); at != value->end();) {
      const auto end = std::find(at, value->end(), '\0');
      names.emplace_back(at, end);
      // A last string without a NUL also ends the loop.
      at = end == value->end() ? end : end + 1;
    }
  }
  return names;
}

std::string Screen::applicationId(::Window window) {
  auto id = property(display_, window, "_GTK_APPLICATION_ID",
                     XInternAtom(display_, "UTF8_STRING", False));
  return id ? std::string(id->begin(), id->end()) : std::string();
}

// Empty when the hints are missing, too short, or do not set the functions flag.
std::optional<unsigned long> Screen::frameFunctions(::Window window) {
  const Atom hints = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::optional<unsigned long> functions;
  // flags, functions, decorations, input mode, status; bit 0 of flags: functions are set.
  if (XGetWindowProperty(display_, window, hints, 0, 5, False, hints, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && format == 32 && count >= 2) {
    const auto* fields = reinterpret_cast<const unsigned long*>(data);
    if ((fields[0] & 1) != 0) functions = fields[1];
  }
  if (data != nullptr) XFree(data);
  return functions;
}

// Takes a keysym name such as "Escape"; an unknown name or a keysym with no key in the current map
// throws.
void Screen::key(const std::string& name) {
  const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
  if (code == 0) throw std::runtime_error("no key " + name);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

// Drains only what is pending, never blocking. WM_PROTOCOLS messages are kept as ping answers by
// window and time; the others are counted by window and type.
void Screen::readRootEvents() {
  while (XPending(rootWatch_) > 0) {
    XEvent event{};
    XNextEvent(rootWatch_, &event);
    if (event.type != ClientMessage) continue;
    if (event.xclient.message_type == XInternAtom(rootWatch_, "WM_PROTOCOLS", False)) {
      // An answer to a ping: the window it is for, and the time of the ping.
      pongs_.emplace(event.xclient.data.l[2], event.xclient.data.l[1]);
    } else {
      ++rootMessages_[{event.xclient.window, event.xclient.message_type}];
    }
  }
}

// The count is cumulative from the Screen's creation, so a caller compares values taken before and
// after an action.
int Screen::rootMessages(::Window window, const std::string& type) {
  readRootEvents();
  const auto found = rootMessages_.find({window, XInternAtom(rootWatch_, type.c_str(), False)});
  return found == rootMessages_.end() ? 0 : found->second;
}

::testing::AssertionResult Screen::ping(::Window window) {
  // Keyed by a server time taken just before sending, so that an answer to a window manager's ping
  // to the same window does not count.
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  // The time tells this ping's answer from those to a window manager's pings.
  const long time = static_cast<long>(serverTime());
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  // The ping's layout: l[0] names the protocol, l[1] carries the time and l[2] the window, which
  // the answer echoes.
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = time;
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
  // The answer is the same message, sent to the root window.
  return waitFor("the program's answer to a ping", kPatience, [&] {
    readRootEvents();
    return pongs_.contains({static_cast<long>(window), time});
  });
}

::testing::AssertionResult Screen::awaitWindowManager() {
  // A window of the test's own, never shown: the window manager answers with a property.
  const ::Window probe =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
  // Sent to the root with the substructure masks, the way window manager requests travel; the
  // manager answers by setting _NET_FRAME_EXTENTS on the probe, which is destroyed whether or not
  // an answer came.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = probe;
  event.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
  event.xclient.format = 32;
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display_);
  auto answered = waitFor("the window manager's answer to a request", kPatience, [&] {
    return property(display_, probe, "_NET_FRAME_EXTENTS", XA_CARDINAL).has_value();
  });
  XDestroyWindow(display_, probe);
  XFlush(display_);
  return answered;
}

// A missing or unreadable file reads as empty.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Retried because processes may still be writing into the folder; errors are swallowed until the
// folder is gone or kPatience runs out, which fails the test.
void removeFolder(const std::filesystem::path& folder) {
  EXPECT_TRUE(waitFor("the removal of " + folder.string(), kPatience, [&] {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !std::filesystem::exists(folder, error);
  }));
}

// Reads lines such as "page: at 120 48 blank" and gives {120, 48} for "blank"; the last matching
// line wins, and a line that has no newline yet is ignored.
std::optional<Point> reportedAt(const std::string& log, const std::string& name) {
  std::optional<Point> found;
  const std::string prefix = "page: at ";
  for (std::size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    const auto end = log.find('\n', at);
    if (end == std::string::npos) break;
    std::istringstream line(log.substr(at + prefix.size(), end - at - prefix.size()));
    Point point{};
    std::string rest;
    // The name must equal the whole rest of the line after the whitespace, so "blank" does not
    // match "blank-2".
    if (line >> point.x >> point.y && std::getline(line >> std::ws, rest) && rest == name) {
      found = point;
    }
  }
  return found;
}

}  // namespace orvella::tests
