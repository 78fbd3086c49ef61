#include "shell/tray.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace orvella::shell {
namespace {

struct ModifierName {
  std::string_view name;
  Accelerator::Modifier modifier;
};

// Modifier names, compared without regard to case. On this side of the seam "Cmd" means the
// primary modifier, which is Control outside macOS.
constexpr ModifierName kModifierNames[] = {
    {"cmdorctrl", Accelerator::Modifier::Control},
    {"commandorcontrol", Accelerator::Modifier::Control},
    {"ctrl", Accelerator::Modifier::Control},
    {"control", Accelerator::Modifier::Control},
    {"cmd", Accelerator::Modifier::Control},
    {"command", Accelerator::Modifier::Control},
    {"super", Accelerator::Modifier::Super},
    {"meta", Accelerator::Modifier::Super},
    {"alt", Accelerator::Modifier::Alt},
    {"option", Accelerator::Modifier::Alt},
    {"shift", Accelerator::Modifier::Shift},
};

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Well-formed UTF-8 without NUL: shortest forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return false;
    std::size_t length = 1;
    char32_t code = lead;
    if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4, code = lead & 0x07;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3, code = lead & 0x0f;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2, code = lead & 0x1f;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += length;
  }
  return true;
}

// One character, or a named key such as "F5", "Space" or "PageUp".
bool isKey(std::string_view key) {
  if (key.empty() || !isUtf8(key)) return false;
  const auto lead = static_cast<unsigned char>(key[0]);
  const std::size_t charLength = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  if (key.size() == charLength) return lead > 0x20 || lead >= 0x80;
  return std::ranges::all_of(key, [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

Result<Accelerator> parseAccelerator(std::string_view text) {
  Accelerator out;
  std::string_view rest = text;
  while (true) {
    const auto plus = rest.find('+');
    // A lone "+" at the end is the key itself ("Ctrl++").
    if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
    const std::string name = lowered(rest.substr(0, plus));
    const auto* known = std::ranges::find(kModifierNames, name, &ModifierName::name);
    if (known == std::end(kModifierNames)) {
      return std::unexpected("unknown modifier in the accelerator \"" + std::string(text) + "\"");
    }
    if (std::ranges::find(out.modifiers, known->modifier) == out.modifiers.end()) {
      out.modifiers.push_back(known->modifier);
    }
    rest.remove_prefix(plus + 1);
  }
  if (!isKey(rest)) {
    return std::unexpected("no key in the accelerator \"" + std::string(text) + "\"");
  }
  out.key = std::string(rest);
  return out;
}

Result<> checkMenuItem(const MenuEntry& item) {
  if (item.id.empty()) return std::unexpected("a menu item needs an identifier");
  if (!isUtf8(item.id)) return std::unexpected("a menu item's identifier is not UTF-8 text");
  if (!isUtf8(item.text)) {
    return std::unexpected("the label of the menu item " + item.id + " is not UTF-8 text");
  }
  if (item.accelerator) {
    if (auto parsed = parseAccelerator(*item.accelerator); !parsed) {
      return std::unexpected("menu item " + item.id + ": " + parsed.error());
    }
  }
  return {};
}

Result<> checkMenu(const MenuNode& menu) {
  for (const auto& item : menu.entries) {
    if (!item) return std::unexpected("a menu entry holds no item");
  }
  return {};
}

Result<std::shared_ptr<MenuEntry>> makeCheckedMenuItem(MenuEntry item) {
  item.kind = MenuEntry::Kind::plain;
  if (auto valid = checkMenuItem(item); !valid) return std::unexpected(valid.error());
  return std::make_shared<MenuEntry>(std::move(item));
}

Result<std::shared_ptr<const MenuNode>> makeCheckedMenu(
    std::vector<std::shared_ptr<MenuEntry>> items) {
  MenuNode menu{std::move(items)};
  if (auto valid = checkMenu(menu); !valid) return std::unexpected(valid.error());
  return std::make_shared<const MenuNode>(std::move(menu));
}

Result<> checkTrayIconAttributes(const TrayIconAttributes& attributes) {
  const auto& image = attributes.image;
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected("the tray image is not a whole RGBA image of " +
                           std::to_string(image.width) + " x " + std::to_string(image.height) +
                           " pixels");
  }
  if (attributes.tooltip && !isUtf8(*attributes.tooltip)) {
    return std::unexpected("the tray tooltip is not UTF-8 text");
  }
  if (attributes.title && !isUtf8(*attributes.title)) {
    return std::unexpected("the tray title is not UTF-8 text");
  }
  if (!attributes.menu) return std::unexpected("the tray icon has no menu");
  return checkMenu(*attributes.menu);
}

}  // namespace orvella::shell
