#include "desktop/framework/tray_icon.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "desktop/framework/application.hpp"

namespace zc::desktop {

namespace {

std::optional<MouseButton> button_of(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return MouseButton::Left;
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    default: return std::nullopt;
    }
}

// Qt's XEmbed tray icon (the private widget named "QSystemTrayIconSys") reports a click and opens
// the menu on the button press. Desktop trays act on the release, so the framework watches that
// widget's mouse events itself. Can go when Qt's XEmbed tray acts on release, or is gone.
bool is_xembed_tray_widget(QObject* o) {
    return o->isWidgetType() && o->objectName() == QLatin1String("QSystemTrayIconSys");
}

}  // namespace

TrayIcon::TrayIcon(App& app, TrayIconBuilder& spec)
    : app_(app),
      id_(spec.id_),
      menu_on_left_click_(spec.menu_on_left_click_),
      on_menu_(std::move(spec.on_menu_)),
      on_icon_(std::move(spec.on_icon_)),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    if (spec.icon_) icon_->setIcon(QIcon(QPixmap::fromImage(to_qimage(*spec.icon_))));
    icon_->setToolTip(QString::fromStdString(spec.tooltip_));
    if (spec.menu_) {
        menu_ = std::make_unique<QMenu>();
        for (const auto& item : spec.menu_->items) {
            QAction* action = menu_->addAction(QString::fromStdString(item.text));
            action->setEnabled(item.enabled);
            if (item.accelerator) action->setShortcut(QKeySequence::fromString(QString::fromStdString(*item.accelerator)));
            QObject::connect(action, &QAction::triggered, this, [this, id = item.id] {
                if (on_menu_) on_menu_(app_, MenuEvent{id});
            });
        }
        icon_->setContextMenu(menu_.get());
    }
    // Trays reached over D-Bus (StatusNotifierItem) report activations; the host shows the menu.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        TrayIconEvent e;
        switch (r) {
        case QSystemTrayIcon::Trigger: e.button = MouseButton::Left; break;
        case QSystemTrayIcon::Context: e.button = MouseButton::Right; break;
        case QSystemTrayIcon::MiddleClick: e.button = MouseButton::Middle; break;
        case QSystemTrayIcon::DoubleClick: e.kind = TrayEventKind::DoubleClick; break;
        default: return;
        }
        if (r == QSystemTrayIcon::Trigger && menu_on_left_click_) popup_menu();
        deliver(e);
    });
    qApp->installEventFilter(this);
    icon_->show();
}

TrayIcon::~TrayIcon() {
    if (qApp) qApp->removeEventFilter(this);
    if (icon_) icon_->hide();
}

void TrayIcon::popup_menu() {
    if (menu_) menu_->popup(QCursor::pos());
}

void TrayIcon::deliver(TrayIconEvent event) {
    event.id = id_;
    event.position = QCursor::pos();
    event.rect = icon_->geometry();
    if (on_icon_) on_icon_(*this, event);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (!is_xembed_tray_widget(watched)) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto button = button_of(static_cast<QMouseEvent*>(event)->button());
        if (!button) return true;
        const bool up = event->type() == QEvent::MouseButtonRelease;
        if (up && (*button == MouseButton::Right || (*button == MouseButton::Left && menu_on_left_click_))) {
            popup_menu();
        }
        TrayIconEvent e;
        e.button = *button;
        e.state = up ? ButtonState::Up : ButtonState::Down;
        deliver(e);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        TrayIconEvent e;
        e.kind = TrayEventKind::DoubleClick;
        if (const auto button = button_of(static_cast<QMouseEvent*>(event)->button())) e.button = *button;
        deliver(e);
        return true;
    }
    case QEvent::Enter: deliver(TrayIconEvent::of(TrayEventKind::Enter)); return false;
    case QEvent::Leave: deliver(TrayIconEvent::of(TrayEventKind::Leave)); return false;
    case QEvent::MouseMove: deliver(TrayIconEvent::of(TrayEventKind::Move)); return false;
    default: return false;
    }
}

}  // namespace zc::desktop
