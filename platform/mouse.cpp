// Mouse over SDL's cursor and relative mode; see mouse.h for what cannot be done here.
#include "platform/mouse.h"

#include <SDL.h>

static bool VideoStarted()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool Plat_MouseCursorPos(int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (!VideoStarted())
        return false;
    SDL_GetGlobalMouseState(x, y);
    return true;
}

void Plat_MouseSetCursorPos(int x, int y)
{
    if (VideoStarted())
        SDL_WarpMouseGlobal(x, y);
}

void Plat_MouseCapture(bool capture)
{
    if (VideoStarted())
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
