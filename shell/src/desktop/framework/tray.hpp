#pragma once
// Tray icons as the application sees them: their events, their menu and the builder that makes one.
#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.hpp"
#include "desktop/framework/window_icon.hpp"

namespace zc::desktop {

class App;
class TrayIcon;

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
    static TrayIconEvent of(TrayEventKind k) {
        TrayIconEvent e;
        e.kind = k;
        return e;
    }
    TrayEventKind kind = TrayEventKind::Click;
    MouseButton button = MouseButton::Left;  // clicks only
    ButtonState state = ButtonState::Up;     // clicks only
    QPoint position;                         // the cursor, in screen coordinates
    QRect rect;                              // the icon's rectangle
    std::string id;                          // the tray icon's id
};

struct MenuEvent {
    std::string id;  // the chosen item's id
};

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;  // a key sequence such as "Ctrl+Q"
    static Result<MenuItem> create(std::string id, std::string text, bool enabled,
                                   std::optional<std::string> accelerator);
};

struct Menu {
    std::vector<MenuItem> items;
    static Result<Menu> with_items(std::vector<MenuItem> items);
};

using MenuEventHandler = std::function<void(App&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(TrayIcon&, const TrayIconEvent&)>;

// Whether the desktop has a tray host (a notification area) now; it may come or go while the
// program runs (Qt shows a tray icon built without one once one is there).
bool system_tray_available();

class TrayIconBuilder {
public:
    explicit TrayIconBuilder(std::string id) : id_(std::move(id)) {}
    TrayIconBuilder& icon(RgbaImage image) { icon_ = std::move(image); return *this; }
    TrayIconBuilder& tooltip(std::string text) { tooltip_ = std::move(text); return *this; }
    TrayIconBuilder& menu(Menu m) { menu_ = std::move(m); return *this; }
    TrayIconBuilder& show_menu_on_left_click(bool on) { menu_on_left_click_ = on; return *this; }
    TrayIconBuilder& on_menu_event(MenuEventHandler h) { on_menu_ = std::move(h); return *this; }
    TrayIconBuilder& on_tray_icon_event(TrayIconEventHandler h) { on_icon_ = std::move(h); return *this; }
    // The icon lives as long as the application; the returned pointer may simply be dropped.
    Result<TrayIcon*> build(App& app);

private:
    friend class TrayIcon;
    std::string id_;
    std::optional<RgbaImage> icon_;
    std::string tooltip_;
    std::optional<Menu> menu_;
    bool menu_on_left_click_ = true;  // the framework's default
    MenuEventHandler on_menu_;
    TrayIconEventHandler on_icon_;
};

}  // namespace zc::desktop
