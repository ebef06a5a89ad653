#include "desktop/framework/app_config.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "core/base/hex_digit.hpp"

namespace json = boost::json;

namespace zc::desktop {

namespace {

struct Missing {
    std::string what;
};

const json::value& member(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v) throw Missing{std::string(key)};
    return *v;
}
std::string text(const json::object& o, std::string_view key) {
    const auto& v = member(o, key);
    if (!v.is_string()) throw Missing{std::string(key) + " (text)"};
    return std::string(v.get_string());
}
double number(const json::value& v, std::string_view key) {
    if (!v.is_number()) throw Missing{std::string(key) + " (number)"};
    return v.to_number<double>();
}
std::optional<double> optional_number(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || v->is_null()) return std::nullopt;
    return number(*v, key);
}
bool flag(const json::object& o, std::string_view key, bool fallback) {
    const auto* v = o.if_contains(key);
    if (!v) return fallback;
    if (!v->is_bool()) throw Missing{std::string(key) + " (true or false)"};
    return v->get_bool();
}
const json::object& object(const json::object& o, std::string_view key) {
    const auto& v = member(o, key);
    if (!v.is_object()) throw Missing{std::string(key) + " (object)"};
    return v.get_object();
}
std::vector<std::string> texts(const json::object& o, std::string_view key) {
    const auto& v = member(o, key);
    if (!v.is_array()) throw Missing{std::string(key) + " (list)"};
    std::vector<std::string> out;
    for (const auto& item : v.get_array()) {
        if (!item.is_string()) throw Missing{std::string(key) + " (list of texts)"};
        out.emplace_back(item.get_string());
    }
    return out;
}

WindowConfig read_window(const json::object& o) {
    WindowConfig w;
    if (o.contains("label")) w.label = text(o, "label");
    w.url = text(o, "url");
    if (!(w.url.starts_with("http://") || w.url.starts_with("https://"))) throw Missing{"url (an http or https address)"};
    w.title = text(o, "title");
    if (o.contains("width")) w.width = number(member(o, "width"), "width");
    if (o.contains("height")) w.height = number(member(o, "height"), "height");
    w.min_width = optional_number(o, "minWidth");
    w.min_height = optional_number(o, "minHeight");
    w.max_width = optional_number(o, "maxWidth");
    w.max_height = optional_number(o, "maxHeight");
    w.center = flag(o, "center", false);
    if (o.contains("theme")) {
        const auto theme = text(o, "theme");
        if (theme == "dark") w.theme = Theme::Dark;
        else if (theme == "light") w.theme = Theme::Light;
        else throw Missing{"theme (dark or light)"};
    }
    if (o.contains("backgroundColor")) {
        auto colour = parse_colour(text(o, "backgroundColor"));
        if (!colour) throw Missing{"backgroundColor (" + colour.error().text + ")"};
        w.background = *colour;
    }
    return w;
}

}  // namespace

Result<Rgba> parse_colour(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return Error{"not a colour: " + std::string(text)};
    if (text[0] != '#') return Error{"not a colour: " + std::string(text)};
    std::uint8_t bytes[4] = {0, 0, 0, 0xFF};
    for (std::size_t i = 1, b = 0; i < text.size(); i += 2, ++b) {
        const int hi = hex_digit_value(text[i]), lo = hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0) return Error{"not a colour: " + std::string(text)};
        bytes[b] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Rgba{bytes[0], bytes[1], bytes[2], bytes[3]};
}

Result<AppConfig> parse_app_config(std::string_view text_in) {
    boost::system::error_code ec;
    const json::value root = json::parse(text_in, ec);
    if (ec) return Error{"configuration: " + ec.message()};
    if (!root.is_object()) return Error{"configuration: not an object"};
    try {
        const auto& o = root.get_object();
        AppConfig c;
        c.product_name = text(o, "productName");
        c.version = text(o, "version");
        c.identifier = text(o, "identifier");
        c.frontend_dist = text(object(o, "build"), "frontendDist");
        const auto& app = object(o, "app");
        for (const auto& w : member(app, "windows").as_array()) {
            if (!w.is_object()) throw Missing{"windows (list of objects)"};
            c.windows.push_back(read_window(w.get_object()));
        }
        c.with_global_api = flag(app, "withGlobalApi", false);
        const auto& security = object(app, "security");
        if (const auto* csp = security.if_contains("csp"); csp && !csp->is_null()) c.csp = text(security, "csp");
        c.freeze_prototype = flag(security, "freezePrototype", false);
        c.bundle_icons = texts(object(o, "bundle"), "icon");
        const auto& package = object(o, "package");
        c.package.name = text(package, "name");
        c.package.package_name = text(package, "packageName");
        c.package.authors = texts(package, "authors");
        c.package.description = text(package, "description");
        c.package.version_text = text(package, "version");
        auto version = parse_semver(c.package.version_text);
        if (!version) return Error{"configuration: package version: not a version: " + c.package.version_text};
        c.package.version = *version;
        if (const auto* plugins = o.if_contains("plugins")) {
            if (!plugins->is_object()) throw Missing{"plugins (object)"};
            c.plugins = plugins->get_object();
        }
        return c;
    } catch (const Missing& m) {
        return Error{"configuration: missing or malformed " + m.what};
    } catch (const std::exception& e) {
        return Error{std::string("configuration: ") + e.what()};
    }
}

}  // namespace zc::desktop
