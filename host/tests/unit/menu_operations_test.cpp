// The page's menus through the shell's table: making and changing them, the shapes a menu may
// not take, the wrong handles, the operations of other desktops, and a choice that reaches the
// page as an event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/menu_model.h"
#include "stand_in_shell.h"

namespace orvella::shell {
namespace {

using tests::StandInShell;

// ok on success, otherwise the status the error carries.
CommandStatus statusOf(const CommandResult& result) {
  return result ? CommandStatus::ok : result.error().status;
}

// Each test gets its own shell. make and run record a failure themselves and return a null Json or
// the text an error, so the test keeps going and later comparisons fail visibly.
struct Menus : ::testing::Test {
  // view defaults to 1, the view the other calls use; passing 2 makes an object owned by another
  // view.
  Json make(const Json& args, ViewId view = 1) {
    const auto made = shell.run("menu", "new", args, view);
    EXPECT_TRUE(made) << args << ": " << made.error().message;
    return made.value_or(Json());
  }
  Json run(const char* operation, const Json& args) {
    const auto result = shell.run("menu", operation, args);
    EXPECT_TRUE(result) << operation << " " << args << ": " << result.error().message;
    return result.value_or(Json("an error"));
  }
  StandInShell shell;
};

TEST_F(Menus, AreMadeAndChangedThroughTheirHandles) {
  const Json open = make({{"kind", "item"}, {"id", "open"}, {"text", "Apri"}});
  const Json check = make({{"kind", "check"}, {"id", "fav"}, {"text", "Preferito"}});
  const Json line = make({{"kind", "separator"}});
  const Json pixels =
      *shell.run("image", "from-rgba", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}});
  const Json icon = make({{"kind", "icon"}, {"id", "img"}, {"text", "Immagine"}, {"icon", pixels}});
  const Json inner = make({{"kind", "item"}, {"id", "deep"}, {"text", "Dentro"}});
  // A submenu holds entries and can also be used wherever a menu is expected, as items on sub
  // shows below.
  const Json sub = make({{"kind", "submenu"}, {"text", "Altro"}, {"items", {inner}}});
  // A menu has no kind; it just lists its items.
  const Json menu = make({{"items", {open, check}}});

  // After append the menu is open, check, line, sub. prepend puts icon first, and inserting at 5
  // puts the same separator at the end again, so one handle may stand twice in a menu.
  run("append", {{"menu", menu}, {"items", {line, sub}}});
  run("prepend", {{"menu", menu}, {"item", icon}});
  run("insert", {{"menu", menu}, {"item", line}, {"position", 5}});
  EXPECT_EQ(run("items", {{"menu", menu}}), (Json{icon, open, check, line, sub, line}));
  // remove-at answers with the handle it took out.
  EXPECT_EQ(run("remove-at", {{"menu", menu}, {"position", 5}}), line);
  run("remove", {{"menu", menu}, {"item", icon}});
  EXPECT_EQ(run("items", {{"menu", menu}}), (Json{open, check, line, sub}));
  EXPECT_EQ(run("items", {{"menu", sub}}), Json{inner}) << "a submenu is a menu too";
  // get searches submenus too: deep is found inside sub. An unknown id answers null.
  EXPECT_EQ(run("get", {{"menu", menu}, {"id", "deep"}}), inner);
  EXPECT_EQ(run("get", {{"menu", menu}, {"id", "none"}}), nullptr);

  run("set-text", {{"item", open}, {"text", "Apri ora"}});
  run("set-enabled", {{"item", open}, {"enabled", false}});
  run("set-checked", {{"item", check}, {"checked", true}});
  run("set-accelerator", {{"item", open}, {"accelerator", "CmdOrCtrl+O"}});
  run("set-icon", {{"item", icon}, {"icon", nullptr}});
  EXPECT_EQ(run("text", {{"item", open}}), "Apri ora");
  EXPECT_EQ(run("is-enabled", {{"item", open}}), false);
  EXPECT_EQ(run("is-checked", {{"item", check}}), true);
  // Ten changes count: append, prepend, insert, remove-at, remove, and the five set- calls.
  EXPECT_EQ(shell.platform.menuChanges, 10) << "each change is drawn again";

  run("popup", {{"menu", menu}});
  run("set-as-window-menu", {{"menu", menu}});
  ASSERT_EQ(shell.platform.popups.size(), 1u);
  // The popup shows the menu's four remaining entries.
  EXPECT_EQ(shell.platform.popups[0]->entries.size(), 4u);
  // The window menu points to the very object the popup used.
  EXPECT_EQ(shell.platform.windowMenu, shell.platform.popups[0]);
  // null clears the window menu.
  run("set-as-window-menu", {{"menu", nullptr}});
  EXPECT_EQ(shell.platform.windowMenu, nullptr);
}

TEST_F(Menus, RefuseWhatNoMenuCanBeAndChangeNothing) {
  const Json item = make({{"kind", "item"}, {"text", "Voce"}});
  const Json sub = make({{"kind", "submenu"}, {"text", "Sotto"}});
  const Json outer = make({{"kind", "submenu"}, {"text", "Fuori"}, {"items", {sub}}});
  const Json menu = make({{"items", {item}}});
  const Json theirs = make({{"kind", "item"}, {"text", "Altrui"}}, 2);
  const Json image =
      *shell.run("image", "from-rgba", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}});
  struct Case {
    const char* what;
    const char* operation;
    Json args;
  };
  // Each case breaks one rule. Kinds must be known and items need text. Check states and icons
  // belong only to their own kinds. Handles must be of the right kind and view. A submenu may not
  // contain itself. Positions must be in range, accelerators must name a key, text has a length
  // limit, and a popup point must lie within the window.
  const Case cases[] = {
      {"an unknown kind", "new", {{"kind", "radio"}, {"text", "x"}}},
      {"an item without text", "new", {{"kind", "item"}}},
      {"a checked plain item", "new", {{"kind", "item"}, {"text", "x"}, {"checked", true}}},
      {"an icon on a plain item", "new", {{"kind", "item"}, {"text", "x"}, {"icon", image}}},
      {"an image as the icon's menu", "append", {{"menu", image}, {"item", item}}},
      {"a plain item as a menu", "append", {{"menu", item}, {"item", item}}},
      {"a menu as an item", "append", {{"menu", menu}, {"item", menu}}},
      {"another view's item", "append", {{"menu", menu}, {"item", theirs}}},
      {"a submenu into itself", "append", {{"menu", sub}, {"item", sub}}},
      {"a submenu into its own child", "append", {{"menu", sub}, {"item", outer}}},
      {"a position past the end", "insert", {{"menu", menu}, {"item", item}, {"position", 2}}},
      {"a negative position", "remove-at", {{"menu", menu}, {"position", -1}}},
      {"an item not in the menu", "remove", {{"menu", menu}, {"item", sub}}},
      {"a check state of a plain item", "set-checked", {{"item", item}, {"checked", true}}},
      {"an icon of a plain item", "set-icon", {{"item", item}, {"icon", image}}},
      {"an accelerator of no key", "set-accelerator", {{"item", item}, {"accelerator", "Ctrl+"}}},
      {"a text of 300 letters", "set-text", {{"item", item}, {"text", std::string(300, 'a')}}},
      {"a point off the window", "popup", {{"menu", menu}, {"x", -5}, {"y", 0}}},
  };
  // All are refused as malformed. The checks after the loop show that none of them changed a menu
  // or drew anything.
  for (const auto& c : cases) {
    EXPECT_EQ(statusOf(shell.run("menu", c.operation, c.args)), CommandStatus::malformed) << c.what;
  }
  EXPECT_EQ(run("items", {{"menu", menu}}), Json{item});
  EXPECT_EQ(run("items", {{"menu", outer}}), Json{sub});
  EXPECT_EQ(run("text", {{"item", item}}), "Voce");
  EXPECT_EQ(shell.platform.menuChanges, 0);
  EXPECT_TRUE(shell.platform.popups.empty());

  const Json released = make({{"kind", "item"}, {"text", "Via"}});
  ASSERT_TRUE(shell.run("resources", "release", {{"handle", released}}));
  // A released handle no longer names an item.
  EXPECT_EQ(statusOf(shell.run("menu", "text", {{"item", released}})), CommandStatus::malformed);
}

// What a menu reaches is counted wherever a shared submenu stands, and its depth however it is
// built: from the bottom up, from the top down, or by growing a submenu that stands in many
// places. A refused change changes nothing.
TEST_F(Menus, ReachAndDepthAreCappedHoweverTheMenuIsBuilt) {
  // The same 64 leaves are reused in every menu below.
  Json leaves = Json::array();
  for (int i = 0; i < 64; ++i) leaves.push_back(make({{"kind", "item"}, {"text", "Foglia"}}));
  const Json bottom = make({{"kind", "submenu"}, {"text", "Basso"}, {"items", leaves}});
  // 64 x 64 x 64: the same submenu 64 times, each holding the same 64 leaves.
  EXPECT_EQ(statusOf(shell.run("menu", "new",
                               {{"kind", "submenu"},
                                {"text", "Mezzo"},
                                {"items", Json(std::vector<Json>(64, bottom))}})),
            CommandStatus::failed);
  // 15 copies of the 64-leaf submenu reach 15 + 15 * 64 = 975 entries, which is allowed. By the
  // same count, 64 copies reach 64 + 64 * 64 = 4160 and fail.
  const Json middle =
      make({{"kind", "submenu"}, {"text", "Mezzo"}, {"items", std::vector<Json>(15, bottom)}});
  const Json top = make(Json::object());
  run("append", {{"menu", top}, {"item", middle}});
  // A second middle would give top 2 + 2 * 975 = 1952 entries, so it fails and top keeps its one.
  EXPECT_EQ(statusOf(shell.run("menu", "append", {{"menu", top}, {"item", middle}})),
            CommandStatus::failed)
      << "two of a submenu that reaches 975 entries";
  EXPECT_EQ(run("items", {{"menu", top}}), Json{middle});

  // A submenu that stands 15 times grows by 15 entries for each it gets.
  const Json shared = make({{"kind", "submenu"}, {"text", "Condiviso"}});
  // wide holds shared 15 times, so each entry added to shared counts 15 times toward wide's reach.
  const Json wide = make({{"items", std::vector<Json>(15, shared)}});
  run("append", {{"menu", shared}, {"items", leaves}});
  Json more = Json::array();
  for (int i = 0; i < 4; ++i) more.push_back(leaves[i]);
  // With 64 leaves wide reaches 15 + 15 * 64 = 975 entries. Four more would make 15 + 15 * 68 =
  // 1035, which is refused, and shared keeps its 64.
  EXPECT_EQ(statusOf(shell.run("menu", "append", {{"menu", shared}, {"items", more}})),
            CommandStatus::failed);
  EXPECT_EQ(run("items", {{"menu", shared}}).size(), 64u);
  EXPECT_EQ(run("items", {{"menu", wide}}).size(), 15u);

  // From the top down: each new submenu goes into the deepest one, 20 times.
  const Json root = make(Json::object());
  Json deepest = root;
  int placed = 0;
  // Refused appends are malformed and leave deepest where it was, so placed stops growing at
  // kMaxMenuDepth.
  for (int level = 0; level < 20; ++level) {
    const Json next = make({{"kind", "submenu"}, {"text", "Giù"}});
    const auto appended = shell.run("menu", "append", {{"menu", deepest}, {"item", next}});
    if (!appended) {
      EXPECT_EQ(appended.error().status, CommandStatus::malformed);
      continue;
    }
    ++placed;
    deepest = next;
  }
  EXPECT_EQ(placed, static_cast<int>(kMaxMenuDepth));
}

TEST_F(Menus, OfTheOtherDesktopsSaySoByName) {
  const Json menu = make(Json::object());
  for (const char* operation :
       {"set-as-app-menu", "set-as-help-menu", "set-as-windows-menu", "set-native-icon"}) {
    const auto answer = shell.run("menu", operation, {{"menu", menu}});
    ASSERT_FALSE(answer) << operation;
    EXPECT_EQ(answer.error().status, CommandStatus::notOffered) << operation;
    EXPECT_TRUE(answer.error().message.starts_with("not offered on this desktop")) << operation;
  }
}

TEST_F(Menus, TellThePageWhichEntryWasChosen) {
  const Json fav = make({{"kind", "check"}, {"id", "fav"}, {"text", "Preferito"}});
  const Json off = make({{"kind", "item"}, {"id", "off"}, {"text", "Spento"}, {"enabled", false}});
  const Json menu = make({{"items", {fav, off}}});
  // Reaches past the handle into view 1's menu node to get the entry objects that chooseMenuEntry
  // takes.
  const auto node = shell.objects.find<MenuNode>(1, menu.get<Handle>(), ObjectKind::menu);
  ASSERT_TRUE(node);
  auto& entries = (*node)->entries;

  // Choosing the unchecked check entry flips it to checked. The event payload carries its handle,
  // its id and the new state.
  const auto chosen = chooseMenuEntry(shell.objects, 1, *entries[0]);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->event, kMenuChosenEvent);
  EXPECT_EQ(Json::parse(chosen->payload),
            (Json{{"handle", fav}, {"id", "fav"}, {"checked", true}}));
  EXPECT_EQ(run("is-checked", {{"item", fav}}), true);
  // A disabled entry yields no event.
  EXPECT_FALSE(chooseMenuEntry(shell.objects, 1, *entries[1])) << "a disabled entry";
}

}  // namespace
}  // namespace orvella::shell
