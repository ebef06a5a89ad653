#include "desktop/framework/plugins.hpp"

#include "desktop/framework/app_context.hpp"
#include "desktop/framework/application.hpp"
#include "desktop/framework/window.hpp"

namespace zc::desktop {

namespace {

Plugin builtin_app_plugin() {
    Plugin p{"app", {}};
    p.commands["name"] = [](InvokeContext& c) -> Result<boost::json::value> {
        return boost::json::value(c.app.context().config.package.name);
    };
    p.commands["version"] = [](InvokeContext& c) -> Result<boost::json::value> {
        return boost::json::value(c.app.context().config.package.version_text);
    };
    p.commands["identifier"] = [](InvokeContext& c) -> Result<boost::json::value> {
        return boost::json::value(c.app.context().config.identifier);
    };
    return p;
}

Plugin builtin_window_plugin() {
    Plugin p{"window", {}};
    p.commands["title"] = [](InvokeContext& c) -> Result<boost::json::value> {
        return boost::json::value(c.window.title());
    };
    return p;
}

}  // namespace

std::vector<Plugin> builtin_plugins() { return {builtin_app_plugin(), builtin_window_plugin()}; }

Plugin process_plugin() {
    Plugin p{"process", {}};
    p.commands["exit"] = [](InvokeContext& c) -> Result<boost::json::value> {
        int code = 0;
        if (const auto* v = c.args.if_contains("code"); v && v->is_int64()) code = static_cast<int>(v->get_int64());
        c.app.exit(code);
        return boost::json::value(nullptr);
    };
    p.commands["restart"] = [](InvokeContext& c) -> Result<boost::json::value> {
        if (auto restarted = c.app.restart(); !restarted) return restarted.error();
        return boost::json::value(nullptr);
    };
    return p;
}

Plugin updater_plugin() { return Plugin{"updater", {}}; }

UpdaterSettings updater_settings_from(const AppContext& context) {
    UpdaterSettings s;
    s.current_version = context.config.package.version_text;
    const auto* updater = context.config.plugins.if_contains("updater");
    if (!updater || !updater->is_object()) return s;
    const auto& o = updater->get_object();
    if (const auto* endpoints = o.if_contains("endpoints"); endpoints && endpoints->is_array()) {
        for (const auto& e : endpoints->get_array()) {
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
