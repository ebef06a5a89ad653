/*
 * Ties the tray, the main window and the updater to the running application. Setup stores the
 * application handle in the shared state first, then builds the menu and the tray, and starts the
 * updater thread last. A left click on the tray and the open item lead to the same show sequence.
 * Closing the window only hides or minimizes it, so among these handlers the quit item alone ends
 * the program.
 */
#include "desktop/shell/shell_hooks.hpp"

#include "core/base/background_thread.hpp"
#include "core/base/process_exit.hpp"
#include "core/log/log.hpp"
#include "core/update/updater.hpp"
#include "desktop/framework/tray_icon.hpp"

namespace zc::desktop {

Result<void> setup_shell(App& app, const AppStatePtr& state) {
    state->app.put(app.handle());

    auto open = MenuItem::create(std::string(kOpenItemId), std::string(kOpenItemText), true, std::nullopt);
    if (!open) return open.error();
    auto quit = MenuItem::create(std::string(kQuitItemId), std::string(kQuitItemText), true, std::nullopt);
    if (!quit) return quit.error();
    auto menu = Menu::with_items({std::move(*open), std::move(*quit)});
    if (!menu) return menu.error();

    const auto& icon = app.default_window_icon();
    if (!icon) abort_with("[app] нет значка окна по умолчанию");
    auto tray = TrayIconBuilder(std::string(kTrayId))
                    .icon(*icon)
                    .tooltip(std::string(kTrayTooltip))
                    .menu(std::move(*menu))
                    .show_menu_on_left_click(false)
                    .on_menu_event(on_tray_menu)
                    .on_tray_icon_event(on_tray_click)
                    .build(app);
    if (!tray) return tray.error();
    // Setup goes on without a tray area; on_window_close asks again at each close and then
    // minimizes instead of hiding.
    if (!system_tray_available()) report(kNoTrayLine);

    // A detached thread with the default stack.
    if (auto started = start_detached_thread([handle = app.handle()]() mutable { updater_thread_main(std::move(handle)); });
        !started) {
        abort_with("[app] не удалось запустить поток обновления");
    }
    return {};
}

void on_tray_menu(App& app, const MenuEvent& event) {
    if (event.id == kOpenItemId) {
        show_main_window(app);
    } else if (event.id == kQuitItemId) {
        app.exit(0);
    }
}

void on_tray_click(TrayIcon& tray, const TrayIconEvent& event) {
    // Only the release of the left button counts, so a press and its release show the window once,
    // not twice.
    if (event.kind == TrayEventKind::Click && event.button == MouseButton::Left && event.state == ButtonState::Up) {
        show_main_window(tray.app());
    }
}

void on_window_close(Window& window, WindowEvent& event) {
    if (event.kind != WindowEvent::Kind::CloseRequested) return;
    // Refused before the tray is asked about, because both branches below keep the window for
    // show_main_window to bring back.
    event.prevent_close();
    // Hidden with no tray icon to bring it back, the window would be lost, the port held until
    // the program is killed.
    if (system_tray_available()) {
        (void)window.hide();
    } else {
        (void)window.minimize();
    }
}

void show_main_window(App& app) {
    Window* window = app.get_window(kMainWindowLabel);
    if (!window) return;
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
}

}  // namespace zc::desktop
