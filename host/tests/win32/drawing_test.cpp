// The Windows backend's drawing of the menu model as HMENUs and of images as icons, read back
// through the system in the same process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/win32/icons.h"
#include "shell/win32/menus.h"

namespace orvella::shell::win32 {
namespace {

std::shared_ptr<MenuEntry> entry(MenuEntry::Kind kind, std::string id, std::string text) {
  auto made = std::make_shared<MenuEntry>();
  made->kind = kind;
  made->id = std::move(id);
  made->text = std::move(text);
  return made;
}

std::wstring textAt(HMENU menu, UINT position) {
  wchar_t text[256] = L"";
  GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
  return text;
}

TEST(DrawnMenuTest, DrawsEntriesInOrderWithTheirStatesAndFindsThemByCommand) {
  auto open = entry(MenuEntry::Kind::plain, "open", "Apri & chiudi");
  open->accelerator = "CmdOrCtrl+Shift+Q";
  auto check = entry(MenuEntry::Kind::check, "check", "Segna");
  check->checked = true;
  auto off = entry(MenuEntry::Kind::plain, "off", "Spento");
  off->enabled = false;
  auto below = entry(MenuEntry::Kind::plain, "below", "Sotto");
  auto sub = entry(MenuEntry::Kind::submenu, "", "Altro");
  sub->submenu = std::make_shared<MenuNode>(MenuNode{{below}});
  const MenuNode menu{{open, check, entry(MenuEntry::Kind::separator, "", ""), off, sub}};

  DrawnMenu drawn;
  drawn.draw(menu, false);
  HMENU handle = drawn.handle();
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(GetMenuItemCount(handle), 5);

  struct Row {
    UINT position;
    std::wstring text;
    UINT state;  // of MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP
  };
  const Row rows[] = {
      {0, L"Apri && chiudi\tCtrl+Shift+Q", 0},  // "&" shown as itself, the shortcut after a tab
      {1, L"Segna", MF_CHECKED},
      {2, L"", MF_SEPARATOR},
      {3, L"Spento", MF_GRAYED},
      {4, L"Altro", MF_POPUP},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.position);
    EXPECT_EQ(textAt(handle, row.position), row.text);
    const UINT state = GetMenuState(handle, row.position, MF_BYPOSITION);
    for (const UINT flag : {MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP}) {
      // A separator's enabled state means nothing; the system may report either.
      if (flag == MF_GRAYED && row.state == MF_SEPARATOR) continue;
      EXPECT_EQ(state & flag, row.state & flag) << "flag " << flag;
    }
  }
  HMENU submenu = GetSubMenu(handle, 4);
  ASSERT_NE(submenu, nullptr);
  ASSERT_EQ(GetMenuItemCount(submenu), 1);
  EXPECT_EQ(textAt(submenu, 0), L"Sotto");

  // A command identifier leads back to the very entry, which a choice hands to the page.
  const std::vector<std::pair<HMENU, UINT>> commands = {
      {handle, 0}, {handle, 1}, {handle, 3}, {submenu, 0}};
  const std::vector<MenuEntry*> entries = {open.get(), check.get(), off.get(), below.get()};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const UINT id = GetMenuItemID(commands[i].first, static_cast<int>(commands[i].second));
    EXPECT_EQ(drawn.entry(id).get(), entries[i]) << "entry " << i;
  }
  EXPECT_EQ(drawn.entry(0), nullptr);
}

// The pixels of an icon's colour bitmap, BGRA rows top to bottom.
std::vector<std::uint8_t> pixelsOf(HICON icon, int size) {
  ICONINFO info{};
  EXPECT_TRUE(GetIconInfo(icon, &info));
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS),
            size);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return pixels;
}

TEST(IconTest, CentresTheImageOnASquareAndScalesItWithItsColours) {
  // 8 x 4: the left half opaque red, the right half opaque blue.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool red = x < 4;
      rgba.insert(rgba.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255), 255});
    }
  }
  constexpr int kSize = 16;
  OwnedIcon icon(iconOf(rgba, 8, 4, kSize));
  ASSERT_NE(icon.get(), nullptr);
  const auto pixels = pixelsOf(icon.get(), kSize);
  const auto at = [&](int x, int y) {
    return &pixels[(static_cast<std::size_t>(y) * kSize + x) * 4];
  };

  struct Probe {
    int x, y;
    std::uint8_t b, g, r, a;
  };
  const Probe probes[] = {
      {8, 0, 0, 0, 0, 0},       // the margin above the image: transparent
      {8, 15, 0, 0, 0, 0},      // and below it
      {2, 8, 0, 0, 255, 255},   // red on the left, in the system's BGRA order
      {13, 8, 255, 0, 0, 255},  // blue on the right
  };
  for (const auto& probe : probes) {
    SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
    const std::uint8_t* p = at(probe.x, probe.y);
    EXPECT_EQ(p[0], probe.b);
    EXPECT_EQ(p[1], probe.g);
    EXPECT_EQ(p[2], probe.r);
    EXPECT_EQ(p[3], probe.a);
  }
}

}  // namespace
}  // namespace orvella::shell::win32
