// Video driver and OpenGL context: the one main window, the table of video modes and the
// choice of mode at start-up, the OpenGL context and the extension probes the renderer relies
// on, the 32-bit palette, and the handling of the window's events (keys, mouse, activation).
// The mode is chosen once at start-up; `vid_mode` only reports it. A dedicated server never
// starts this module.
// Depends on: platform/window (window, context, display modes, events), the system layer
// (fatal errors, exit), the file system (start-up file), commands and cvars, the key and
// mouse layers (through the renderer's call-up table), the sound back-end (blocking while
// inactive), the screen layer's suspend flag. Its state (mode table, screen size, palette,
// window rectangle, extension probes, the context flag) is declared in render/vid_state.h and
// defined in vid_state.cpp, so that code which only reads it reaches none of the driver's code.
#pragma once

#include <cstdint>

#include "render/vid_state.h"  // the state this module sets up, declared there


// The new context's entry points (texture objects, multitexture) and the default state every
// drawing path starts from: texturing on, blending on with source-alpha, replace, culling.
void GL_PrepareContext();
// Start-up with the 768-byte host palette (gamma applied to it in place); every failure is
// fatal.
void VID_Startup(uint8_t* palette);
// Opens the window of the mode; called only by VID_Startup. Returns 1.
int VID_SetMode(int modenum, const uint8_t* palette);
void VID_BeginFrame(int* x, int* y, int* width, int* height);
// Presents the frame and keeps the mouse capture in step.
void VID_EndFrame();
void VID_Teardown();
// Gives the mouse back (before a fatal error's message box).
void VID_ReleaseMouse();
void VID_BuildPalette(const uint8_t* palette);
// Applies `-gamma` (1.0 without it) to the 768 palette bytes in place.
void VID_ApplyGamma(uint8_t* palette);
// The entry, or the bad-mode entry for a number outside the table.
const VideoMode* VID_ModeRecord(int modenum);
// The entry's text ("Desktop resolution (%dx%d)" for entry 1 under -current), or null for a
// number outside the table.
const char* VID_ModeDescription(int modenum);

// The mode choice of start-up, split out so it can run without a window: registers nothing,
// builds the table (entry 0 and the display's full-screen modes) and returns the start mode;
// sets the windowed-start and desktop-resolution flags and the console size.
int VID_ChooseStartMode();
void VID_EnumerateFullscreenModes();
// 1 for a windowed start, 0 for full screen; valid after VID_ChooseStartMode.
int VID_WindowedStart();

// The start-up file "scripts/startup.txt": width and bits per pixel. Returns 1 and fills both
// when the file is there and holds two numbers in range.
int VID_ReadStartupFile(int* width, int* bpp);
void VID_SaveCurrentMode_f();

// The display the mode choice asks: a test can replace it.
struct VideoDisplay {
    // Mode by index; false when there are no more.
    bool (*mode_at)(int index, int* width, int* height, int* bpp);
    // Whether a full-screen change to the size would be accepted.
    bool (*test_mode)(int bpp, int width, int height);
    // The desktop's size and bits per pixel.
    void (*desktop)(int* width, int* height, int* bpp);
};
void VID_SetDisplay(const VideoDisplay* display);

// Key number of a key event's scan code (0 for none).
int VID_MapScanCode(int scancode);
// Dispatches every pending window event (the system layer's message pump); a quit request
// ends the program.
void VID_PumpMessages();
// Activation change (focus gained or lost, minimised).
void VID_ActivateApp(int active, int minimized);
