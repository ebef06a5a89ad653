#pragma once
// The application configuration in the framework's JSON form, read into plain records.
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.hpp"
#include "core/update/update_semver.hpp"

namespace zc::desktop {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
// "#RRGGBB" or "#RRGGBBAA".
Result<Rgba> parse_colour(std::string_view text);

enum class Theme { System, Light, Dark };

struct WindowConfig {
    std::string label = "main";
    std::string url;  // an external http(s) address
    std::string title;
    double width = 800, height = 600;  // logical pixels of the content area
    std::optional<double> min_width, min_height, max_width, max_height;
    bool center = false;
    Theme theme = Theme::System;
    std::optional<Rgba> background;
};

struct PackageInfo {
    std::string name;
    std::string package_name;
    std::vector<std::string> authors;
    std::string description;
    SemVer version;
    std::string version_text;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    bool with_global_api = false;
    std::optional<std::string> csp;
    bool freeze_prototype = false;
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    PackageInfo package;
    boost::json::object plugins;  // settings per plug-in name ("updater")
};

// Reads the configuration text; the error names what is missing or malformed.
Result<AppConfig> parse_app_config(std::string_view json);

}  // namespace zc::desktop
