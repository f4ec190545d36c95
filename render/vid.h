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
