// The StatusNotifierItem in-process, with the test as the panel: what each of the item's
// methods hands to the program, its image in every size, and its name leaving with it.
#include "shell/gtk/tray_item.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bus_fixture.h"
#include "config/app_config.h"

namespace orvella::tests {
namespace {

using shell::PointerEvent;

// Object path at which the item's own interface and properties are asked for by itemCall and
// property().
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// The application's handle as far as the icon uses it: it records menu commands.
class FakeApp final : public shell::AppHandle {
 public:
  // Each method below does only what the item needs in these tests; the window, emit and exit
  // paths return fixed values.
  shell::Window* window(std::string_view) override { return nullptr; }
  shell::Result<> emit(std::string_view, std::string_view) override { return {}; }
  shell::Result<> emitTo(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  shell::Result<> openWithDefaultHandler(std::string_view) override { return {}; }
  bool requestExit(int) override { return true; }
  void cleanUpBeforeExit() override {}
  // exitNow is declared [[noreturn]], so the fake must really end the process, which std::_Exit
  // does without running destructors.
  [[noreturn]] void exitNow(int code) override { std::_Exit(code); }
  const config::AppConfig& config() const override { return config_; }
  // Returns an error; the tests give the item its image and menu directly through TrayItemContent,
  // not through these factories.
  shell::Result<std::shared_ptr<shell::MenuEntry>> makeMenuItem(shell::MenuEntry) override {
    return std::unexpected("not here");
  }
  shell::Result<std::shared_ptr<const shell::MenuNode>> makeMenu(
      std::vector<std::shared_ptr<shell::MenuEntry>>) override {
    return std::unexpected("not here");
  }
  shell::Result<shell::TrayIcon*> makeTrayIcon(shell::TrayIconAttributes) override {
    return std::unexpected("not here");
  }

 private:
  // Built once per fixture; config() hands back this object, and the test passes the same
  // reference to the item's constructor.
  config::AppConfig config_ = *config::buildAppConfig();
};

// A 4 x 2 image whose first pixel has four different channels.
constexpr std::array<std::uint8_t, 32> kPixels = {
    0x11, 0x22, 0x33, 0x44, 0xff, 0, 0, 0xff, 0, 0xff, 0, 0xff, 0, 0, 0xff, 0xff,
    0xff, 0xff, 0xff, 0x80, 0,    0, 0, 0,    9, 9,    9, 9,    1, 2, 3,    4};

// Each test gets a fresh item on the fixture's bus, with the test's connection `panel_` acting as
// the panel and its watcher.
class StatusNotifierTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    // The watcher must be serving before the item is built, or the item's registration call would
    // have nobody to reach.
    serveWatcher();
    menu_ = std::make_shared<shell::MenuNode>(shell::MenuNode{
        {std::make_shared<shell::MenuEntry>(shell::MenuEntry{.kind = shell::MenuEntry::Kind::plain,
                                                             .id = "quit",
                                                             .text = "Esci",
                                                             .enabled = true,
                                                             .checked = false,
                                                             .accelerator = std::nullopt,
                                                             .icon = nullptr,
                                                             .submenu = nullptr})}});
    shell::gtk::TrayItemContent content{.image = std::make_shared<const shell::Image>(
                                            shell::Image{4, 2, {kPixels.begin(), kPixels.end()}}),
                                        .tooltip = "Suggerimento",
                                        .title = "Orvella Drive",
                                        .passive = false,
                                        .itemIsMenu = true,
                                        .menu = menu_};
    // The pointer handler also checks that the icon it receives is tied to this FakeApp, so a
    // handler that passes the wrong application fails every click test.
    shell::gtk::TrayItemHandlers handlers{
        .pointer =
            [this](shell::TrayIcon& icon, const PointerEvent& event) {
              EXPECT_EQ(&icon.app(), &app_);
              events_.push_back(event);
            },
        .chosen = [this](shell::MenuEntry& entry) { commands_.push_back(entry.id); }};
    item_ = std::make_unique<shell::gtk::StatusNotifierItem>(
        app_, app_.config(), kName, std::move(content), std::move(handlers));
    // Registration arrives as a method call on the main loop, so SetUp spins until the watcher has
    // recorded it; every test then starts from a registered item.
    ASSERT_TRUE(spinUntil([&] { return !registered_.empty(); }));
  }
  void TearDown() override {
    // The item goes first, while the watcher object and the fixture's bus are still in place for
    // it to leave cleanly.
    item_.reset();
    if (watcherRegistration_ != 0) {
      g_dbus_connection_unregister_object(panel_, watcherRegistration_);
    }
    BusTest::TearDown();
  }

  // The panel's watcher on the panel's connection.
  void serveWatcher() {
    static constexpr const char* kXml = R"xml(<node>
      <interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
      </interface></node>)xml";
    // g_autoptr frees the parsed XML at scope end; registering the object takes its own reference
    // to the interface info, so interfaces[0] stays valid.
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // Static because GDBus keeps a pointer to the vtable for as long as the object is registered,
    // which outlives this call.
    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          const gchar* service = nullptr;
          // "&s" borrows the string from `parameters`, so it is copied into registered_ before the
          // reply lets the message go.
          g_variant_get(parameters, "(&s)", &service);
          static_cast<StatusNotifierTest*>(data)->registered_.emplace_back(service);
          // An empty reply matches the method's signature, which has no out arguments.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    watcherRegistration_ = g_dbus_connection_register_object(
        panel_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
    // Owning the well-known watcher name lets the item find this connection by that name rather
    // than by a unique address.
    g_bus_own_name_on_connection(panel_, "org.kde.StatusNotifierWatcher",
                                 G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
  }

  // Calls one of the item's methods on its own object path under the item's bus name.
  Reply itemCall(const char* method, GVariant* arguments) {
    return call(kName, kItemPath, kItemInterface, method, arguments);
  }

  // The bus name the item is expected to take; the watcher must receive exactly this, and the item
  // reports it as its id.
  static constexpr const char* kName = "org.kde.StatusNotifierItem-1-1";
  FakeApp app_;
  std::shared_ptr<shell::MenuNode> menu_;
  std::unique_ptr<shell::gtk::StatusNotifierItem> item_;
  unsigned watcherRegistration_ = 0;
  std::vector<std::string> registered_;
  std::vector<std::string> commands_;
  std::vector<PointerEvent> events_;
};

TEST_F(StatusNotifierTest, RegistersItsNameWithTheWatcher) {
  EXPECT_EQ(registered_, (std::vector<std::string>{kName}));
  EXPECT_EQ(item_->id(), kName);
}

TEST_F(StatusNotifierTest, ReportsActivationsAsReleasedClicks) {
  // An empty error means the call succeeded.
  EXPECT_EQ(itemCall("Activate", g_variant_new("(ii)", 10, 20)).error, "");
  EXPECT_EQ(itemCall("SecondaryActivate", g_variant_new("(ii)", 30, 40)).error, "");
  // ContextMenu and Scroll are accepted without error but give no pointer event, which is why only
  // two events are expected.
  EXPECT_EQ(itemCall("ContextMenu", g_variant_new("(ii)", 50, 60)).error, "");
  EXPECT_EQ(itemCall("Scroll", g_variant_new("(is)", 120, "vertical")).error, "");
  ASSERT_EQ(events_.size(), 2u);
  struct Seen {
    PointerEvent::Button button;
    double x, y;
  };
  // Activate maps to Left and SecondaryActivate to Middle; each keeps the coordinates it was sent,
  // so (10, 20) becomes position 10, 20.
  const Seen expected[] = {{PointerEvent::Button::Left, 10, 20},
                           {PointerEvent::Button::Middle, 30, 40}};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(events_[i].kind, PointerEvent::Kind::Click);
    EXPECT_EQ(events_[i].button, expected[i].button);
    EXPECT_EQ(events_[i].state, PointerEvent::State::Up);
    EXPECT_EQ(events_[i].position.x, expected[i].x);
    EXPECT_EQ(events_[i].position.y, expected[i].y);
    EXPECT_EQ(events_[i].iconId, kName);
  }
}

TEST_F(StatusNotifierTest, PassesMenuChoicesToTheMenuCommandHandler) {
  // The Menu property gives the object path where the dbusmenu interface serves the item's menu.
  auto menuPath = property(kName, kItemPath, kItemInterface, "Menu");
  ASSERT_TRUE(menuPath);
  EXPECT_EQ(print(menuPath), "'/MenuBar'");
  // Entry 1 is the single "quit" entry; a "clicked" event on it must reach the chosen handler with
  // that entry's id.
  EXPECT_EQ(call(kName, "/MenuBar", "com.canonical.dbusmenu", "Event",
                 g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u))
                .error,
            "");
  EXPECT_EQ(commands_, (std::vector<std::string>{"quit"}));
}

TEST_F(StatusNotifierTest, OffersItsImageAtEverySizeAsArgb) {
  auto pixmaps = property(kName, kItemPath, kItemInterface, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  // The 4 x 2 image is offered first at 4 x 4, its longer side, then at each fixed size from 16 to
  // 64.
  std::vector<std::array<int, 2>> sizes;
  for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
    gint32 width = 0, height = 0;
    g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &width, &height, nullptr);
    sizes.push_back({width, height});
  }
  // Squares only, the first of the image's longer side with the image in its middle.
  EXPECT_EQ(sizes, (std::vector<std::array<int, 2>>{
                       {4, 4}, {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
  Variant first(g_variant_get_child_value(pixmaps.get(), 0));
  Variant bytes(g_variant_get_child_value(first.get(), 2));
  gsize size = 0;
  const auto* argb =
      static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes.get(), &size, 1));
  // A 4 x 4 square at four bytes per pixel gives 64 bytes.
  ASSERT_EQ(size, 4u * 4 * 4);
  // Rows 0 and 3 are transparent; the image's first pixel starts row 1, its last ends row 2.
  for (const std::size_t row : {0, 3}) {
    for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(argb[(row * 4 + x) * 4], 0) << row << "," << x;
  }
  // Row 1 starts at byte (1 * 4 + 0) * 4 = 16 and row 2 ends with the pixel at (2 * 4 + 3) * 4 =
  // 44; each pixel's alpha moves from last place to first, so 11 22 33 44 becomes 44 11 22 33.
  EXPECT_EQ((std::array<std::uint8_t, 8>{argb[16], argb[17], argb[18], argb[19], argb[44], argb[45],
                                         argb[46], argb[47]}),
            (std::array<std::uint8_t, 8>{0x44, 0x11, 0x22, 0x33, 4, 1, 2, 3}));
  // Panels that take icons by name find it under the application's identifier.
  EXPECT_EQ(print(property(kName, kItemPath, kItemInterface, "IconName")), "'it.orvella.drive'");

  // The tooltip is a struct of icon name, pixmaps, title and text; only the text is set here.
  EXPECT_EQ(print(property(kName, kItemPath, kItemInterface, "ToolTip")),
            "('', [], 'Suggerimento', '')");
  EXPECT_EQ(print(property(kName, kItemPath, kItemInterface, "ItemIsMenu")), "true");
}

// What the item shows changes live: each change comes with the protocol's signal for it, and
// the menu with a new revision.
TEST_F(StatusNotifierTest, ChangesLiveWithTheProtocolsSignals) {
  std::vector<std::string> signals;
  // With no sender, path or interface filter every signal on the connection arrives, so the
  // callback keeps only the item's and the menu's.
  const guint subscription = g_dbus_connection_signal_subscribe(
      panel_, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar* interface, const gchar* name,
         GVariant* parameters, gpointer data) {
        const std::string_view from = interface;
        if (from != kItemInterface && from != "com.canonical.dbusmenu") return;
        static_cast<std::vector<std::string>*>(data)->push_back(
            std::string(name) + print(Variant(g_variant_ref(parameters))));
      },
      &signals, nullptr);
  const std::vector<std::uint8_t> green = {0, 0xff, 0, 0xff};
  // ownImage false marks the image as not the program's own, and passive true asks for the Passive
  // status.
  item_->show({.image = std::make_shared<const shell::Image>(shell::Image{1, 1, green}),
               .ownImage = false,
               .tooltip = "Nuovo",
               .title = "Orvella Drive",
               .passive = true,
               .itemIsMenu = true,
               .menu = menu_});
  // Signals come asynchronously, so the loop is spun until all four have arrived before comparing
  // their order.
  ASSERT_TRUE(spinUntil([&] { return signals.size() >= 4; }));
  // The menu's revision goes to 2 with parent 0, meaning the whole layout from the root.
  EXPECT_EQ(signals, (std::vector<std::string>{"NewIcon()", "NewToolTip()", "NewStatus('Passive',)",
                                               "LayoutUpdated(2, 0)"}));
  EXPECT_EQ(print(property(kName, kItemPath, kItemInterface, "ToolTip")), "('', [], 'Nuovo', '')");
  EXPECT_EQ(print(property(kName, kItemPath, kItemInterface, "Status")), "'Passive'");
  // Another image than the program's goes by its pixels alone, or panels would draw the name's.
  EXPECT_EQ(print(property(kName, kItemPath, kItemInterface, "IconName")), "''");
  auto pixmaps = property(kName, kItemPath, kItemInterface, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  gint32 width = 0;
  g_variant_get_child(pixmaps.get(), 0, "(ii@ay)", &width, nullptr, nullptr);
  EXPECT_EQ(width, 1);
  // Unsubscribing here stops the callback before `signals`, which it writes through a raw pointer,
  // goes out of scope.
  g_dbus_connection_signal_unsubscribe(panel_, subscription);
}

TEST_F(StatusNotifierTest, TakesItsNameOffTheBusWhenItGoes) {
  // Destroying the item must release its bus name; the bus daemon is asked directly whether anyone
  // still owns it.
  item_.reset();
  auto reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "NameHasOwner", g_variant_new("(s)", kName));
  EXPECT_EQ(print(reply.value), "(false,)");
}

}  // namespace
}  // namespace orvella::tests
