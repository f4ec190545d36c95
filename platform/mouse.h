// Mouse: stands in for the Windows cursor services the input layer uses (cursor position,
// moving the cursor, mouse capture, the system's acceleration parameters) and for the
// DirectInput mouse device with its event buffer.
// On Linux the cursor is SDL's, in desktop pixels. Capturing the mouse puts it in SDL's
// relative mode where the system has one: the cursor is then a virtual one, moved by the
// pointer's relative motion and kept inside the window, so the engine's moving it back to the
// window centre always takes effect. Without relative mode, capture is SDL's mouse capture,
// the pointer is warped and read back, and a warp the system ignored yields no motion. The
// clipping to the window is the window layer's grab (platform/window.h). The DirectInput
// device becomes SDL's relative mouse mode: each read hands out the motion and button changes
// SDL gathered since the last read as DirectInput-shaped events (object offset and value).
// Cannot do here: the system's acceleration parameters are neither read nor set (X and
// Wayland keep them in the desktop), so the game's own parameters never apply; outside
// relative mode, moving the cursor does nothing under Wayland or headless (the cursor then
// stays where it was put); the relative device has no wheel object.
#pragma once

// DirectInput-shaped event of the mouse device: the offset of the object that changed in the
// device record (0 X, 4 Y, 8 Z, 12..15 buttons) and its value (axes: signed motion; buttons:
// bit 0x80 down).
struct PlatMouseEvent {
    int offset;
    int value;
};
constexpr int MOUSE_OFS_X = 0;
constexpr int MOUSE_OFS_Y = 4;
constexpr int MOUSE_OFS_Z = 8;
constexpr int MOUSE_OFS_BUTTON0 = 12;
constexpr int MOUSE_BUTTON_DOWN = 0x80;
// The device's buffer holds this many events between reads.
constexpr int MOUSE_DEVICE_BUFFER = 16;

// Device read results.
constexpr int MOUSE_READ_NONE = 0;
constexpr int MOUSE_READ_EVENT = 1;
constexpr int MOUSE_READ_LOST = -1;  // the input was lost or the device is not acquired

// The cursor in desktop pixels; false when there is no cursor (no video).
bool Plat_MouseCursorPos(int* x, int* y);
void Plat_MouseSetCursorPos(int x, int y);
void Plat_MouseCapture(bool capture);
// The system's two acceleration thresholds and level; false when they cannot be read or set.
bool Plat_MouseGetParams(int params[3]);
bool Plat_MouseSetParams(const int params[3]);

// The relative mouse device; Open is false when there is no video to take the mouse from.
bool Plat_MouseDeviceOpen();
void Plat_MouseDeviceAcquire(bool acquire);
int Plat_MouseDeviceRead(PlatMouseEvent* event);
void Plat_MouseDeviceClose();
