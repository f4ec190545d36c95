// Video driver and OpenGL context (placeholder header: holds only what other modules need so
// far).
#pragma once

#include <cstdint>

// The window's activation state: whether it has the input focus, and whether it is minimised.
extern int vid_app_active;
extern int vid_app_minimized;

void VID_Startup(uint8_t* palette);
void VID_Teardown();
void VID_ReleaseMouse();

// The 2-D screen (console) size in pixels; 0 until the video is set up.
struct VideoInfo {
    int width;
    int height;
};
extern VideoInfo vid_info;
// Cleared while the console may not be toggled (it starts set).
extern int vid_console_enabled;

// The video palette: 256 colours, bytes in memory order red, green, blue, alpha (255; entry
// 255 is all zero).
extern uint32_t palette_rgba[256];
// Set when the view rectangle must be worked out again (level start, intermission).
extern int vid_recalc_refdef;
