// Error message box over SDL_ShowSimpleMessageBox, with standard error as the fallback.
#include "platform/msgbox.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A display exists when X or Wayland is named and SDL has not been told to stay headless.
static bool DisplayAvailable()
{
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
        return false;
    const char* x_display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x_display && x_display[0]) || (wayland && wayland[0]);
}

void Plat_ShowErrorBox(const char* caption, const char* text)
{
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    if (DisplayAvailable())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
