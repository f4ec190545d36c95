// The drawing tests' window and context, opened and closed through the platform layer, and
// glReadPixels behind a finished frame.
#include "tests/render/gl_window.h"

#include "platform/window.h"
#include "render/vid_state.h"

#include <GL/gl.h>

#include <cstddef>

bool GLTest_Open(const char* title, int width, int height)
{
    if (!Plat_WindowInit() || !Plat_WindowOpen(title, width, height, false, false) || !Plat_GLCreateContext())
        return false;
    vid_gl_context = 1;
    return true;
}

void GLTest_Close()
{
    vid_gl_context = 0;
    Plat_GLDeleteContext();
    Plat_WindowClose();
    Plat_WindowShutdown();
}

std::vector<uint8_t> GLTest_ReadPixels(int width, int height, int x, int y)
{
    glFinish();
    std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void GLTest_ReadPixel(int x, int y, uint8_t rgba[4])
{
    glFinish();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}
