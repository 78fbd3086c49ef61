// The real host's notification-area icon, with the test as the desktop's panel on the host's
// private session bus: registration with the watcher (present, late, restarted), the item's
// properties and image, its menu over DBusMenu, and what the clicks and menu choices do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "icon_edges.h"
#include "panel.h"

namespace orvella::tests {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Orvella Drive";
constexpr const char* kItemPrefix = "org.kde.StatusNotifierItem-";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Colours of the fixture page's "sync-now" probe (fixture_page/).
constexpr Rgb kFirstStart{0x20, 0xa0, 0x40};
constexpr Rgb kOneSync{0x10, 0xc0, 0xc0};
constexpr Rgb kTwoSyncs{0xc0, 0xc0, 0x10};
constexpr int kSyncProbeX = 350;

class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() /
            ("orvella-tray-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { removeFolder(home_); }

  Child start(const std::string& program, const std::vector<std::string>& args = {},
              const std::map<std::string, std::string>& overrides = {},
              const std::string& instance = "") {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto env = session_.environment(home_ / ("home" + instance));
    for (const auto& [name, value] : overrides) env[name] = value;
    return Child(argv, env, home_ / ("stderr" + instance + ".txt"));
  }

  std::string stderrText(const std::string& instance = "") const {
    return readFile(home_ / ("stderr" + instance + ".txt"));
  }

  // The menu's entries as the panel reads them, by label; a step the panel cannot take fails.
  Variant layout(const std::string& item) {
    auto menuPath = bus_.property(item, kItemPath, kItemInterface, "Menu");
    EXPECT_TRUE(menuPath);
    if (!menuPath) return nullptr;
    menuPath_ = g_variant_get_string(menuPath.get(), nullptr);
    auto reply = bus_.call(item, menuPath_.c_str(), kMenuInterface, "GetLayout",
                           g_variant_new("(iias)", 0, -1, nullptr));
    EXPECT_EQ(reply.error, "");
    return std::move(reply.value);
  }

  // Chooses the entry with this label, as a click in the panel's menu at the X time `time`.
  void choose(const std::string& item, const std::string& label, guint32 time = 0) {
    auto tree = layout(item);
    ASSERT_TRUE(tree);
    g_autoptr(GVariant) root = g_variant_get_child_value(tree.get(), 1);
    g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
      g_autoptr(GVariant) child = g_variant_get_variant(boxed);
      gint32 id = 0;
      g_autoptr(GVariant) props = nullptr;
      g_variant_get_child(child, 0, "i", &id);
      props = g_variant_get_child_value(child, 1);
      const gchar* text = nullptr;
      if (g_variant_lookup(props, "label", "&s", &text) && label == text) {
        auto reply =
            bus_.call(item, menuPath_.c_str(), kMenuInterface, "Event",
                      g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), time));
        EXPECT_EQ(reply.error, "");
        return;
      }
    }
    ADD_FAILURE() << "no entry " << label;
  }

  void activate(const std::string& item) {
    EXPECT_EQ(
        bus_.call(item, kItemPath, kItemInterface, "Activate", g_variant_new("(ii)", 5, 5)).error,
        "");
  }

  // Waits for the name to leave the bus.
  ::testing::AssertionResult awaitGone(const std::string& name) {
    return waitFor(name + " gone from the bus", kPatience, [&] { return !bus_.hasOwner(name); });
  }

  Session session_;
  Screen screen_{session_.display()};
  BusClient bus_{session_.busAddress()};
  fs::path home_;
  std::string menuPath_;
};

std::string text(const Variant& value) {
  return value ? g_variant_get_string(value.get(), nullptr) : "<none>";
}

TEST_F(Tray, RegistersItsItemWithTheWatcherAndShowsItsProperties) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  const std::string& item = registered[0];
  EXPECT_TRUE(item.starts_with(kItemPrefix)) << item;
  EXPECT_TRUE(bus_.hasOwner(item));

  auto read = [&](const char* name) {
    return bus_.property(item, kItemPath, kItemInterface, name);
  };
  EXPECT_EQ(text(read("Category")), "ApplicationStatus");
  EXPECT_EQ(text(read("Id")), "it.orvella.drive");
  EXPECT_EQ(text(read("Status")), "Active");
  EXPECT_EQ(text(read("Title")), "Orvella Drive");
  // Panels that take icons by name find the installed one; run from the build folder, the
  // item points them at the source tree's icons.
  EXPECT_EQ(text(read("IconName")), "it.orvella.drive");
  const std::string themePath = text(read("IconThemePath"));
  std::error_code error;
  EXPECT_TRUE(fs::equivalent(themePath, fs::path(ORVELLA_SOURCE_ROOT) / "host" / "icons", error))
      << themePath;
  EXPECT_TRUE(fs::is_regular_file(fs::path(themePath) / "hicolor" / "48x48" / "apps" /
                                  "it.orvella.drive.png"));
  auto menuOnLeft = read("ItemIsMenu");
  ASSERT_TRUE(menuOnLeft);
  EXPECT_TRUE(g_variant_get_boolean(menuOnLeft.get()));

  auto tooltip = read("ToolTip");
  ASSERT_TRUE(tooltip);
  const gchar* tooltipTitle = nullptr;
  g_variant_get_child(tooltip.get(), 2, "&s", &tooltipTitle);
  EXPECT_STREQ(tooltipTitle, "Orvella Drive");
}

// A page's own icon beside the program's: its tooltip and menu as the page made them, a choice
// in that menu reaching the page (which changes the tooltip, live), and a reload taking the
// icon away while the program's stays.
TEST_F(Tray, APagesIconShowsItsMenuReachesThePageAndGoesWithTheDocument) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST_VARIANT, {"page-tray"});
  const auto registered = watcher.awaitRegistrations(2);
  ASSERT_EQ(registered.size(), 2u) << stderrText();
  const auto tooltipOf = [&](const std::string& item) -> std::string {
    auto tooltip = bus_.property(item, kItemPath, kItemInterface, "ToolTip");
    if (!tooltip) return "<none>";
    const gchar* title = nullptr;
    g_variant_get_child(tooltip.get(), 2, "&s", &title);
    return title;
  };
  const bool pageFirst = tooltipOf(registered[0]) == "Icona della pagina";
  const std::string& page = registered[pageFirst ? 0 : 1];
  const std::string& own = registered[pageFirst ? 1 : 0];
  ASSERT_EQ(tooltipOf(page), "Icona della pagina");
  EXPECT_EQ(tooltipOf(own), "Orvella Drive");

  choose(page, "Saluta");
  EXPECT_TRUE(awaitValue("the page's new tooltip", std::string("Scelto: saluta"), [&] {
    return tooltipOf(page);
  })) << stderrText();
  choose(page, "Ricarica");
  EXPECT_TRUE(awaitGone(page)) << stderrText();
  EXPECT_TRUE(bus_.hasOwner(own));
}

// The image on a square in its sizes, each pixel as A, R, G, B: checked against the embedded
// tray image, and every size with clean edges.
TEST_F(Tray, OffersTheTrayImageOnASquareInItsSizesAsArgbInNetworkOrder) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  auto pixmaps = bus_.property(registered[0], kItemPath, kItemInterface, "IconPixmap");
  ASSERT_TRUE(pixmaps);

  std::vector<std::array<int, 2>> sizes;
  Variant full;
  for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
    Variant entry(g_variant_get_child_value(pixmaps.get(), i));
    gint32 width = 0, height = 0;
    g_variant_get_child(entry.get(), 0, "i", &width);
    g_variant_get_child(entry.get(), 1, "i", &height);
    Variant bytes(g_variant_get_child_value(entry.get(), 2));
    gsize length = 0;
    const auto* argb =
        static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &length, 1));
    ASSERT_EQ(length, static_cast<gsize>(width) * height * 4);
    std::vector<std::uint8_t> rgba(length);
    for (gsize i = 0; i < length; i += 4) {
      rgba[i] = argb[i + 1], rgba[i + 1] = argb[i + 2], rgba[i + 2] = argb[i + 3];
      rgba[i + 3] = argb[i];
    }
    EXPECT_EQ(edgeFault({width, height, rgba}), "") << width << " x " << height;
    sizes.push_back({width, height});
    if (width == 256) full = std::move(bytes);
  }
  // Squares only: a panel may discard any other shape.
  EXPECT_EQ(sizes, (std::vector<std::array<int, 2>>{
                       {256, 256}, {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
  ASSERT_TRUE(full);

  const std::string rgba = readFile(ORVELLA_TRAY_RGBA);
  ASSERT_EQ(rgba.size(), 256u * 239 * 4);
  gsize size = 0;
  const auto* square =
      static_cast<const std::uint8_t*>(g_variant_get_fixed_array(full.get(), &size, 1));
  ASSERT_EQ(size, 256u * 256 * 4);
  // The image's 239 rows lie 9 rows down the square, as in the hicolor images.
  const std::uint8_t* argb = square + 9 * 256 * 4;
  // A pixel whose four channels all differ tells every order apart.
  std::size_t at = 0;
  auto channel = [&](std::size_t i) { return static_cast<std::uint8_t>(rgba[i]); };
  while (at < rgba.size()) {
    const std::array<std::uint8_t, 4> c{channel(at), channel(at + 1), channel(at + 2),
                                        channel(at + 3)};
    if (std::ranges::all_of(c, [&](auto v) { return std::ranges::count(c, v) == 1; })) break;
    at += 4;
  }
  ASSERT_LT(at, rgba.size()) << "the image has no pixel with four different channels";
  EXPECT_EQ(argb[at], channel(at + 3));      // alpha
  EXPECT_EQ(argb[at + 1], channel(at));      // red
  EXPECT_EQ(argb[at + 2], channel(at + 1));  // green
  EXPECT_EQ(argb[at + 3], channel(at + 2));  // blue
}

TEST_F(Tray, ExportsItsMenuWithTheThreeEntries) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  auto tree = layout(registered[0]);
  ASSERT_TRUE(tree);

  g_autoptr(GVariant) root = g_variant_get_child_value(tree.get(), 1);
  g_autoptr(GVariant) rootProps = g_variant_get_child_value(root, 1);
  const gchar* display = nullptr;
  ASSERT_TRUE(g_variant_lookup(rootProps, "children-display", "&s", &display));
  EXPECT_STREQ(display, "submenu");

  g_autoptr(GVariant) children = g_variant_get_child_value(root, 2);
  std::vector<std::string> labels;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    g_autoptr(GVariant) boxed = g_variant_get_child_value(children, i);
    g_autoptr(GVariant) child = g_variant_get_variant(boxed);
    g_autoptr(GVariant) props = g_variant_get_child_value(child, 1);
    g_autoptr(GVariant) grandchildren = g_variant_get_child_value(child, 2);
    const gchar* label = nullptr;
    EXPECT_TRUE(g_variant_lookup(props, "label", "&s", &label));
    labels.emplace_back(label != nullptr ? label : "");
    gboolean enabled = TRUE, visible = TRUE;  // the protocol's defaults when absent
    g_variant_lookup(props, "enabled", "b", &enabled);
    g_variant_lookup(props, "visible", "b", &visible);
    EXPECT_TRUE(enabled) << labels.back();
    EXPECT_TRUE(visible) << labels.back();
    const gchar* type = "standard";
    g_variant_lookup(props, "type", "&s", &type);
    EXPECT_STREQ(type, "standard") << labels.back();
    EXPECT_FALSE(g_variant_lookup_value(props, "shortcut", nullptr)) << labels.back();
    EXPECT_FALSE(g_variant_lookup_value(props, "toggle-type", nullptr)) << labels.back();
    EXPECT_FALSE(g_variant_lookup_value(props, "children-display", nullptr)) << labels.back();
    EXPECT_EQ(g_variant_n_children(grandchildren), 0u);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Apri Orvella Drive", "Sincronizza ora", "Esci"}));
}

// Without a panel the program runs as ever and says so once; the icon shows when one starts.
TEST_F(Tray, RegistersWithAWatcherThatAppearsAfterStartUp) {
  Child host = start(ORVELLA_HOST);
  ASSERT_TRUE(screen_.awaitWindow(kTitle)) << stderrText();
  // The item is on the bus, waiting.
  ASSERT_TRUE(awaitValue("the item on the bus", std::size_t{1},
                         [&] { return bus_.namesStartingWith(kItemPrefix).size(); }));
  constexpr std::string_view kNoPanel = "no panel shows the notification-area icon";
  auto reports = [&] {
    const std::string log = stderrText();
    std::size_t count = 0;
    for (auto at = log.find(kNoPanel); at != std::string::npos; at = log.find(kNoPanel, at + 1)) {
      ++count;
    }
    return count;
  };
  EXPECT_TRUE(awaitValue("the report that no panel shows the icon", std::size_t{1}, reports))
      << stderrText();

  std::optional<Watcher> watcher(std::in_place, session_.busAddress());
  const auto registered = watcher->awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  EXPECT_EQ(registered[0], bus_.namesStartingWith(kItemPrefix)[0]);
  // The panel goes and comes back: nothing more is said.
  watcher.reset();
  watcher.emplace(session_.busAddress());
  ASSERT_EQ(watcher->awaitRegistrations(1).size(), 1u) << stderrText();
  EXPECT_EQ(reports(), 1u) << stderrText();
}

TEST_F(Tray, RegistersAgainWhenTheWatcherRestarts) {
  std::optional<Watcher> watcher(std::in_place, session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto registered = watcher->awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  // The panel restarts: its name leaves the bus and a new owner takes it.
  watcher.reset();
  watcher.emplace(session_.busAddress());
  const auto again = watcher->awaitRegistrations(1);
  ASSERT_EQ(again.size(), 1u) << stderrText();
  EXPECT_EQ(again[0], registered[0]);
}

TEST_F(Tray, TwoProcessesGiveTwoItems) {
  Watcher watcher(session_.busAddress());
  Child one = start(ORVELLA_HOST, {}, {}, "1");
  Child two = start(ORVELLA_HOST, {}, {}, "2");
  auto registered = watcher.awaitRegistrations(2);
  ASSERT_EQ(registered.size(), 2u) << stderrText("1") << stderrText("2");
  EXPECT_NE(registered[0], registered[1]);
  for (const auto& item : registered) EXPECT_TRUE(bus_.hasOwner(item)) << item;
}

// Without a window manager the X server itself refuses a focus request whose time is older than
// the latest focus change, as focus-stealing prevention does: a request with a stale time
// leaves the focus where it is.
TEST_F(Tray, ActivateGivesTheWindowTheFocusEvenAfterALaterFocusChange) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  // The user's latest action in the window, which the program has seen, comes before the focus
  // went elsewhere: the server's clock has moved on from it when the focus goes.
  screen_.click(*window, 850, 600);
  ASSERT_TRUE(screen_.ping(*window)) << stderrText();
  const auto clicked = screen_.serverTime();
  ASSERT_TRUE(waitFor("the X server's clock past the click", kPatience,
                      [&] { return screen_.serverTime() > clicked; }));
  screen_.dropFocus();
  ASSERT_FALSE(screen_.hasFocus(*window));

  activate(registered[0]);
  EXPECT_TRUE(
      waitFor("the focus in the window", kPatience, [&] { return screen_.hasFocus(*window); }));
}

TEST_F(Tray, OpenAsksForTheFocusWithThePanelsClickTime) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  // A click in the panel from before the latest focus change does not take the focus...
  const auto stale = static_cast<guint32>(screen_.serverTime());
  ASSERT_TRUE(waitFor("the X server's clock past the panel's click", kPatience,
                      [&] { return screen_.serverTime() > stale; }));
  screen_.dropFocus();
  choose(registered[0], "Apri Orvella Drive", stale);
  // The program handles the choice before it answers a later ping, and the server has carried
  // out its focus request by then.
  ASSERT_TRUE(screen_.ping(*window)) << stderrText();
  EXPECT_FALSE(screen_.hasFocus(*window));

  // ...and one from after it does.
  choose(registered[0], "Apri Orvella Drive", static_cast<guint32>(screen_.serverTime()));
  EXPECT_TRUE(
      waitFor("the focus in the window", kPatience, [&] { return screen_.hasFocus(*window); }));
}

TEST_F(Tray, ActivateHandsThePanelsTokenToTheWindow) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  ASSERT_EQ(bus_.call(registered[0], kItemPath, kItemInterface, "ProvideXdgActivationToken",
                      g_variant_new("(s)", "panel-token-17"))
                .error,
            "");
  activate(registered[0]);
  // On X11 the token is the window's startup notification id.
  EXPECT_TRUE(awaitValue("the panel's token as the window's startup id",
                         std::string("panel-token-17"),
                         [&] { return screen_.startupId(*window); }));
}

// The same under a window manager that stacks, minimises and keeps the focus from windows
// that ask for it too late (openbox).
class TrayWithWindowManager : public Tray {
 protected:
  void SetUp() override {
    Tray::SetUp();
    windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"},
                           session_.environment(home_ / "wm"), home_ / "wm.txt");
  }

  // Waits for the window manager to name the window as the active one.
  ::testing::AssertionResult awaitActive(::Window window) {
    return awaitValue("the window active", window, [&] { return screen_.activeWindow(); });
  }

  std::optional<Child> windowManager_;
};

TEST_F(TrayWithWindowManager, OpenBringsTheWindowFromBehindAnotherToTheFront) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitClientWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  ASSERT_TRUE(awaitActive(*window));

  // Another program's window comes over it and takes the focus.
  const ::Window other = screen_.openWindow("Altro");
  ASSERT_TRUE(awaitActive(other));

  choose(registered[0], "Apri Orvella Drive", static_cast<guint32>(screen_.serverTime()));
  EXPECT_TRUE(awaitActive(*window));
  EXPECT_TRUE(
      waitFor("the focus in the window", kPatience, [&] { return screen_.hasFocus(*window); }));
}

TEST_F(TrayWithWindowManager, ALeftClickOnTheIconBringsTheWindowToTheFront) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitClientWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();
  ASSERT_TRUE(awaitActive(*window));

  const ::Window other = screen_.openWindow("Altro");
  ASSERT_TRUE(awaitActive(other));

  activate(registered[0]);
  EXPECT_TRUE(awaitActive(*window));
}

TEST_F(TrayWithWindowManager, OpenLeavesAMinimisedWindowMinimised) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitClientWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  screen_.iconify(*window);
  ASSERT_TRUE(waitFor("the window minimised by the window manager", kPatience, [&] {
    return screen_.isIconic(*window) && screen_.hasState(*window, "_NET_WM_STATE_HIDDEN") &&
           !screen_.isViewable(*window);
  }));
  // The program learns of the change from the X server's events, which a busy machine may
  // hand it after a D-Bus call sent at once; a person's click on the icon comes after the
  // program has seen it, and so do these calls once it has answered a ping.
  ASSERT_TRUE(screen_.ping(*window)) << stderrText();
  const int activations = screen_.rootMessages(*window, "_NET_ACTIVE_WINDOW");
  choose(registered[0], "Apri Orvella Drive", static_cast<guint32>(screen_.serverTime()));
  activate(registered[0]);
  // Whatever the program asked of the window manager for them it asked before it answers the
  // next ping, and the window manager has done it by the time it answers a later request.
  ASSERT_TRUE(screen_.ping(*window)) << stderrText();
  ASSERT_TRUE(screen_.awaitWindowManager());
  EXPECT_EQ(screen_.rootMessages(*window, "_NET_ACTIVE_WINDOW"), activations);
  EXPECT_TRUE(screen_.isIconic(*window));
}

// A panel without DBusMenu asks the item for its own menu: it opens at the pointer with the
// three entries, and a click on one runs its command.
TEST_F(Tray, ContextMenuOpensTheProgramsOwnMenuAtThePointer) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  ASSERT_TRUE(screen_.awaitWindow(kTitle)) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  screen_.movePointer(40, 30);
  ASSERT_EQ(bus_.call(registered[0], kItemPath, kItemInterface, "ContextMenu",
                      g_variant_new("(ii)", 40, 30))
                .error,
            "");
  const auto menu = screen_.awaitMenu();
  ASSERT_TRUE(menu) << stderrText();
  EXPECT_LE(std::abs(menu->x - 40), 2);
  EXPECT_LE(std::abs(menu->y - 30), 2);
  // The menu holds the keyboard from before it shows: "Esci", the last entry, is chosen there.
  screen_.key("End");
  screen_.key("Return");
  EXPECT_EQ(host.wait(), 0) << stderrText();
}

TEST_F(Tray, SyncNowReachesThePageOncePerChoice) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST_VARIANT, {"fixture-page"});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  ASSERT_TRUE(awaitValue("the page's first-start probe", kFirstStart,
                         [&] { return screen_.pixel(*window, 50, 50); }));
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  choose(registered[0], "Sincronizza ora");
  EXPECT_TRUE(awaitValue("the page's probe of one sync-now", kOneSync,
                         [&] { return screen_.pixel(*window, kSyncProbeX, 50); }));
  // A second choice is the second event: the first came once.
  choose(registered[0], "Sincronizza ora");
  EXPECT_TRUE(awaitValue("the page's probe of two sync-now", kTwoSyncs,
                         [&] { return screen_.pixel(*window, kSyncProbeX, 50); }));
}

TEST_F(Tray, EsciEndsTheProcessWithZeroAndTheItemLeavesTheBus) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  ASSERT_TRUE(screen_.awaitWindow(kTitle)) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  choose(registered[0], "Esci");
  EXPECT_EQ(host.wait(), 0) << stderrText();
  EXPECT_TRUE(awaitGone(registered[0]));
}

TEST_F(Tray, ClosingTheWindowTakesTheItemAway) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST);
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  const auto registered = watcher.awaitRegistrations(1);
  ASSERT_EQ(registered.size(), 1u) << stderrText();

  screen_.requestClose(*window);
  EXPECT_EQ(host.wait(), 0) << stderrText();
  EXPECT_TRUE(awaitGone(registered[0]));
}

TEST_F(Tray, AFailingTrayEndsStartUpWithItsReportAndLeavesNoItem) {
  Watcher watcher(session_.busAddress());
  Child host = start(ORVELLA_HOST_VARIANT, {"tray-fails"});
  const auto status = host.wait();
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_EQ(stderrText(),
            "Failed to setup app: error encountered during setup hook: the tray image is not a "
            "whole RGBA image of 256 x 239 pixels\n");
  EXPECT_TRUE(watcher.awaitRegistrations(0).empty());
  EXPECT_TRUE(bus_.namesStartingWith(kItemPrefix).empty());
}

TEST_F(Tray, StartsWithoutASessionBus) {
  Child host = start(ORVELLA_HOST, {},
                     {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home_ / "no-bus").string()}});
  const auto window = screen_.awaitWindow(kTitle);
  ASSERT_TRUE(window) << stderrText();
  screen_.requestClose(*window);
  EXPECT_EQ(host.wait(), 0) << stderrText();
}

}  // namespace
}  // namespace orvella::tests
