/*
 * Assembles the application context from the compiled-in configuration, the permission authority,
 * the icon and the caller's asset table, and derives updater settings from a finished context.
 * Building stops at the first error, and a configuration without windows is one. Reading the
 * updater settings is lenient instead: an absent or wrongly typed entry leaves its field at the
 * default.
 */
#include "desktop/app_context.hpp"

#include <boost/json/value.hpp>

namespace zc::desktop {

Result<AppContext> build_app_context(FrameworkAssetTable assets) {
    auto config = parse_app_config(compiled_app_config_json());
    if (!config) return config.error();
    if (config->windows.empty()) return Error{"configuration: no window"};
    auto authority = build_permission_authority();
    if (!authority) return Error{"permissions: " + authority.error().text};
    // Copied before the return statement moves config away; initialisers run left to right, so a
    // later read would find a moved-from record.
    PackageInfo package = config->package;
    return AppContext{std::move(*config), assets, load_default_window_icon(), std::move(package),
                      std::move(*authority)};
}

UpdaterSettings updater_settings_from(const AppContext& context) {
    UpdaterSettings s;
    s.current_version = context.package.version_text;
    const auto* updater = context.config.plugins.if_contains("updater");
    if (!updater || !updater->is_object()) return s;
    const auto& o = updater->get_object();
    if (const auto* endpoints = o.if_contains("endpoints"); endpoints && endpoints->is_array()) {
        for (const auto& e : endpoints->get_array()) {
            // Entries that are not texts are skipped, and the others keep their order.
            if (e.is_string()) s.endpoints.emplace_back(e.get_string());
        }
    }
    if (const auto* pubkey = o.if_contains("pubkey"); pubkey && pubkey->is_string()) {
        s.pubkey = std::string(pubkey->get_string());
    }
    if (const auto* windows = o.if_contains("windows"); windows && windows->is_object()) {
        if (const auto* mode = windows->get_object().if_contains("installMode"); mode && mode->is_string()) {
            s.install_mode = std::string(mode->get_string());
        }
    }
    return s;
}

}  // namespace zc::desktop
