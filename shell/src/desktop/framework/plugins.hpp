#pragma once
// The framework's plug-ins: named command sets a page reaches through invoke, the built-in ones
// and the process and update facilities.
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/base/app_handle.hpp"
#include "core/base/result.hpp"

namespace zc::desktop {

class App;
class Window;
struct AppContext;

// What a page's invoke reaches: the command runs on the main thread for the calling window.
struct InvokeContext {
    App& app;
    Window& window;
    const boost::json::object& args;
};
using CommandFn = std::function<Result<boost::json::value>(InvokeContext&)>;

struct Plugin {
    std::string name;  // "process", "updater"; the command key is "plugin:NAME|command"
    std::map<std::string, CommandFn> commands;
};

// What every application has: "app" (name, version, identifier) and "window" (title).
std::vector<Plugin> builtin_plugins();
// The process facility: exit and restart (the permission set lets pages call restart only).
Plugin process_plugin();
// The update facility: its settings come from the context's "updater" entry; the update check
// itself runs natively (the updater thread), so it offers pages no command of its own here.
Plugin updater_plugin();

// The update facility's settings from the context's "updater" plug-in entry and the package version.
UpdaterSettings updater_settings_from(const AppContext& context);

}  // namespace zc::desktop
