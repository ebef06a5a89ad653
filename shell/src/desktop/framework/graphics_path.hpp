#pragma once
// How the window draws: through OpenGL when there is a GPU behind it, through Qt Quick's software
// renderer (and with it Chromium's software compositor) when OpenGL is only a software rasterizer
// such as Mesa's llvmpipe. There, every frame of the page went through the rasterizer twice, once
// for Chromium's compositor and once for the widget's scene, at well over a core per call.
#include <string_view>

namespace zc::desktop {

/** Whether an OpenGL GL_RENDERER text names a software rasterizer rather than a GPU. */
bool is_software_gl_renderer(std::string_view renderer);

/**
 * Chooses the software path when OpenGL has no GPU behind it (or no OpenGL works at all). Called
 * after the application object and before the first web view; a Qt Quick backend the user set
 * (QT_QUICK_BACKEND) is left as it is.
 */
void choose_graphics_path();

}  // namespace zc::desktop
