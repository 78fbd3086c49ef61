// The DBusMenu export as a panel uses it: the layout at each depth, property filters, the
// group calls, events and their errors.
#include "shell/gtk/dbus_menu.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus_fixture.h"

namespace orvella::tests {
namespace {

using shell::MenuEntry;
using shell::MenuNode;
using shell::gtk::DbusMenu;

constexpr const char* kPath = "/MenuBar";
constexpr const char* kInterface = "com.canonical.dbusmenu";

std::shared_ptr<MenuEntry> item(std::string id, std::string label, bool enabled = true,
                                std::optional<std::string> accelerator = std::nullopt) {
  return std::make_shared<MenuEntry>(MenuEntry{.kind = MenuEntry::Kind::plain,
                                               .id = std::move(id),
                                               .text = std::move(label),
                                               .enabled = enabled,
                                               .checked = false,
                                               .accelerator = std::move(accelerator),
                                               .icon = nullptr,
                                               .submenu = nullptr});
}

class DbusMenuTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    menuNode_ = std::make_shared<MenuNode>(MenuNode{{
        item("save", "Salva_tutto", true, "CmdOrCtrl+Shift+S"),
        item("off", "Spento", false),
        item("quit", "Esci"),
    }});
    auto exported =
        DbusMenu::exportOn(server_, kPath, menuNode_, [this](MenuEntry& item, std::uint32_t time) {
          chosen_.push_back(item.id + "@" + std::to_string(time));
        });
    ASSERT_TRUE(exported) << exported.error();
    menu_ = std::move(*exported);
    service_ = g_dbus_connection_get_unique_name(server_);
  }
  void TearDown() override {
    menu_.reset();
    BusTest::TearDown();
  }

  Reply menuCall(const char* method, GVariant* arguments) {
    return call(service_, kPath, kInterface, method, arguments);
  }
  Reply layout(int parent, int depth, std::vector<const char*> names = {}) {
    names.push_back(nullptr);
    return menuCall("GetLayout", g_variant_new("(ii^as)", parent, depth, names.data()));
  }
  Reply event(int id, const char* kind, guint32 time) {
    return menuCall("Event", g_variant_new("(isvu)", id, kind, g_variant_new_int32(0), time));
  }

  std::shared_ptr<MenuNode> menuNode_;
  std::unique_ptr<DbusMenu> menu_;
  std::string service_;
  std::vector<std::string> chosen_;
};

constexpr const char* kSave =
    "{'label': <'Salva__tutto'>, 'enabled': <true>, 'visible': <true>, "
    "'shortcut': <[['Control', 'Shift', 'S']]>}";
constexpr const char* kOff = "{'label': <'Spento'>, 'enabled': <false>, 'visible': <true>}";
constexpr const char* kQuit = "{'label': <'Esci'>, 'enabled': <true>, 'visible': <true>}";

TEST_F(DbusMenuTest, GivesTheLayoutToTheDepthAskedFor) {
  const std::string all = std::string("(1, (0, {'children-display': <'submenu'>}, [<(1, ") + kSave +
                          ", @av [])>, <(2, " + kOff + ", @av [])>, <(3, " + kQuit +
                          ", @av [])>]))";
  EXPECT_EQ(print(layout(0, -1).value), all);
  EXPECT_EQ(print(layout(0, 1).value), all);
  EXPECT_EQ(print(layout(0, 0).value), "(1, (0, {'children-display': <'submenu'>}, []))");
  EXPECT_EQ(print(layout(3, -1).value), std::string("(1, (3, ") + kQuit + ", []))");
  EXPECT_EQ(layout(4, -1).error, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(layout(-1, -1).error, "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(DbusMenuTest, GivesOnlyThePropertiesAskedFor) {
  EXPECT_EQ(print(layout(0, -1, {"label"}).value),
            "(1, (0, {}, [<(1, {'label': <'Salva__tutto'>}, @av [])>, "
            "<(2, {'label': <'Spento'>}, @av [])>, <(3, {'label': <'Esci'>}, @av [])>]))");

  const char* label[] = {"label", nullptr};
  EXPECT_EQ(print(menuCall("GetGroupProperties",
                           g_variant_new("(@ai^as)",
                                         g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, nullptr, 0,
                                                                   sizeof(gint32)),
                                         label))
                      .value),
            "([(0, {}), (1, {'label': <'Salva__tutto'>}), (2, {'label': <'Spento'>}), "
            "(3, {'label': <'Esci'>})],)");
  const gint32 some[] = {3, 9};
  const char* none[] = {nullptr};
  EXPECT_EQ(print(menuCall("GetGroupProperties",
                           g_variant_new("(@ai^as)",
                                         g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, some, 2,
                                                                   sizeof(gint32)),
                                         none))
                      .value),
            std::string("([(3, ") + kQuit + ")],)");

  EXPECT_EQ(print(menuCall("GetProperty", g_variant_new("(is)", 2, "enabled")).value),
            "(<false>,)");
  EXPECT_EQ(menuCall("GetProperty", g_variant_new("(is)", 2, "shortcut")).error,
            "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(menuCall("GetProperty", g_variant_new("(is)", 7, "label")).error,
            "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(DbusMenuTest, ReportsClicksOnEnabledEntriesWithTheirTime) {
  EXPECT_EQ(event(1, "clicked", 77).error, "");
  EXPECT_EQ(event(3, "hovered", 78).error, "");
  EXPECT_EQ(event(2, "clicked", 79).error, "");  // disabled
  EXPECT_EQ(event(0, "clicked", 80).error, "");  // the root
  EXPECT_EQ(event(3, "clicked", 81).error, "");
  EXPECT_EQ(event(4, "clicked", 82).error, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(chosen_, (std::vector<std::string>{"save@77", "quit@81"}));
}

TEST_F(DbusMenuTest, ReportsEventGroupsAndNamesTheUnknownEntries) {
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  g_variant_builder_add(&events, "(isvu)", 3, "clicked", g_variant_new_int32(0), 5u);
  g_variant_builder_add(&events, "(isvu)", 12, "clicked", g_variant_new_int32(0), 6u);
  g_variant_builder_add(&events, "(isvu)", 1, "opened", g_variant_new_int32(0), 7u);
  EXPECT_EQ(print(menuCall("EventGroup", g_variant_new("(a(isvu))", &events)).value), "([12],)");
  EXPECT_EQ(chosen_, (std::vector<std::string>{"quit@5"}));
}

TEST_F(DbusMenuTest, NeedsNoUpdateBeforeShowing) {
  EXPECT_EQ(print(menuCall("AboutToShow", g_variant_new("(i)", 0)).value), "(false,)");
  EXPECT_EQ(menuCall("AboutToShow", g_variant_new("(i)", 5)).error,
            "org.freedesktop.DBus.Error.InvalidArgs");
  const gint32 ids[] = {0, 5, 2};
  EXPECT_EQ(print(menuCall("AboutToShowGroup", g_variant_new("(@ai)", g_variant_new_fixed_array(
                                                                          G_VARIANT_TYPE_INT32, ids,
                                                                          3, sizeof(gint32))))
                      .value),
            "([], [5])");
}

TEST_F(DbusMenuTest, DescribesItself) {
  auto read = [&](const char* name) { return print(property(service_, kPath, kInterface, name)); };
  EXPECT_EQ(read("Version"), "3");
  EXPECT_EQ(read("TextDirection"), "'ltr'");
  EXPECT_EQ(read("Status"), "'normal'");
  EXPECT_EQ(read("IconThemePath"), "[]");
}

// A change of the menu is a new revision, which the panel hears of: the entries keep their ids,
// new ones get new ids, and check items, separators and submenus say what they are.
TEST_F(DbusMenuTest, AnnouncesEachChangeAsANewRevision) {
  std::vector<std::string> updates;
  const guint subscription = g_dbus_connection_signal_subscribe(
      panel_, nullptr, kInterface, "LayoutUpdated", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back(
            print(Variant(g_variant_ref(parameters))));
      },
      &updates, nullptr);
  ASSERT_TRUE(layout(0, -1).value);  // the panel has read the first revision

  auto check = item("fav", "Preferito");
  check->kind = MenuEntry::Kind::check;
  check->checked = true;
  auto line = item("", "");
  line->kind = MenuEntry::Kind::separator;
  auto more = item("more", "Altro");
  more->kind = MenuEntry::Kind::submenu;
  more->submenu = std::make_shared<MenuNode>(MenuNode{{item("deep", "Dentro")}});
  menuNode_->entries.erase(menuNode_->entries.begin() + 1);  // "off" goes
  menuNode_->entries.insert(menuNode_->entries.begin(), {check, line, more});
  menu_->update(menuNode_);
  ASSERT_TRUE(spinUntil([&] { return !updates.empty(); }));
  EXPECT_EQ(updates, (std::vector<std::string>{"(2, 0)"}));

  EXPECT_EQ(print(layout(0, -1, {"label", "type", "toggle-state", "children-display"}).value),
            "(2, (0, {'children-display': <'submenu'>}, "
            "[<(4, {'label': <'Preferito'>, 'toggle-state': <1>}, @av [])>, "
            "<(5, {'type': <'separator'>}, @av [])>, "
            "<(6, {'label': <'Altro'>, 'children-display': <'submenu'>}, "
            "[<(7, {'label': <'Dentro'>}, @av [])>])>, "
            "<(1, {'label': <'Salva__tutto'>}, @av [])>, <(3, {'label': <'Esci'>}, @av [])>]))");
  EXPECT_EQ(event(2, "clicked", 9).error, "org.freedesktop.DBus.Error.InvalidArgs")
      << "the entry that went";
  EXPECT_EQ(event(7, "clicked", 9).error, "");
  EXPECT_TRUE(spinUntil([&] { return chosen_ == std::vector<std::string>{"deep@9"}; }));
  g_dbus_connection_signal_unsubscribe(panel_, subscription);
}

// An entry made after another went may lie where it lay; it is still a new entry, and a panel's
// late click on the one that went reaches nothing.
TEST_F(DbusMenuTest, NeverGivesAGoneEntrysIdToANewOne) {
  ASSERT_TRUE(layout(0, -1).value);
  for (int round = 0; round < 8; ++round) {
    menuNode_->entries.erase(menuNode_->entries.begin() + 1);  // the middle entry goes
    menu_->update(menuNode_);
    menuNode_->entries.insert(menuNode_->entries.begin() + 1, item("new", "Nuova"));
    menu_->update(menuNode_);
    ASSERT_TRUE(layout(0, -1).value);  // the panel reads each revision
  }
  // Ids 1 and 3 stay; each round's new entry took the next id after the one that went.
  EXPECT_EQ(print(layout(0, -1, {"label"}).value),
            "(17, (0, {}, [<(1, {'label': <'Salva__tutto'>}, @av [])>, "
            "<(11, {'label': <'Nuova'>}, @av [])>, <(3, {'label': <'Esci'>}, @av [])>]))");
  EXPECT_EQ(event(2, "clicked", 9).error, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(event(10, "clicked", 9).error, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(event(11, "clicked", 9).error, "");
  EXPECT_TRUE(spinUntil([&] { return chosen_ == std::vector<std::string>{"new@9"}; }));
}

TEST_F(DbusMenuTest, GoesOffTheBusWithItsObject) {
  menu_.reset();
  EXPECT_EQ(layout(0, -1).error, "org.freedesktop.DBus.Error.UnknownMethod");
}

// Turns a timer of the main loop every few milliseconds while it lives, and keeps the most
// processor time the loop's thread spent between two turns of it: what handling a call cost the
// loop, whatever else the machine runs meanwhile.
class LoopWatch {
 public:
  LoopWatch() : last_(threadTime()) { source_ = g_timeout_add(2, &LoopWatch::tick, this); }
  LoopWatch(const LoopWatch&) = delete;
  LoopWatch& operator=(const LoopWatch&) = delete;
  ~LoopWatch() { g_source_remove(source_); }
  std::chrono::milliseconds longestStall() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
  }

 private:
  static std::chrono::nanoseconds threadTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  }
  static gboolean tick(gpointer self) {
    auto* watch = static_cast<LoopWatch*>(self);
    const auto now = threadTime();
    watch->longest_ = std::max(watch->longest_, now - watch->last_);
    watch->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  std::chrono::nanoseconds last_;
  std::chrono::nanoseconds longest_{0};
  unsigned source_ = 0;
};

// A value as one serialised block, which the caller's side sends without walking it.
GVariant* flat(GVariant* built) {
  g_autoptr(GVariant) owned = g_variant_ref_sink(built);
  g_autoptr(GBytes) bytes = g_variant_get_data_as_bytes(owned);
  return g_variant_new_from_bytes(g_variant_get_type(owned), bytes, TRUE);
}

// What one call may cost the main loop. An oversized call never reaches it: refused on GDBus's
// own thread, it costs the loop nothing (2 ms is the watch's grain), where a refusal in the
// handler cost it 72 ms for the events (the tree of values GDBus hands over, let go there).
// The address sanitizer makes every allocation and release several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::milliseconds kMostALoopTurnMayTake{40};
#else
constexpr std::chrono::milliseconds kMostALoopTurnMayTake{10};
#endif

GVariant* manyIds(std::size_t count, gint32 id) {
  const std::vector<gint32> ids(count, id);
  return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids.data(), ids.size(), sizeof(gint32));
}

GVariant* manyNames(std::size_t count) {
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (std::size_t i = 0; i < count; ++i) {
    g_variant_builder_add(&names, "s", ("name-" + std::to_string(i)).c_str());
  }
  return flat(g_variant_builder_end(&names));
}

GVariant* manyEvents(std::size_t count) {
  GVariantBuilder events;
  g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
  for (std::size_t i = 0; i < count; ++i) {
    g_variant_builder_add(&events, "(isvu)", 3, "hovered", g_variant_new_int32(0), 0U);
  }
  return flat(g_variant_builder_end(&events));
}

// Another process on the bus sends lists of any length: one that no panel needs is refused
// before the menu reads it, with the main loop turning on meanwhile; a repeated id is answered
// once, and any negative depth asks for the whole layout.
TEST_F(DbusMenuTest, RefusesOversizedCallsAndAnswersOddOnesCheaply) {
  constexpr auto kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
  struct Case {
    const char* what;
    const char* method;
    GVariant* arguments;
  };
  const Case oversized[] = {
      {"1,000,000 ids", "GetGroupProperties",
       g_variant_new("(@ai@as)", manyIds(1'000'000, 1), manyNames(0))},
      {"200,000 property names", "GetGroupProperties",
       g_variant_new("(@ai@as)", manyIds(1, 1), manyNames(200'000))},
      {"1,000,000 unknown ids to show", "AboutToShowGroup",
       g_variant_new("(@ai)", manyIds(1'000'000, 99))},
      {"100,000 events", "EventGroup", g_variant_new("(@a(isvu))", manyEvents(100'000))},
      {"a layout of 200,000 property names", "GetLayout",
       g_variant_new("(ii@as)", 0, -1, manyNames(200'000))},
  };
  for (const auto& c : oversized) {
    // Watched from when the call has left: making and sending it is the caller's cost.
    std::optional<LoopWatch> watch;
    const auto reply =
        call(service_, kPath, kInterface, c.method, c.arguments, [&] { watch.emplace(); });
    EXPECT_EQ(reply.error, kInvalidArgs) << c.what;
    EXPECT_LT(watch->longestStall(), kMostALoopTurnMayTake) << c.what;
  }
  EXPECT_TRUE(chosen_.empty());

  EXPECT_EQ(print(menuCall("GetGroupProperties",
                           g_variant_new("(@ai@as)", manyIds(1000, 3), manyNames(0)))
                      .value),
            std::string("([(3, ") + kQuit + ")],)");
  EXPECT_EQ(print(layout(0, std::numeric_limits<std::int32_t>::min()).value),
            print(layout(0, -1).value));
  EXPECT_EQ(print(menuCall("EventGroup", g_variant_new("(@a(isvu))", manyEvents(64))).value),
            "([],)");
}

}  // namespace
}  // namespace orvella::tests
