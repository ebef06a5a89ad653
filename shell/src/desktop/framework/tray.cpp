#include "desktop/framework/tray.hpp"

#include <QKeySequence>
#include <QSystemTrayIcon>

#include <memory>

#include "desktop/framework/application.hpp"
#include "desktop/framework/tray_icon.hpp"

namespace zc::desktop {

bool system_tray_available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

Result<MenuItem> MenuItem::create(std::string id, std::string text, bool enabled,
                                  std::optional<std::string> accelerator) {
    if (id.empty()) return Error{"a menu item needs an id"};
    if (accelerator && QKeySequence::fromString(QString::fromStdString(*accelerator)).isEmpty()) {
        return Error{"invalid accelerator " + *accelerator};
    }
    return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Result<Menu> Menu::with_items(std::vector<MenuItem> items) { return Menu{std::move(items)}; }

Result<TrayIcon*> TrayIconBuilder::build(App& app) {
    if (icon_ && (icon_->width <= 0 || icon_->height <= 0 ||
                  icon_->pixels.size() != static_cast<std::size_t>(icon_->width) * icon_->height * 4)) {
        return Error{"tray icon image of the wrong size"};
    }
    auto tray = std::make_unique<TrayIcon>(app, *this);
    TrayIcon* raw = tray.get();
    app.add_tray(std::move(tray));
    return raw;
}

}  // namespace zc::desktop
