// The handles by which a page holds the objects it made (images here): handles that are another
// web view's, released or gone with their document, and the limit per document.
#include "shell/page_objects.h"

#include <gtest/gtest.h>

#include "stand_in_shell.h"

namespace orvella::shell {
namespace {

using tests::StandInShell;

CommandStatus statusOf(const CommandResult& result) {
  return result ? CommandStatus::ok : result.error().status;
}

// A handle stands for its object in the web view that made it, until released or until the
// document goes; any other use is an error that changes nothing.
TEST(Handles, AnswerOnlyTheWebViewThatHoldsThem) {
  StandInShell shell;
  const Json pixels = {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}};
  const auto mine = shell.run("image", "from-rgba", pixels, 1);
  const auto theirs = shell.run("image", "from-rgba", pixels, 2);
  ASSERT_TRUE(mine && theirs);

  for (const Json& wrong : {Json(*theirs), Json(0), Json(-1), Json(99), Json("1"), Json(1.5)}) {
    EXPECT_EQ(statusOf(shell.run("image", "size", {{"image", wrong}}, 1)), CommandStatus::malformed)
        << wrong;
    EXPECT_EQ(statusOf(shell.run("resources", "release", {{"handle", wrong}}, 1)),
              CommandStatus::malformed)
        << wrong;
  }
  EXPECT_EQ(shell.objects.heldBy(2), 1u) << "another view's release took it";

  EXPECT_TRUE(shell.run("resources", "release", {{"handle", *mine}}, 1));
  EXPECT_EQ(statusOf(shell.run("image", "rgba", {{"image", *mine}}, 1)), CommandStatus::malformed);
  EXPECT_EQ(statusOf(shell.run("resources", "release", {{"handle", *mine}}, 1)),
            CommandStatus::malformed);

  // A new document of view 2: what the old one held is gone, and numbers are not given again.
  shell.objects.documentGone(2);
  EXPECT_EQ(shell.objects.heldBy(2), 0u);
  EXPECT_EQ(statusOf(shell.run("image", "size", {{"image", *theirs}}, 2)),
            CommandStatus::malformed);
  const auto next = shell.run("image", "from-rgba", pixels, 2);
  ASSERT_TRUE(next);
  EXPECT_GT(*next, *theirs);
}

TEST(Handles, AreLimitedPerDocument) {
  StandInShell shell;
  const Json pixels = {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 4}}};
  for (std::size_t i = 0; i < PageObjects::kMaxObjects; ++i) {
    ASSERT_TRUE(shell.run("image", "from-rgba", pixels, 1));
  }
  EXPECT_EQ(statusOf(shell.run("image", "from-rgba", pixels, 1)), CommandStatus::failed);
  EXPECT_TRUE(shell.run("image", "from-rgba", pixels, 2));
}

}  // namespace
}  // namespace orvella::shell
