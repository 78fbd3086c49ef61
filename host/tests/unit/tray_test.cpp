// The tray's commands and buildTray against a fake application: what each asks of the shell,
// in order.
#include "app/tray.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/tray.h"

namespace orvella::app {
namespace {

using shell::PointerEvent;
using Calls = std::vector<std::string>;

// What exitNow does in place of ending the test program.
struct ProcessEnded {
  int code;
};

// Each call appends its name to the list that FakeApp owns, so window calls and app calls land in
// one shared sequence that a test compares whole. show fails only when showFails is set, and focus
// always fails, so a case can check that the tray carries on past a failed result.
class FakeWindow final : public shell::Window {
 public:
  // calls_ is a reference to FakeApp::calls, so that list must outlive the window; FakeApp holds
  // both, and window_ is destroyed before calls.
  FakeWindow(std::string label, Calls& calls) : label_(std::move(label)), calls_(calls) {}

  const std::string& label() const override { return label_; }
  shell::Result<> show() override {
    calls_.push_back("show");
    // This lets a case such as OpenFocusesEvenWhenShowingFails check that focus still follows a
    // failed show.
    if (showFails) return std::unexpected("cannot show");
    return {};
  }
  shell::Result<> focus() override {
    calls_.push_back("focus");
    return std::unexpected("cannot focus");  // ignored like any other result
  }

  bool showFails = false;

 private:
  std::string label_;
  Calls& calls_;
};

// The application's handle with at most one window, recording what the host asks of it. Its
// tray operations succeed unless told which one fails.
class FakeApp final : public shell::AppHandle {
 public:
  // A window is returned only when one was opened and its label equals the asked label exactly:
  // case, spaces and length all count, which MenuCommandWindow relies on.
  shell::Window* window(std::string_view label) override {
    return window_ && window_->label() == label ? &*window_ : nullptr;
  }
  // The name and payload are joined with spaces, so a sync command is recorded as "emit sync-now
  // null".
  shell::Result<> emit(std::string_view name, std::string_view payload) override {
    calls.push_back("emit " + std::string(name) + " " + std::string(payload));
    return std::unexpected("no listener");  // ignored
  }
  shell::Result<> emitTo(std::string_view label, std::string_view name,
                         std::string_view payload) override {
    calls.push_back("emitTo " + std::string(label) + " " + std::string(name) + " " +
                    std::string(payload));
    return {};
  }
  shell::Result<> openWithDefaultHandler(std::string_view address) override {
    calls.push_back("open " + std::string(address));
    return {};
  }
  // The returned flag decides the quit path: with loopRunning false, the expected calls go on to
  // "cleanUp" and "exitNow 0"; with it true, the request alone is recorded.
  bool requestExit(int code) override {
    calls.push_back("requestExit " + std::to_string(code));
    return loopRunning;
  }
  void cleanUpBeforeExit() override { calls.push_back("cleanUp"); }
  // The throw satisfies [[noreturn]] and lets a test catch ProcessEnded where the real call would
  // end the program.
  [[noreturn]] void exitNow(int code) override {
    calls.push_back("exitNow " + std::to_string(code));
    throw ProcessEnded{code};
  }
  const config::AppConfig& config() const override { return config_; }

  // step is shared by makeMenuItem, makeMenu and makeTrayIcon, and each call raises it before
  // comparing. buildTray makes three items (steps 1 to 3), the menu (4) and the icon (5), so
  // failingStep 4 lets three items succeed and fails the menu with "step 4 failed". The default of
  // 0 never matches, because step is at least 1 after the increment.
  shell::Result<std::shared_ptr<shell::MenuEntry>> makeMenuItem(shell::MenuEntry item) override {
    if (++step == failingStep) return std::unexpected("step " + std::to_string(step) + " failed");
    auto made = std::make_shared<shell::MenuEntry>(std::move(item));
    // Only weak references are kept here, so a test can later check whether anything else still
    // holds the made entries.
    madeItems.push_back(made);
    return made;
  }
  shell::Result<std::shared_ptr<const shell::MenuNode>> makeMenu(
      std::vector<std::shared_ptr<shell::MenuEntry>> items) override {
    if (++step == failingStep) return std::unexpected("step " + std::to_string(step) + " failed");
    auto made = std::make_shared<const shell::MenuNode>(shell::MenuNode{std::move(items)});
    madeMenus.push_back(made);
    return made;
  }
  shell::Result<shell::TrayIcon*> makeTrayIcon(shell::TrayIconAttributes attributes) override {
    if (++step == failingStep) return std::unexpected("step " + std::to_string(step) + " failed");
    // icons owns every icon; the returned raw pointer stays valid as long as the FakeApp does.
    icons.push_back(std::make_unique<Icon>(*this, std::move(attributes)));
    return icons.back().get();
  }

  // emplace replaces any earlier window, so a FakeApp has at most one. The default label is the
  // one the tray asks for.
  FakeWindow& openMainWindow(std::string label = "main") {
    window_.emplace(std::move(label), calls);
    return *window_;
  }

  // onTrayClick reaches the app through app(); id_ matches the iconId that the click tests put in
  // their PointerEvent.
  struct Icon final : shell::TrayIcon {
    Icon(FakeApp& app, shell::TrayIconAttributes attributes)
        : app_(app), attributes(std::move(attributes)) {}
    const std::string& id() const override { return id_; }
    shell::AppHandle& app() override { return app_; }

    FakeApp& app_;
    shell::TrayIconAttributes attributes;
    std::string id_ = "icon";
  };

  Calls calls;
  bool loopRunning = true;
  int step = 0;
  int failingStep = 0;
  // These expire once the last shared owner lets go, which BuildTrayFailing uses to prove that
  // nothing built before a failure is still held.
  std::vector<std::weak_ptr<const shell::MenuEntry>> madeItems;
  std::vector<std::weak_ptr<const shell::MenuNode>> madeMenus;
  std::vector<std::unique_ptr<Icon>> icons;

 private:
  config::AppConfig config_ = *config::buildAppConfig();
  // An empty optional is the "no window" state, in which window() returns nullptr for any label.
  std::optional<FakeWindow> window_;
};

// --- onMenuCommand

struct CommandCase {
  // name doubles as the generated test name and as the printed parameter.
  const char* name;
  std::string itemId;
  bool window;
  bool showFails;
  bool loopRunning;
  Calls expected;
};

// Without this, gtest would dump the raw bytes of the struct when a case fails; with it, only the
// case name is printed.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class MenuCommand : public ::testing::TestWithParam<CommandCase> {};

// quit ends through exitNow when the loop is gone, so ProcessEnded is caught and its code must be
// 0. The whole call list is compared, so an extra, missing or reordered call fails the case.
TEST_P(MenuCommand, AsksTheShellForExactlyThis) {
  const CommandCase& c = GetParam();
  FakeApp app;
  if (c.window) app.openMainWindow().showFails = c.showFails;
  app.loopRunning = c.loopRunning;
  try {
    onMenuCommand(app, c.itemId);
  } catch (const ProcessEnded& ended) {
    EXPECT_EQ(ended.code, 0);
  }
  EXPECT_EQ(app.calls, c.expected);
}

const Calls kToFront{"show", "focus"};
const Calls kNothing{};

// Item ids match only exactly. std::string("quit\0", 5) keeps the embedded NUL as a fifth
// character, where a plain literal would stop at it and give "quit".
INSTANTIATE_TEST_SUITE_P(
    Commands, MenuCommand,
    ::testing::Values(
        CommandCase{"OpenShowsThenFocuses", "open", true, false, true, kToFront},
        CommandCase{"OpenFocusesEvenWhenShowingFails", "open", true, true, true, kToFront},
        CommandCase{"OpenWithoutWindowDoesNothing", "open", false, false, true, kNothing},
        CommandCase{"SyncEmitsOnceWithNull", "sync", true, false, true, {"emit sync-now null"}},
        CommandCase{"SyncWithoutWindowEmitsNothing", "sync", false, false, true, kNothing},
        CommandCase{"QuitRequestsTheEndWithZero", "quit", true, false, true, {"requestExit 0"}},
        CommandCase{"QuitWithoutWindowStillEnds", "quit", false, false, true, {"requestExit 0"}},
        CommandCase{"QuitCleansUpAndExitsWhenTheLoopIsGone",
                    "quit",
                    true,
                    false,
                    false,
                    {"requestExit 0", "cleanUp", "exitNow 0"}},
        CommandCase{"OtherCaseDoesNothing", "Open", true, false, true, kNothing},
        CommandCase{"UpperCaseDoesNothing", "QUIT", true, false, true, kNothing},
        CommandCase{"LongerDoesNothing", "syncs", true, false, true, kNothing},
        CommandCase{"ShorterDoesNothing", "qui", true, false, true, kNothing},
        CommandCase{"TrailingSpaceDoesNothing", "open ", true, false, true, kNothing},
        CommandCase{"TrailingNulDoesNothing", std::string("quit\0", 5), true, false, true,
                    kNothing},
        CommandCase{"EmptyDoesNothing", "", true, false, true, kNothing},
        CommandCase{"UnknownDoesNothing", "exit", true, false, true, kNothing}),
    [](const auto& info) { return std::string(info.param.name); });

// Each label differs from "main" in case, trailing space, length or entirely, and with any of them
// both open and sync must ask nothing of the shell.
TEST(MenuCommandWindow, OnlyTheWindowLabelledExactlyMainCounts) {
  for (const std::string label : {"Main", "main ", "mai", "other"}) {
    FakeApp app;
    app.openMainWindow(label);
    onMenuCommand(app, "open");
    onMenuCommand(app, "sync");
    EXPECT_EQ(app.calls, kNothing) << label;
  }
}

// Three choices give three identical entries; repeated syncs are not merged.
TEST(MenuCommandSync, EmitsOncePerChoice) {
  FakeApp app;
  app.openMainWindow();
  for (int i = 0; i < 3; ++i) onMenuCommand(app, "sync");
  EXPECT_EQ(app.calls, Calls(3, "emit sync-now null"));
}

// --- onTrayClick

struct ClickCase {
  PointerEvent::Kind kind;
  std::optional<PointerEvent::Button> button;
  std::optional<PointerEvent::State> state;
  bool bringsToFront;
};

// The enums are printed as integers, with -1 standing for an absent button or state.
void PrintTo(const ClickCase& c, std::ostream* out) {
  *out << "kind " << static_cast<int>(c.kind) << " button "
       << (c.button ? static_cast<int>(*c.button) : -1) << " state "
       << (c.state ? static_cast<int>(*c.state) : -1);
}

class TrayClick : public ::testing::TestWithParam<ClickCase> {};

// Every event runs once with a window and once without; bringsToFront matters only when the window
// exists.
TEST_P(TrayClick, BringsTheWindowToTheFrontOnlyForALeftClickReleased) {
  const ClickCase& c = GetParam();
  for (const bool window : {true, false}) {
    FakeApp app;
    if (window) app.openMainWindow();
    FakeApp::Icon icon(app, {});
    // Position (12, 34) falls inside the 24 by 24 rect whose corner is (10, 30), so only kind,
    // button and state decide the outcome.
    onTrayClick(icon, PointerEvent{.kind = c.kind,
                                   .button = c.button,
                                   .state = c.state,
                                   .position = {12, 34},
                                   .iconRect = {{10, 30}, 24, 24},
                                   .iconId = "icon"});
    EXPECT_EQ(app.calls, c.bringsToFront && window ? kToFront : kNothing)
        << (window ? "with" : "without") << " the window";
  }
}

using Kind = PointerEvent::Kind;
using Button = PointerEvent::Button;
using State = PointerEvent::State;

// Of these cases, only a Click with the Left button and the Up state is expected to bring the
// window forward.
INSTANTIATE_TEST_SUITE_P(
    Events, TrayClick,
    ::testing::Values(ClickCase{Kind::Click, Button::Left, State::Up, true},
                      ClickCase{Kind::Click, Button::Left, State::Down, false},
                      ClickCase{Kind::Click, Button::Right, State::Up, false},
                      ClickCase{Kind::Click, Button::Right, State::Down, false},
                      ClickCase{Kind::Click, Button::Middle, State::Up, false},
                      ClickCase{Kind::Click, Button::Middle, State::Down, false},
                      ClickCase{Kind::Click, Button::Left, std::nullopt, false},
                      ClickCase{Kind::DoubleClick, Button::Left, std::nullopt, false},
                      ClickCase{Kind::DoubleClick, Button::Left, State::Up, false},
                      ClickCase{Kind::DoubleClick, Button::Right, std::nullopt, false},
                      ClickCase{Kind::Enter, std::nullopt, std::nullopt, false},
                      ClickCase{Kind::Move, std::nullopt, std::nullopt, false},
                      ClickCase{Kind::Leave, std::nullopt, std::nullopt, false}));

// --- buildTray

TEST(BuildTray, MakesTheThreeItemsTheMenuAndTheIcon) {
  FakeApp app;
  ASSERT_TRUE(buildTray(app));

  ASSERT_EQ(app.icons.size(), 1u);
  const auto& attributes = app.icons[0]->attributes;
  ASSERT_TRUE(attributes.menu);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& item : attributes.menu->entries) {
    EXPECT_EQ(item->kind, shell::MenuEntry::Kind::plain) << item->id;
    EXPECT_TRUE(item->enabled) << item->id;
    EXPECT_FALSE(item->accelerator) << item->id;
    entries.push_back({item->id, item->text});
  }
  EXPECT_EQ(entries,
            (std::vector<std::pair<std::string, std::string>>{
                {"open", "Apri Orvella Drive"}, {"sync", "Sincronizza ora"}, {"quit", "Esci"}}));
  EXPECT_EQ(attributes.tooltip, "Orvella Drive");
  EXPECT_FALSE(attributes.title);
  EXPECT_TRUE(attributes.menuOnLeftClick);
  const auto& tray = app.config().trayIcon.icon;
  // Equal data pointers show that the icon's pixels are the configuration's own bytes, not a copy.
  EXPECT_EQ(attributes.image.rgba.data(), tray.rgba.data());
  EXPECT_EQ(attributes.image.width, 256u);
  EXPECT_EQ(attributes.image.height, 239u);

  // The shell holds the icon, and through it the menu and items; buildTray kept nothing.
  EXPECT_EQ(attributes.menu.use_count(), 1);
  // A count of 1 means the menu's entry list is the only holder of each item.
  for (const auto& item : attributes.menu->entries) EXPECT_EQ(item.use_count(), 1);

  // Its handlers are the tray's commands.
  app.openMainWindow();
  // The window is opened after building, so the sync emits; sync is sent before the click, which
  // fixes the order of the expected calls.
  attributes.onMenuCommand(app, "sync");
  PointerEvent click;
  click.kind = Kind::Click;
  click.button = Button::Left;
  click.state = State::Up;
  attributes.onPointerEvent(*app.icons[0], click);
  EXPECT_EQ(app.calls, (Calls{"emit sync-now null", "show", "focus"}));
}

class BuildTrayFailing : public ::testing::TestWithParam<int> {};

TEST_P(BuildTrayFailing, EndsWithThatStepsErrorAndLeavesNothing) {
  FakeApp app;
  app.failingStep = GetParam();
  const auto built = buildTray(app);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "step " + std::to_string(GetParam()) + " failed");
  // If step equals the failing step, no later step ran after the failure.
  EXPECT_EQ(app.step, GetParam()) << "a step after the failing one ran";
  EXPECT_TRUE(app.icons.empty());
  // Every item or menu made before the failure has been released.
  for (const auto& item : app.madeItems) EXPECT_TRUE(item.expired());
  for (const auto& menu : app.madeMenus) EXPECT_TRUE(menu.expired());
  EXPECT_EQ(app.calls, kNothing);
}

// Range(1, 6) yields 1 to 5, one case per step of buildTray.
INSTANTIATE_TEST_SUITE_P(Steps, BuildTrayFailing, ::testing::Range(1, 6),
                         [](const auto& info) { return "Step" + std::to_string(info.param); });

// --- what the shell checks of every menu and icon

TEST(Accelerator, ReadsModifiersAndOneKey) {
  using M = shell::Accelerator::Modifier;
  struct Case {
    std::string text;
    std::vector<M> modifiers;
    std::string key;
  };
  // CmdOrCtrl reads as Control, a repeated Control is kept once, "Ctrl++" takes "+" as the key,
  // and a single non-ASCII key needs no modifier.
  for (const auto& c : std::vector<Case>{{"CmdOrCtrl+Q", {M::Control}, "Q"},
                                         {"ctrl+shift+s", {M::Control, M::Shift}, "s"},
                                         {"Alt+F4", {M::Alt}, "F4"},
                                         {"Super+Space", {M::Super}, "Space"},
                                         {"Ctrl++", {M::Control}, "+"},
                                         {"Ctrl+Control+x", {M::Control}, "x"},
                                         {"à", {}, "à"}}) {
    const auto parsed = shell::parseAccelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
  }
  // Each of these malformed texts must be refused.
  for (const std::string bad : {"", "Ctrl+", "Hyper+Q", "Ctrl+F 4", "Ctrl+\xff", "+Q", " "}) {
    EXPECT_FALSE(shell::parseAccelerator(bad)) << bad;
  }
}

// Fields not set here keep their defaults, which is why the entries count as plain and enabled.
shell::MenuEntry item(std::string id, std::string label,
                      std::optional<std::string> accelerator = std::nullopt) {
  shell::MenuEntry entry;
  entry.id = std::move(id);
  entry.text = std::move(label);
  entry.accelerator = std::move(accelerator);
  return entry;
}

TEST(TrayChecks, RefuseWhatNoPlatformCanShow) {
  EXPECT_TRUE(shell::checkMenuItem(item("open", "Apri Orvella Drive")));
  EXPECT_TRUE(shell::checkMenuItem(item("quit", "Esci", "CmdOrCtrl+Q")));
  EXPECT_FALSE(shell::checkMenuItem(item("", "x")));
  EXPECT_FALSE(shell::checkMenuItem(item("open", "bad \xc3\x28")));
  EXPECT_FALSE(shell::checkMenuItem(item("open", "surrogate \xed\xa0\x80")));
  EXPECT_FALSE(shell::checkMenuItem(item("open", "overlong \xc0\xaf")));
  EXPECT_FALSE(shell::checkMenuItem(item("open", std::string("nul\0", 4))));
  EXPECT_FALSE(shell::checkMenuItem(item("open", "x", "Nope+Q")));
  // A menu whose only entry is a null pointer is refused.
  EXPECT_FALSE(shell::checkMenu(shell::MenuNode{{nullptr}}));

  const config::AppConfig config = *config::buildAppConfig();
  shell::TrayIconAttributes icon;
  icon.image = config.trayIcon.icon;
  icon.tooltip = "Orvella Drive";
  // An empty menu passes; only a missing menu is refused.
  icon.menu = std::make_shared<const shell::MenuNode>();
  EXPECT_TRUE(shell::checkTrayIconAttributes(icon));
  auto cut = icon;
  // Dropping the last 4 bytes, one RGBA pixel, leaves fewer bytes than width times height times 4,
  // so the check fails.
  cut.image.rgba = cut.image.rgba.first(cut.image.rgba.size() - 4);
  EXPECT_FALSE(shell::checkTrayIconAttributes(cut));
  auto empty = icon;
  // A zero width fails even though the pixel bytes are unchanged.
  empty.image.width = 0;
  EXPECT_FALSE(shell::checkTrayIconAttributes(empty));
  auto noMenu = icon;
  noMenu.menu = nullptr;
  EXPECT_FALSE(shell::checkTrayIconAttributes(noMenu));
  auto badTooltip = icon;
  badTooltip.tooltip = "\x80";
  EXPECT_FALSE(shell::checkTrayIconAttributes(badTooltip));
}

}  // namespace
}  // namespace orvella::app
