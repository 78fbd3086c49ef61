// The page's notification-area icons through the shell's table: making one with everything it
// can show, changing it live, finding and removing it by identifier, the folder for its files,
// and what a page cannot do to an icon.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "stand_in_shell.h"

namespace orvella::shell {
namespace {

namespace fs = std::filesystem;
using tests::StandInShell;

CommandStatus statusOf(const CommandResult& result) {
  return result ? CommandStatus::ok : result.error().status;
}

struct Trays : ::testing::Test {
  void SetUp() override {
    home = fs::temp_directory_path() / ("orvella-trays-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    shell.platform.home = home.string();
    own = home / shell.app.config().identifier;
  }
  void TearDown() override { fs::remove_all(home); }

  Json run(const char* area, const char* operation, const Json& args, ViewId view = 1) {
    const auto result = shell.run(area, operation, args, view);
    EXPECT_TRUE(result) << operation << " " << args << ": " << result.error().message;
    return result.value_or(Json("an error"));
  }

  fs::path home;  // every standard folder of the stand-in platform, the cache among them
  fs::path own;   // the program's own cache folder
  StandInShell shell;
};

TEST_F(Trays, ShowWhatThePageGivesAndChangeLive) {
  const Json image =
      run("image", "from-rgba", {{"width", 1}, {"height", 1}, {"rgba", {9, 8, 7, 255}}});
  const Json item = run("menu", "new", {{"kind", "item"}, {"id", "hi"}, {"text", "Ciao"}});
  const Json menu = run("menu", "new", {{"items", {item}}});
  const Json tray = run("tray", "new",
                        {{"id", "mio"},
                         {"icon", image},
                         {"menu", menu},
                         {"tooltip", "Suggerimento"},
                         {"menuOnLeftClick", false}});
  ASSERT_TRUE(shell.platform.trayIcons.contains("mio"));
  const auto& shown = shell.platform.trayIcons.at("mio");
  EXPECT_EQ(shown.icon->rgba, (std::vector<std::uint8_t>{9, 8, 7, 255}));
  EXPECT_EQ(shown.menu->entries.size(), 1u);
  EXPECT_EQ(shown.tooltip, "Suggerimento");
  EXPECT_FALSE(shown.menuOnLeftClick);
  EXPECT_TRUE(shown.visible);

  run("tray", "set-tooltip", {{"tray", tray}, {"tooltip", "Altro"}});
  run("tray", "set-title", {{"tray", tray}, {"title", "Titolo"}});
  run("tray", "set-visible", {{"tray", tray}, {"visible", false}});
  run("tray", "set-icon", {{"tray", tray}, {"icon", nullptr}});
  run("tray", "set-menu", {{"tray", tray}, {"menu", nullptr}});
  run("tray", "set-menu-on-left-click", {{"tray", tray}, {"onLeftClick", true}});
  run("tray", "set-icon-as-template", {{"tray", tray}, {"asTemplate", true}});
  run("tray", "set-temp-dir", {{"tray", tray}, {"path", (own / "icone" / "mie").string()}});
  const auto& changed = shell.platform.trayIcons.at("mio");
  EXPECT_EQ(changed.tooltip, "Altro");
  EXPECT_EQ(changed.title, "Titolo");
  EXPECT_FALSE(changed.visible);
  EXPECT_EQ(changed.icon, nullptr);
  EXPECT_EQ(changed.menu, nullptr);
  EXPECT_TRUE(changed.menuOnLeftClick && changed.iconAsTemplate);
  for (const fs::path& made : {own, own / "icone", own / "icone" / "mie"}) {
    EXPECT_TRUE(fs::is_directory(made)) << made;
#ifndef _WIN32  // Windows has no mode bits: the user's profile folder's access list keeps these
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
#endif
  }

  EXPECT_EQ(run("tray", "get-by-id", {{"id", "mio"}}), tray);
  EXPECT_EQ(run("tray", "get-by-id", {{"id", "mio"}}, 2), nullptr) << "another page's icon";
  EXPECT_EQ(run("tray", "remove-by-id", {{"id", "mio"}}, 2), false);
  EXPECT_EQ(run("tray", "remove-by-id", {{"id", "mio"}}), true);
  EXPECT_TRUE(shell.platform.trayIcons.empty());
  EXPECT_EQ(statusOf(shell.run("tray", "set-tooltip", {{"tray", tray}, {"tooltip", "x"}})),
            CommandStatus::malformed);
}

// An icon goes with the handle that holds it: released, or its document gone.
TEST_F(Trays, GoWithTheirHandleAndTheirDocument) {
  const Json first = run("tray", "new", Json::object());
  const Json second = run("tray", "new", Json::object());
  run("tray", "new", {{"id", "altro"}}, 2);
  EXPECT_EQ(shell.platform.trayIcons.size(), 3u) << "each gets an identifier of its own";
  run("resources", "release", {{"handle", first}});
  EXPECT_EQ(shell.platform.trayIcons.size(), 2u);
  shell.objects.documentGone(1);
  EXPECT_EQ(shell.platform.trayIcons.size(), 1u);
  EXPECT_EQ(statusOf(shell.run("tray", "set-visible", {{"tray", second}, {"visible", true}})),
            CommandStatus::malformed);
}

TEST_F(Trays, RefuseWhatNoIconCanShowAndShowNothing) {
  const Json image =
      run("image", "from-rgba", {{"width", 1}, {"height", 1}, {"rgba", {0, 0, 0, 0}}});
  const Json item = run("menu", "new", {{"kind", "item"}, {"text", "x"}});
  fs::create_directories(own / "real");
  struct Case {
    const char* what;
    Json args;
  };
  std::vector<Case> cases = {
      {"an image as its menu", {{"menu", image}}},
      {"a plain item as its menu", {{"menu", item}}},
      {"a menu as its icon", {{"icon", item}}},
      {"a tooltip of 300 letters", {{"tooltip", std::string(300, 'a')}}},
      {"a folder outside the home", {{"tempDir", "/tmp/orvella-icons"}}},
      {"the home itself", {{"tempDir", home.string()}}},
      {"the autostart folder", {{"tempDir", (home / ".config" / "autostart").string()}}},
      {"the cache folder itself", {{"tempDir", home.string() + "/"}}},
      {"a folder beside the program's own", {{"tempDir", (home / "it.orvella.drive2").string()}}},
      {"a relative folder", {{"tempDir", "icone"}}},
      {"a folder with ..", {{"tempDir", (own / "a" / ".." / ".." / "b").string()}}},
      {"a visibility of text", {{"visible", "sì"}}},
  };
  // Windows lets only privileged users or developer mode make links (Wine none at all).
  std::error_code linking;
  fs::create_directory_symlink(own / "real", own / "link", linking);
#ifdef _WIN32
  if (linking) std::cout << "no link could be made (" << linking.message() << "): not tried\n";
#else
  ASSERT_FALSE(linking) << linking.message();
#endif
  if (!linking) {
    cases.push_back({"a folder through a link", {{"tempDir", (own / "link" / "icone").string()}}});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(statusOf(shell.run("tray", "new", c.args)), CommandStatus::malformed) << c.what;
  }
  EXPECT_TRUE(shell.platform.trayIcons.empty());
  EXPECT_FALSE(fs::exists("/tmp/orvella-icons"));
  EXPECT_FALSE(fs::exists(home / ".config")) << "a refused folder is not made";
  EXPECT_FALSE(fs::exists(own / "real" / "icone"));
  run("tray", "new", {{"id", "uno"}});
  EXPECT_EQ(statusOf(shell.run("tray", "new", {{"id", "uno"}})), CommandStatus::malformed)
      << "an identifier taken";
}

}  // namespace
}  // namespace orvella::shell
