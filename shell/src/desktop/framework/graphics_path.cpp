#include "desktop/framework/graphics_path.hpp"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace zc::desktop {

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// GL_RENDERER of a context made for the default surface format, or nothing when none can be made.
std::optional<std::string> gl_renderer() {
    QOpenGLContext context;
    if (!context.create()) return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::string renderer = text ? text : "";
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool is_software_gl_renderer(std::string_view renderer) {
    // The names the software rasterizers give themselves: Mesa's, Chromium's and Windows' own.
    static constexpr std::string_view kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                     "swiftshader", "microsoft basic render"};
    return std::any_of(std::begin(kSoftware), std::end(kSoftware),
                       [&](std::string_view name) { return contains_ignoring_case(renderer, name); });
}

void choose_graphics_path() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) return;
    if (const auto renderer = gl_renderer(); renderer && !is_software_gl_renderer(*renderer)) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace zc::desktop
