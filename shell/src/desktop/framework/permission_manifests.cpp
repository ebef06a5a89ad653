#include "desktop/framework/permission_manifests.hpp"

#include "desktop/framework/permissions.hpp"

namespace zc::desktop {

namespace {

PermissionManifest plugin(std::vector<std::string> commands, const std::vector<std::string>& defaults) {
    PermissionManifest m{std::move(commands), {}};
    for (const auto& command : defaults) m.default_set.push_back("allow-" + kebab_case(command));
    return m;
}

}  // namespace

std::map<std::string, PermissionManifest> stock_manifests() {
    std::map<std::string, PermissionManifest> m;
    m["core"] = {{},
                 {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                  "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                  "core:tray:default"}};
    m["core:app"] = plugin(
        {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
         "framework_version", "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
         "set_app_theme", "set_dock_visibility", "supports_multiple_windows", "version"},
        {"bundle_type", "framework_version", "identifier", "name", "register_listener", "remove_listener",
         "supports_multiple_windows", "version"});
    const std::vector<std::string> event{"emit", "emit_to", "listen", "unlisten"};
    m["core:event"] = plugin(event, event);
    const std::vector<std::string> image{"from_bytes", "from_path", "new", "rgba", "size"};
    m["core:image"] = plugin(image, image);
    const std::vector<std::string> menu{
        "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"};
    m["core:menu"] = plugin(menu, menu);
    const std::vector<std::string> path{"basename", "dirname", "extname", "is_absolute",
                                        "join", "normalize", "resolve", "resolve_directory"};
    m["core:path"] = plugin(path, path);
    m["core:resources"] = plugin({"close"}, {"close"});
    const std::vector<std::string> tray{
        "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"};
    m["core:tray"] = plugin(tray, tray);
    m["core:webview"] = plugin(
        {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
         "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
         "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
         "webview_hide", "webview_position", "webview_show", "webview_size"},
        {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"});
    m["core:window"] = plugin(
        {"activity_name", "available_monitors", "center", "close", "create", "current_monitor", "cursor_position",
         "destroy", "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize",
         "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
         "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible",
         "maximize", "minimize", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
         "request_user_attention", "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top",
         "set_background_color", "set_badge_count", "set_badge_label", "set_closable", "set_content_protected",
         "set_cursor_grab", "set_cursor_icon", "set_cursor_position", "set_cursor_visible", "set_decorations",
         "set_effects", "set_enabled", "set_focus", "set_focusable", "set_fullscreen", "set_fullscreen_on_monitor",
         "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
         "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable", "set_shadow",
         "set_simple_fullscreen", "set_size", "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
         "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
         "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
        {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
         "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
         "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
         "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
         "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"});
    m["process"] = plugin({"exit", "restart"}, {"exit", "restart"});
    const std::vector<std::string> updater{"check", "download", "download_and_install", "install"};
    m["updater"] = plugin(updater, updater);
    return m;
}

}  // namespace zc::desktop
