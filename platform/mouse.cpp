// Mouse over SDL's cursor and relative mode; see mouse.h for what cannot be done here.
#include "platform/mouse.h"

#include <SDL.h>

static bool VideoStarted()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// The cursor the engine sees. Its motion-from-the-centre path only works when the pointer can
// be moved back to the centre, which headless drivers and some window systems never do; a
// motion must never come from a warp that did not happen. So:
// - while the mouse is captured, SDL's relative mode holds the pointer where it exists, and
//   the cursor is a virtual one moved by the relative motion SDL reports (kept inside the
//   window) and placed directly by the engine's "warps";
// - otherwise (or where relative mode is missing) the real pointer is warped and read back:
//   the cursor is the warp's target plus the real motion since, which is the real pointer
//   when the warp happened and stays put when it did not.
static bool relative_cursor = false;
static int virtual_x = 0, virtual_y = 0;
static bool warp_tracked = false;
static int warp_target_x = 0, warp_target_y = 0;
static int warp_seen_x = 0, warp_seen_y = 0;

static void RealPointer(int* x, int* y)
{
    SDL_GetGlobalMouseState(x, y);
}

// The client area of the window that holds the mouse, in desktop pixels; false without one.
static bool MouseWindowRect(int* left, int* top, int* right, int* bottom)
{
    SDL_Window* window = SDL_GetGrabbedWindow();
    if (!window)
        window = SDL_GetMouseFocus();
    if (!window)
        window = SDL_GetKeyboardFocus();
    if (!window)
        return false;
    int w = 0, h = 0;
    SDL_GetWindowPosition(window, left, top);
    SDL_GetWindowSize(window, &w, &h);
    *right = *left + w - 1;
    *bottom = *top + h - 1;
    return w > 0 && h > 0;
}

static void KeepVirtualInWindow()
{
    int left, top, right, bottom;
    if (!MouseWindowRect(&left, &top, &right, &bottom))
        return;
    virtual_x = virtual_x < left ? left : virtual_x > right ? right : virtual_x;
    virtual_y = virtual_y < top ? top : virtual_y > bottom ? bottom : virtual_y;
}

static void TrackedPointer(int* x, int* y)
{
    RealPointer(x, y);
    if (warp_tracked) {
        *x = warp_target_x + (*x - warp_seen_x);
        *y = warp_target_y + (*y - warp_seen_y);
    }
}

bool Plat_MouseCursorPos(int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (!VideoStarted())
        return false;
    if (relative_cursor) {
        int dx = 0, dy = 0;
        SDL_GetRelativeMouseState(&dx, &dy);
        virtual_x += dx;
        virtual_y += dy;
        KeepVirtualInWindow();
        *x = virtual_x;
        *y = virtual_y;
        return true;
    }
    TrackedPointer(x, y);
    return true;
}

void Plat_MouseSetCursorPos(int x, int y)
{
    if (!VideoStarted())
        return;
    if (relative_cursor) {
        // Motion not yet read belongs to the old place.
        int dx, dy;
        SDL_GetRelativeMouseState(&dx, &dy);
        virtual_x = x;
        virtual_y = y;
        return;
    }
    SDL_WarpMouseGlobal(x, y);
    warp_target_x = x;
    warp_target_y = y;
    RealPointer(&warp_seen_x, &warp_seen_y);
    warp_tracked = true;
}

void Plat_MouseCapture(bool capture)
{
    if (!VideoStarted() || (capture && relative_cursor))
        return;
    if (capture) {
        int x, y;
        TrackedPointer(&x, &y);
        if (SDL_SetRelativeMouseMode(SDL_TRUE) == 0) {
            relative_cursor = true;
            virtual_x = x;
            virtual_y = y;
            int dx, dy;
            SDL_GetRelativeMouseState(&dx, &dy);  // motion from before the capture
            return;
        }
    } else if (relative_cursor) {
        relative_cursor = false;
        SDL_SetRelativeMouseMode(SDL_FALSE);
        // The pointer comes back where the engine's cursor was.
        Plat_MouseSetCursorPos(virtual_x, virtual_y);
    }
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

bool Plat_MouseGetParams(int params[3])
{
    params[0] = params[1] = 0;
    params[2] = 1;
    return false;
}

bool Plat_MouseSetParams(const int*)
{
    return false;
}

// The device's pending events: refilled from SDL's gathered state when empty.
static bool device_open = false;
static bool device_acquired = false;
static Uint32 device_buttons = 0;
static PlatMouseEvent device_queue[MOUSE_DEVICE_BUFFER];
static int device_queued = 0, device_next = 0;

static void DeviceQueue(int offset, int value)
{
    if (device_queued < MOUSE_DEVICE_BUFFER)
        device_queue[device_queued++] = PlatMouseEvent{offset, value};
}

static void DeviceFill()
{
    device_queued = device_next = 0;
    int dx = 0, dy = 0;
    const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
    if (dx)
        DeviceQueue(MOUSE_OFS_X, dx);
    if (dy)
        DeviceQueue(MOUSE_OFS_Y, dy);
    // SDL numbers left, middle, right; the device record has left, right, middle.
    static const Uint32 masks[3] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
    for (int i = 0; i < 3; i++) {
        if ((buttons ^ device_buttons) & masks[i])
            DeviceQueue(MOUSE_OFS_BUTTON0 + i, (buttons & masks[i]) ? MOUSE_BUTTON_DOWN : 0);
    }
    device_buttons = buttons;
}

bool Plat_MouseDeviceOpen()
{
    if (!VideoStarted())
        return false;
    device_open = true;
    device_acquired = false;
    return true;
}

void Plat_MouseDeviceAcquire(bool acquire)
{
    if (!device_open)
        return;
    device_acquired = SDL_SetRelativeMouseMode(acquire ? SDL_TRUE : SDL_FALSE) == 0 && acquire;
    if (device_acquired) {
        // Motion gathered before the device was taken belongs to the desktop.
        int dx, dy;
        device_buttons = SDL_GetRelativeMouseState(&dx, &dy);
        device_queued = device_next = 0;
    }
}

int Plat_MouseDeviceRead(PlatMouseEvent* event)
{
    if (!device_open || !device_acquired || !SDL_GetRelativeMouseMode())
        return MOUSE_READ_LOST;
    if (device_next >= device_queued)
        DeviceFill();
    if (device_next >= device_queued) {
        device_queued = device_next = 0;
        return MOUSE_READ_NONE;
    }
    *event = device_queue[device_next++];
    return MOUSE_READ_EVENT;
}

void Plat_MouseDeviceClose()
{
    if (device_open && device_acquired)
        SDL_SetRelativeMouseMode(SDL_FALSE);
    device_open = false;
    device_acquired = false;
}
