#pragma once
// A tray icon with its menu (QSystemTrayIcon + QMenu). Qt's tray has no id; the framework keeps it.
#include <QObject>

#include <memory>
#include <string>

#include "desktop/framework/tray.hpp"

class QEvent;
class QMenu;
class QSystemTrayIcon;

namespace zc::desktop {

class TrayIcon final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    TrayIcon(App& app, TrayIconBuilder& spec);
    ~TrayIcon() override;

    const std::string& id() const { return id_; }
    App& app() { return app_; }
    QSystemTrayIcon* native() const { return icon_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deliver(TrayIconEvent event);
    void popup_menu();

    App& app_;
    std::string id_;
    bool menu_on_left_click_;
    MenuEventHandler on_menu_;
    TrayIconEventHandler on_icon_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace zc::desktop
