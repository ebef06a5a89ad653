#pragma once
// The program's hooks into the framework: the setup hook (handle into the shared state, tray icon
// and menu, updater thread), the tray and window handlers, and the show sequence of the window "main".
#include <string_view>

#include "core/base/result.hpp"
#include "core/server/app_state.hpp"
#include "desktop/framework/application.hpp"
#include "desktop/framework/tray.hpp"
#include "desktop/framework/window.hpp"

namespace zc::desktop {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kTrayId = "main-tray";
inline constexpr std::string_view kTrayTooltip = "Zorvik Call";
inline constexpr std::string_view kOpenItemId = "open";
inline constexpr std::string_view kOpenItemText = "Открыть Zorvik Call";
inline constexpr std::string_view kQuitItemId = "quit";
inline constexpr std::string_view kQuitItemText = "Выход";
inline constexpr std::string_view kNoTrayLine = "[tray] области уведомлений нет: окно при закрытии сворачивается";

// Called once on the main thread when the event loop starts.
Result<void> setup_shell(App& app, const AppStatePtr& state);
void on_tray_menu(App& app, const MenuEvent& event);
void on_tray_click(TrayIcon& tray, const TrayIconEvent& event);
// Closing hides the window to the tray; on a desktop without a tray host it minimizes it instead,
// so the window stays reachable from the task bar.
void on_window_close(Window& window, WindowEvent& event);
// Show, unminimize and focus the window "main", each step whatever became of the one before;
// nothing when there is no such window.
void show_main_window(App& app);

}  // namespace zc::desktop
