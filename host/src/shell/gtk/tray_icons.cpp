#include "shell/gtk/tray_icons.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace orvella::shell::gtk {

// Every process, and every icon in it, has a name of its own, so each shows as an item.
std::string TrayIcons::nextBusName() {
  return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++made_);
}

Result<TrayIcon*> TrayIcons::makeTrayIcon(AppHandle& app, const config::AppConfig& config,
                                          TrayIconAttributes attributes) {
  if (auto valid = checkTrayIconAttributes(attributes); !valid) {
    return std::unexpected(valid.error());
  }
  const auto& image = attributes.image;
  TrayItemContent content{
      .image = std::make_shared<const Image>(
          Image{image.width, image.height, {image.rgba.begin(), image.rgba.end()}}),
      .ownImage = true,
      .tooltip = attributes.tooltip,
      // Panels list items by this name; the icon shows no text beside it either way.
      .title = attributes.title.value_or(config.productName),
      .passive = false,
      .itemIsMenu = attributes.menuOnLeftClick,
      .menu = std::move(attributes.menu)};
  TrayItemHandlers handlers{
      .pointer = std::move(attributes.onPointerEvent),
      .chosen = [&app, command = std::move(attributes.onMenuCommand)](MenuEntry& entry) {
        if (command) command(app, entry.id);
      }};
  icons_.push_back(std::make_unique<StatusNotifierItem>(app, config, nextBusName(),
                                                        std::move(content), std::move(handlers)));
  return icons_.back().get();
}

namespace {

TrayItemContent contentOf(const PageTrayState& state, const std::shared_ptr<const Image>& own,
                          const config::AppConfig& config) {
  return {.image = state.icon ? state.icon : own,
          .ownImage = !state.icon,
          .tooltip = state.tooltip,
          .title = state.title.value_or(config.productName),
          .passive = !state.visible,
          .itemIsMenu = state.menuOnLeftClick,
          .menu = state.menu ? state.menu : std::make_shared<const MenuNode>()};
}

}  // namespace

// A page's icon: its item, taken off the bus when the page lets go of the icon.
class PageIcon final : public ShownTrayIcon {
 public:
  PageIcon(TrayIcons& icons, std::unique_ptr<StatusNotifierItem> item,
           std::shared_ptr<const Image> own, const config::AppConfig& config)
      : icons_(icons), item_(std::move(item)), own_(std::move(own)), config_(config) {
    icons_.pageIcons_.push_back(item_.get());
  }
  ~PageIcon() override { std::erase(icons_.pageIcons_, item_.get()); }
  void update(const PageTrayState& state) override { item_->show(contentOf(state, own_, config_)); }

 private:
  TrayIcons& icons_;
  std::unique_ptr<StatusNotifierItem> item_;
  std::shared_ptr<const Image> own_;
  const config::AppConfig& config_;
};

std::unique_ptr<ShownTrayIcon> TrayIcons::showPageIcon(AppHandle& app,
                                                       const config::AppConfig& config,
                                                       const PageTrayState& state,
                                                       TrayItemHandlers handlers) {
  const auto& image = config.trayIcon.icon;
  auto own = std::make_shared<const Image>(
      Image{image.width, image.height, {image.rgba.begin(), image.rgba.end()}});
  auto item = std::make_unique<StatusNotifierItem>(
      app, config, nextBusName(), contentOf(state, own, config), std::move(handlers));
  return std::make_unique<PageIcon>(*this, std::move(item), std::move(own), config);
}

void TrayIcons::menusChanged() {
  for (StatusNotifierItem* item : pageIcons_) item->menusChanged();
}

}  // namespace orvella::shell::gtk
