// Screen layer: one whole frame (view rectangle, console slide, the 3-D view, the 2-D layer in
// its fixed order, the frame-rate counter, the buffer swap), the loading plaque that freezes
// the screen while a level loads, and the screenshot commands.
// Depends on: the video driver (frame begin and end), the 2-D drawing, the client's layers
// through the renderer's call-up table (the view's scene, the status bar, HUD pictures and
// scripted menus, the menus, the palette refresh), the console, the client state, the file
// system, the sound front end (the plaque stops all sounds).
#pragma once

#include <cstdint>
#include <cstdio>

#include "foundation/console.h"  // scr_suspend_updates: while set, nothing is drawn

// The console covers the whole screen (no world loaded or not fully signed on).
extern int console_fullscreen;
// The status bar's height: 0, 24 or 48.
extern int scr_statusbar_lines;
// The view rectangle inside the 2-D screen and its fields of view.
struct ScreenViewRect {
    int x, y, width, height;
    float fov_x, fov_y;
};
extern ScreenViewRect scr_vrect;
// Set when the view rectangle is to be worked out again.
extern int scr_recalc_view;
// Console slide: current and target height in pixels.
extern float scr_con_current;
extern float scr_conlines;
// Loading plaque: up, being drawn, and the real time it went up.
extern int scr_disabled_for_loading;
extern int scr_drawloading;
extern double scr_disabled_time;
extern int scr_initialized;

// Frame-rate counters.
extern char scr_fps_text[16];
extern int scr_fps_count;  // frames counted since the last reset
extern int scr_fps_mean, scr_fps_lowest, scr_fps_highest;

extern struct ConsoleVar scr_fov;
extern struct ConsoleVar scr_viewsize;
extern struct ConsoleVar scr_conspeed;
extern struct ConsoleVar scr_showturtle;
extern struct ConsoleVar scr_showpause;
extern struct ConsoleVar gl_triplebuffer;
extern struct ConsoleVar brightness;
extern struct ConsoleVar dbrightness;

void SCR_Startup();
void SCR_RefreshScreen();
// The view rectangle, the status-bar lines and the fields of view of a width x height screen.
void SCR_ComputeViewRect(int screen_width, int screen_height);
// The vertical field of view of a horizontal one over a view of width x height.
float SCR_FovForAspect(float fov_x, float width, float height);
void SCR_SetConsoleHeight(int screen_height);
void SCR_DrawConsoleLayer();
void SCR_FillViewBorder(int screen_width, int screen_height);
void SCR_DrawTurtle();
void SCR_DrawNetIcon();
void SCR_DrawPause(int screen_width, int screen_height);
void SCR_DrawFrameRate(int screen_width);

void SCR_ShowLoadingPlaque();
void SCR_HideLoadingPlaque();
void SCR_ShowCenterText(const char* text);
// Restarts the averaging of the frame-rate read-out.
void SCR_ResetFpsCount();

void SCR_SizeUp_f();
void SCR_SizeDown_f();
void SCR_ScreenShot_f();
void SCR_ScreenShotPNG_f();
void SCR_CubeScreenshot_f();
void SCR_Rotate90_f();

// Screenshot files "brasmund_NNN.<extension>" below "<game dir>/shots": creates the first
// name that is free (never opening an existing file) and returns it open for writing with its
// name, or null when all 1000 are taken or the folder cannot be written.
constexpr int SCR_MAX_SHOTS = 1000;
FILE* SCR_CreateShotFile(const char* extension, char* name, int name_size);
// The 18-byte TGA header and pixels of a width x height RGB picture read bottom row first; the
// red and blue bytes are swapped in place.
int SCR_BuildTga(uint8_t* rgb, int width, int height, uint8_t* header);
// Writes a width x height RGB picture (bottom row first) as a PNG file; false on failure.
bool SCR_WritePng(FILE* file, const uint8_t* rgb, int width, int height);
