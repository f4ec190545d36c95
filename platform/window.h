// Main window and OpenGL context: stands in for the Win32 window class and window procedure,
// the WGL pixel format and context, the display-mode enumeration and changes, and the
// window-message queue.
// On Linux it is an SDL2 window with an OpenGL compatibility context; SDL's events are turned
// into the few kinds the video driver handles (keys by their PC scan code, mouse buttons,
// wheel, activation, move, close, quit).
// Cannot do here: an exact pixel format (the 32 depth bits fall back to 24 when refused),
// gamma ramps, or a test of a display change without making it: a size the display lists is
// accepted as it is, and any other is shown scaled at the desktop's mode. The window cannot be filled
// before its context exists; the first cleared frame does it.
#pragma once

// SDL's video subsystem; false with a reason in Plat_WindowError when there is none.
bool Plat_WindowInit();
void Plat_WindowShutdown();
// The text of the last failure.
const char* Plat_WindowError();

// Display modes of the first display by index (false past the last one), the desktop's own
// mode, and whether a full-screen size could be set. The list always holds the standard sizes
// 640x480, 800x600 and 1024x768 (first, at the desktop's bits), beside the display's own
// modes: a size the display has no mode of is set as the desktop's own mode with the picture
// scaled into it, letterboxed, which works on any desktop. So any size can be set.
bool Plat_DisplayModeAt(int index, int* width, int* height, int* bpp);
void Plat_DesktopMode(int* width, int* height, int* bpp);
bool Plat_TestFullscreenMode(int bpp, int width, int height);

// Where the picture lies in the window's drawable, in OpenGL's pixels (origin bottom left).
struct PlatPictureRect {
    int x, y, width, height;
};
// The largest rectangle of the picture's shape inside the drawable, centred.
void Plat_LetterboxRect(int picture_width, int picture_height, int drawable_width, int drawable_height,
                        PlatPictureRect* rect);
// The picture's place in the open window: for a scaled full-screen window its letterbox;
// otherwise rect is left as the caller filled it (the whole client area).
void Plat_WindowPictureRect(PlatPictureRect* rect);

// Opens the one window (hidden until shown). fullscreen: a full-screen window at the given size
// (desktop_size: at the desktop's own mode, no display change).
bool Plat_WindowOpen(const char* title, int width, int height, bool fullscreen, bool desktop_size);
bool Plat_WindowExists();
void Plat_WindowClose();
void Plat_WindowShow();
void Plat_WindowRaise();
// Minimised without activating another window.
void Plat_WindowMinimize();
void Plat_WindowMove(int x, int y);
void Plat_WindowPosition(int* x, int* y);
// Full screen at the mode (true) or back to the desktop (false).
bool Plat_WindowSetFullscreen(bool fullscreen);

// Double-buffered RGBA context, 24 colour bits, 32 (else 24) depth bits, no stencil.
bool Plat_GLCreateContext();
bool Plat_GLMakeCurrent(bool current);
void Plat_GLDeleteContext();
bool Plat_GLHasContext();
void* Plat_GLGetProcAddress(const char* name);
void Plat_GLSwap();

// Mouse capture and cursor.
void Plat_MouseGrab(bool grab);
void Plat_CursorShow(bool show);

// A yes/no question in a box; true for yes. Without a display the answer is yes.
bool Plat_AskYesNo(const char* caption, const char* text);

enum PlatWindowEventKind {
    PLATWIN_NONE,
    PLATWIN_KEY,           // scancode, down
    PLATWIN_MOUSE,         // buttons (bit 0 left, 1 right, 2 middle), after a move or a click
    PLATWIN_WHEEL,         // delta: positive away from the user
    PLATWIN_ACTIVATE,      // active, minimized
    PLATWIN_KILLFOCUS,     // the window lost the keyboard focus (follows its inactive ACTIVATE)
    PLATWIN_MOVE,          // x, y of the client area
    PLATWIN_CLOSE,         // the user asked to close the window
    PLATWIN_QUIT,          // the process was asked to end
};
struct PlatWindowEvent {
    PlatWindowEventKind kind;
    int scancode;  // PC set-1 scan code, extended keys without their prefix
    int down;
    int buttons;
    int delta;
    int active, minimized;
    int x, y;
};
// Takes the next event; false when none is waiting. A focus loss comes as two events, the
// inactive ACTIVATE and then KILLFOCUS, as the window messages it stands in for do.
bool Plat_WindowNextEvent(PlatWindowEvent* event);
// Waits until an event arrives or the time has passed (the main loop's wait uses it).
void Plat_WindowWaitEvents(int milliseconds);
