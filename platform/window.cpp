// Main window and OpenGL context over SDL2 (see window.h for what it stands in for and what it
// cannot do).
#include "platform/window.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static SDL_Window* main_window = nullptr;
static SDL_GLContext gl_context = nullptr;
static bool video_started = false;
static bool window_minimized = false;
static char window_error[256] = "";
// The full-screen size asked for when the window was opened (a display change to it).
static int fullscreen_width = 0, fullscreen_height = 0;
static bool fullscreen_desktop = false;
// A full-screen size the display has no mode of: the window takes the desktop's mode and the
// picture is letterboxed into it.
static bool fullscreen_scaled = false;
// A focus loss is handed out as two events: the kill-focus one waits here for the next take.
static bool killfocus_pending = false;

static void SetError(const char* what)
{
    snprintf(window_error, sizeof window_error, "%s: %s", what, SDL_GetError());
}

const char* Plat_WindowError()
{
    return window_error;
}

bool Plat_WindowInit()
{
    if (video_started)
        return true;
    // The close button asks first (the video driver's confirmation); only an explicit answer,
    // or a signal to the process, ends it.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The video driver decides what a focus loss does to a full-screen window.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        SetError("SDL video");
        return false;
    }
    video_started = true;
    return true;
}

void Plat_WindowShutdown()
{
    Plat_GLDeleteContext();
    Plat_WindowClose();
    if (video_started)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_started = false;
}

// The sizes a full-screen mode list always carries: where the display has no mode of one,
// it is shown at the desktop's own mode, scaled up into a letterboxed picture.
static const int standard_sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
constexpr int STANDARD_SIZE_COUNT = int(sizeof standard_sizes / sizeof standard_sizes[0]);

static bool DisplayHasSize(int width, int height)
{
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height)
            return true;
    }
    return false;
}

static int DesktopBits()
{
    int width, height, bpp;
    Plat_DesktopMode(&width, &height, &bpp);
    return bpp;
}

// The standard sizes the display lacks, in order; the index-th of them, false past the last.
static bool MissingStandardSize(int index, int* width, int* height)
{
    for (int i = 0; i < STANDARD_SIZE_COUNT; i++) {
        if (DisplayHasSize(standard_sizes[i][0], standard_sizes[i][1]))
            continue;
        if (index-- == 0) {
            *width = standard_sizes[i][0];
            *height = standard_sizes[i][1];
            return true;
        }
    }
    return false;
}

bool Plat_DisplayModeAt(int index, int* width, int* height, int* bpp)
{
    if (!video_started || index < 0)
        return false;
    // The standard sizes come first, so that a display with more modes than the mode list
    // holds cannot crowd them out; then the display's own modes.
    if (MissingStandardSize(index, width, height)) {
        *bpp = DesktopBits();
        return true;
    }
    int missing = 0;
    for (int w, h; MissingStandardSize(missing, &w, &h);)
        missing++;
    index -= missing;
    if (index >= SDL_GetNumDisplayModes(0))
        return false;
    SDL_DisplayMode mode;
    if (SDL_GetDisplayMode(0, index, &mode) != 0)
        return false;
    *width = mode.w;
    *height = mode.h;
    *bpp = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    // As for the desktop: a mode reported without its bits is a true-colour one.
    if (*bpp == 0)
        *bpp = 24;
    return true;
}

void Plat_LetterboxRect(int picture_width, int picture_height, int drawable_width, int drawable_height,
                        PlatPictureRect* rect)
{
    *rect = PlatPictureRect{0, 0, drawable_width, drawable_height};
    if (picture_width <= 0 || picture_height <= 0 || drawable_width <= 0 || drawable_height <= 0)
        return;
    // The largest picture of the mode's shape that fits, centred; the rest stays black.
    const int64_t by_width = int64_t(drawable_width) * picture_height;
    const int64_t by_height = int64_t(drawable_height) * picture_width;
    if (by_width > by_height)
        rect->width = static_cast<int>(by_height / picture_height);
    else
        rect->height = static_cast<int>(by_width / picture_width);
    rect->x = (drawable_width - rect->width) / 2;
    rect->y = (drawable_height - rect->height) / 2;
}

void Plat_DesktopMode(int* width, int* height, int* bpp)
{
    SDL_DisplayMode mode{};
    if (!video_started || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        *width = 640;
        *height = 480;
        *bpp = 32;
        return;
    }
    *width = mode.w;
    *height = mode.h;
    *bpp = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    // Some drivers report the desktop's format without its bits; a true-colour desktop is the
    // only kind SDL offers here.
    if (*bpp == 0)
        *bpp = 24;
}

bool Plat_TestFullscreenMode(int bpp, int width, int height)
{
    if (!video_started || width <= 0 || height <= 0)
        return false;
    // A size the display lacks is shown scaled at the desktop's mode, which always works.
    if (!DisplayHasSize(width, height))
        return true;
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    wanted.format = bpp >= 32 ? SDL_PIXELFORMAT_RGB888 : bpp >= 24 ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGB565;
    SDL_DisplayMode closest;
    return SDL_GetClosestDisplayMode(0, &wanted, &closest) != nullptr;
}

bool Plat_WindowOpen(const char* title, int width, int height, bool fullscreen, bool desktop_size)
{
    if (!video_started) {
        snprintf(window_error, sizeof window_error, "SDL video is not started");
        return false;
    }
    if (main_window)
        Plat_WindowClose();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    fullscreen_scaled = fullscreen && !desktop_size && !DisplayHasSize(width, height);
    if (fullscreen)
        flags |= desktop_size || fullscreen_scaled ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
    fullscreen_width = width;
    fullscreen_height = height;
    fullscreen_desktop = desktop_size || fullscreen_scaled;
    // A scaled picture's window is made at the desktop's size from the start: a desktop
    // without a window manager never resizes a window to full screen.
    int window_width = width, window_height = height;
    if (fullscreen_scaled) {
        int bpp;
        Plat_DesktopMode(&window_width, &window_height, &bpp);
    }
    // The renderer asks for 32 depth bits; most drivers give at most 24, so that is the fallback.
    static const int depth_sizes[2] = {32, 24};
    for (int depth : depth_sizes) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        main_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, window_width,
                                       window_height, flags);
        if (main_window)
            break;
    }
    if (!main_window) {
        SetError("SDL window");
        return false;
    }
    window_minimized = false;
    return true;
}

void Plat_WindowPictureRect(PlatPictureRect* rect)
{
    if (!main_window || !fullscreen_scaled)
        return;
    int drawable_width = 0, drawable_height = 0;
    SDL_GL_GetDrawableSize(main_window, &drawable_width, &drawable_height);
    if (drawable_width <= 0 || drawable_height <= 0)
        SDL_GetWindowSize(main_window, &drawable_width, &drawable_height);
    Plat_LetterboxRect(fullscreen_width, fullscreen_height, drawable_width, drawable_height, rect);
}

bool Plat_WindowExists()
{
    return main_window != nullptr;
}

void Plat_WindowClose()
{
    if (main_window)
        SDL_DestroyWindow(main_window);
    main_window = nullptr;
    fullscreen_scaled = false;
}

void Plat_WindowShow()
{
    if (main_window)
        SDL_ShowWindow(main_window);
}

void Plat_WindowRaise()
{
    if (main_window)
        SDL_RaiseWindow(main_window);
}

void Plat_WindowMinimize()
{
    if (main_window)
        SDL_MinimizeWindow(main_window);
}

void Plat_WindowMove(int x, int y)
{
    if (main_window)
        SDL_SetWindowPosition(main_window, x, y);
}

void Plat_WindowPosition(int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (main_window)
        SDL_GetWindowPosition(main_window, x, y);
}

bool Plat_WindowSetFullscreen(bool fullscreen)
{
    if (!main_window)
        return false;
    Uint32 flags = 0;
    if (fullscreen) {
        flags = fullscreen_desktop ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowSize(main_window, fullscreen_width, fullscreen_height);
    }
    if (SDL_SetWindowFullscreen(main_window, flags) != 0) {
        SetError("SDL full screen");
        return false;
    }
    return true;
}

bool Plat_GLCreateContext()
{
    if (!main_window) {
        snprintf(window_error, sizeof window_error, "no window");
        return false;
    }
    gl_context = SDL_GL_CreateContext(main_window);
    if (!gl_context) {
        SetError("SDL GL context");
        return false;
    }
    return true;
}

bool Plat_GLMakeCurrent(bool current)
{
    if (!main_window)
        return !current;
    if (SDL_GL_MakeCurrent(main_window, current ? gl_context : nullptr) != 0) {
        SetError("SDL make current");
        return false;
    }
    return true;
}

void Plat_GLDeleteContext()
{
    if (gl_context)
        SDL_GL_DeleteContext(gl_context);
    gl_context = nullptr;
}

bool Plat_GLHasContext()
{
    return gl_context != nullptr;
}

void* Plat_GLGetProcAddress(const char* name)
{
    if (!video_started)
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

void Plat_GLSwap()
{
    if (main_window && gl_context)
        SDL_GL_SwapWindow(main_window);
}

void Plat_MouseGrab(bool grab)
{
    if (main_window)
        SDL_SetWindowGrab(main_window, grab ? SDL_TRUE : SDL_FALSE);
}

void Plat_CursorShow(bool show)
{
    if (video_started)
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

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

bool Plat_AskYesNo(const char* caption, const char* text)
{
    if (!DisplayAvailable())
        return true;
    const SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = main_window;
    box.title = caption;
    box.message = text;
    box.numbuttons = 2;
    box.buttons = buttons;
    int chosen = 0;
    if (SDL_ShowMessageBox(&box, &chosen) != 0)
        return true;
    return chosen == 1;
}

// PC set-1 scan code of an SDL scan code (extended keys without their prefix byte), 0 for keys
// the keyboard of that set does not have.
static int PcScanCode(SDL_Scancode code)
{
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return 2 + (code - SDL_SCANCODE_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10)
        return 59 + (code - SDL_SCANCODE_F1);
    static const char row_q[] = "qwertyuiop";
    static const char row_a[] = "asdfghjkl";
    static const char row_z[] = "zxcvbnm";
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        const char letter = static_cast<char>('a' + (code - SDL_SCANCODE_A));
        if (const char* at = strchr(row_q, letter))
            return 16 + static_cast<int>(at - row_q);
        if (const char* at = strchr(row_a, letter))
            return 30 + static_cast<int>(at - row_a);
        if (const char* at = strchr(row_z, letter))
            return 44 + static_cast<int>(at - row_z);
    }
    switch (code) {
    case SDL_SCANCODE_ESCAPE: return 1;
    case SDL_SCANCODE_0: return 11;
    case SDL_SCANCODE_MINUS: return 12;
    case SDL_SCANCODE_EQUALS: return 13;
    case SDL_SCANCODE_BACKSPACE: return 14;
    case SDL_SCANCODE_TAB: return 15;
    case SDL_SCANCODE_LEFTBRACKET: return 26;
    case SDL_SCANCODE_RIGHTBRACKET: return 27;
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return 28;
    case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL: return 29;
    case SDL_SCANCODE_SEMICOLON: return 39;
    case SDL_SCANCODE_APOSTROPHE: return 40;
    case SDL_SCANCODE_GRAVE: return 41;
    case SDL_SCANCODE_LSHIFT: return 42;
    case SDL_SCANCODE_BACKSLASH: return 43;
    case SDL_SCANCODE_COMMA: return 51;
    case SDL_SCANCODE_PERIOD: return 52;
    case SDL_SCANCODE_SLASH: case SDL_SCANCODE_KP_DIVIDE: return 53;
    case SDL_SCANCODE_RSHIFT: return 54;
    case SDL_SCANCODE_KP_MULTIPLY: return 55;
    case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return 56;
    case SDL_SCANCODE_SPACE: return 57;
    case SDL_SCANCODE_CAPSLOCK: return 58;
    case SDL_SCANCODE_PAUSE: case SDL_SCANCODE_NUMLOCKCLEAR: return 69;
    case SDL_SCANCODE_SCROLLLOCK: return 70;
    case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_MINUS: return 74;
    case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_5: return 76;
    case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_PLUS: return 78;
    case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 83;
    case SDL_SCANCODE_F11: return 87;
    case SDL_SCANCODE_F12: return 88;
    default: return 0;
    }
}

static int MouseButtonMask()
{
    const Uint32 state = SDL_GetMouseState(nullptr, nullptr);
    int mask = 0;
    if (state & SDL_BUTTON(SDL_BUTTON_LEFT))
        mask |= 1;
    if (state & SDL_BUTTON(SDL_BUTTON_RIGHT))
        mask |= 2;
    if (state & SDL_BUTTON(SDL_BUTTON_MIDDLE))
        mask |= 4;
    return mask;
}

// Fills event from an SDL event; false for events the video driver has no use for.
static bool Translate(const SDL_Event& in, PlatWindowEvent* event)
{
    *event = PlatWindowEvent{};
    switch (in.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event->kind = PLATWIN_KEY;
        event->scancode = PcScanCode(in.key.keysym.scancode);
        event->down = in.type == SDL_KEYDOWN;
        return true;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event->kind = PLATWIN_MOUSE;
        event->buttons = MouseButtonMask();
        return true;
    case SDL_MOUSEWHEEL: {
        int delta = in.wheel.y;
        if (in.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        event->kind = PLATWIN_WHEEL;
        event->delta = delta;
        return true;
    }
    case SDL_QUIT:
        event->kind = PLATWIN_QUIT;
        return true;
    case SDL_WINDOWEVENT:
        switch (in.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            event->kind = PLATWIN_MOVE;
            event->x = in.window.data1;
            event->y = in.window.data2;
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            event->kind = PLATWIN_CLOSE;
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            window_minimized = true;
            event->kind = PLATWIN_ACTIVATE;
            event->active = 0;
            event->minimized = 1;
            return true;
        case SDL_WINDOWEVENT_RESTORED:
            window_minimized = false;
            event->kind = PLATWIN_ACTIVATE;
            event->active = 1;
            event->minimized = 0;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event->kind = PLATWIN_ACTIVATE;
            event->active = in.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            event->minimized = window_minimized;
            killfocus_pending = !event->active;
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

bool Plat_WindowNextEvent(PlatWindowEvent* event)
{
    if (!video_started)
        return false;
    if (killfocus_pending) {
        killfocus_pending = false;
        *event = PlatWindowEvent{};
        event->kind = PLATWIN_KILLFOCUS;
        return true;
    }
    SDL_Event in;
    while (SDL_PollEvent(&in)) {
        if (Translate(in, event))
            return true;
    }
    return false;
}

void Plat_WindowWaitEvents(int milliseconds)
{
    if (!video_started) {
        SDL_Delay(static_cast<Uint32>(milliseconds > 0 ? milliseconds : 0));
        return;
    }
    // Leaves the event queued: the next pump takes it.
    SDL_WaitEventTimeout(nullptr, milliseconds > 0 ? milliseconds : 0);
}
