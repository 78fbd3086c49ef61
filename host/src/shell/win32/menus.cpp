/*
 * Turns a menu model into menu handles of the Windows API and maps the user's choice back to its
 * entry. DrawnMenu::draw creates the top handle, and fill walks the model to append separators,
 * submenus and commands. Each command gets the identifier kFirstCommand plus its index in
 * commands_, and each icon bitmap is kept in bitmaps_ so that clear deletes it with the menu.
 * entry reverses that numbering. trackPopupMenu draws a temporary popup, runs it until the user
 * chooses or dismisses it, and calls the callback while the drawn menu still holds its entries.
 */
#include "shell/win32/menus.h"

#include <string>

#include "shell/tray.h"
#include "shell/win32/icons.h"
#include "shell/win32/text.h"

namespace orvella::shell::win32 {
namespace {

// "Ctrl+Shift+Q", as menus show shortcuts here.
std::wstring shortcutText(const std::optional<std::string>& accelerator) {
  // Without an accelerator, or with one that parseAccelerator rejects, the item shows no shortcut
  // column.
  if (!accelerator) return {};
  auto parsed = parseAccelerator(*accelerator);
  if (!parsed) return {};
  std::wstring out;
  // Each modifier is written with a trailing plus, in the order parseAccelerator gives them, and
  // the key comes last: Control and Shift with key "Q" give "Ctrl+Shift+Q".
  for (const auto modifier : parsed->modifiers) {
    switch (modifier) {
      case Accelerator::Modifier::Control:
        out += L"Ctrl+";
        break;
      case Accelerator::Modifier::Alt:
        out += L"Alt+";
        break;
      case Accelerator::Modifier::Shift:
        out += L"Shift+";
        break;
      case Accelerator::Modifier::Super:
        out += L"Win+";
        break;
    }
  }
  return out + wide(parsed->key);
}

// A menu's text shows "&" as a mnemonic mark; the page's texts mean the character itself.
std::wstring menuText(const MenuEntry& entry) {
  std::wstring out;
  for (const wchar_t c : wide(entry.text)) {
    // A doubled ampersand is drawn as one literal "&", so "Save & Quit" is stored as "Save &&
    // Quit".
    if (c == L'&') out += L'&';
    out += c;
  }
  const std::wstring shortcut = shortcutText(entry.accelerator);
  // The tab puts the shortcut in the menu's right-hand column.
  if (!shortcut.empty()) out += L"\t" + shortcut;
  return out;
}

}  // namespace

void DrawnMenu::draw(const MenuNode& menu, bool bar) {
  // Clearing first destroys the earlier handle and bitmaps and restarts the numbering at
  // kFirstCommand.
  clear();
  menu_ = bar ? CreateMenu() : CreatePopupMenu();
  if (menu_ != nullptr) fill(menu_, menu);
}

void DrawnMenu::fill(HMENU into, const MenuNode& menu) {
  // walkMenu keeps to the caps; the entries of a submenu follow it at the next depth.
  std::vector<HMENU> open{into};
  walkMenu(menu, [&](const std::shared_ptr<MenuEntry>& entry, std::size_t at) {
    // Entries below one that is no submenu have no menu to go in.
    if (at >= open.size()) return true;
    // Truncating drops the menus deeper than this entry once the walk comes back up, so a later
    // sibling goes into its own parent and not into the previous submenu.
    open.resize(at + 1);
    HMENU target = open[at];
    const std::wstring text = menuText(*entry);
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    switch (entry->kind) {
      case MenuEntry::Kind::separator:
        AppendMenuW(target, MF_SEPARATOR, 0, nullptr);
        return true;
      case MenuEntry::Kind::submenu: {
        HMENU sub = CreatePopupMenu();
        AppendMenuW(target, MF_POPUP | MF_STRING | (entry->enabled ? 0 : MF_GRAYED),
                    reinterpret_cast<UINT_PTR>(sub), text.c_str());
        // Pushed right after the resize, so the submenu sits at index at + 1, where its children
        // will look.
        open.push_back(sub);
        return true;
      }
      default:
        break;
    }
    // Identifiers follow the order in which items are appended: the third command drawn gets
    // 0x102.
    const UINT id = kFirstCommand + static_cast<UINT>(commands_.size());
    commands_.push_back(entry);
    UINT flags = MF_STRING | (entry->enabled ? MF_ENABLED : MF_GRAYED);
    if (entry->kind == MenuEntry::Kind::check && entry->checked) flags |= MF_CHECKED;
    AppendMenuW(target, flags, id, text.c_str());
    if (entry->kind == MenuEntry::Kind::icon && entry->icon) {
      // The item's bitmap is made at the system's small-icon width.
      const int size = GetSystemMetrics(SM_CXSMICON);
      HBITMAP bitmap =
          menuBitmapOf(entry->icon->rgba, entry->icon->width, entry->icon->height, size);
      if (bitmap != nullptr) {
        bitmaps_.push_back(bitmap);
        item.fMask = MIIM_BITMAP;
        item.hbmpItem = bitmap;
        SetMenuItemInfoW(target, id, FALSE, &item);
      }
    }
    return true;
  });
}

HMENU DrawnMenu::release() {
  HMENU out = menu_;
  menu_ = nullptr;
  return out;
}

void DrawnMenu::clear() {
  if (menu_ != nullptr) DestroyMenu(menu_);  // its submenus with it
  menu_ = nullptr;
  commands_.clear();
  for (HBITMAP bitmap : bitmaps_) DeleteObject(bitmap);
  bitmaps_.clear();
}

std::shared_ptr<MenuEntry> DrawnMenu::entry(UINT id) const {
  // Identifier 0, which the popup returns when it is dismissed, is below kFirstCommand and so
  // gives null, as does any identifier past the last command.
  if (id < kFirstCommand || id - kFirstCommand >= commands_.size()) return nullptr;
  return commands_[id - kFirstCommand];
}

void trackPopupMenu(HWND owner, const MenuNode& menu, POINT at, const MenuChosen& chosen) {
  DrawnMenu drawn;
  drawn.draw(menu, false);
  if (drawn.handle() == nullptr) return;
  SetForegroundWindow(owner);
  // TPM_RETURNCMD makes the call return the chosen identifier instead of posting a command
  // message, and TPM_NONOTIFY holds back the menu's notifications. The choice is therefore handled
  // here, before drawn is destroyed.
  const UINT id = static_cast<UINT>(TrackPopupMenuEx(
      drawn.handle(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr));
  // The system's advice: a message to the owner after the menu, so that it closes properly.
  PostMessageW(owner, WM_NULL, 0, 0);
  // The shared pointer keeps the entry alive during the callback, even though drawn goes away
  // right after.
  if (auto entry = drawn.entry(id); entry && chosen) chosen(*entry);
}

}  // namespace orvella::shell::win32
