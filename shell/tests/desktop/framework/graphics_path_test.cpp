// How the window tells a software OpenGL rasterizer from a GPU.
#include <gtest/gtest.h>

#include "desktop/framework/graphics_path.hpp"

using namespace zc::desktop;

TEST(GraphicsPath, SoftwareRasterizersAreToldFromGpus) {
    struct Case {
        const char* renderer;
        bool software;
    };
    constexpr Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa OffScreen swrast", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
        {"Microsoft Basic Render Driver", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        // LLVM in a GPU's name is its shader compiler, not llvmpipe.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software) << c.renderer;
}
