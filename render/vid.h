// Video driver and OpenGL context: the one main window, the table of video modes and the
// choice of mode at start-up, the OpenGL context and the extension probes the renderer relies
// on, the 32-bit palette, and the handling of the window's events (keys, mouse, activation).
// The mode is chosen once at start-up; `vid_mode` only reports it. A dedicated server never
// starts this module.
// Depends on: platform/window (window, context, display modes, events), the system layer
// (fatal errors, exit), the file system (start-up file), commands and cvars, the key layer,
// the mouse layer, the sound back-end (blocking while inactive), the screen layer's
// suspend flag.
#pragma once

#include <cstdint>

// The window's activation state: whether it has the input focus, and whether it is minimised.
extern int vid_app_active;
extern int vid_app_minimized;

// One entry of the mode table.
constexpr int VID_MODE_DESCRIPTION_SIZE = 17;  // the terminating zero included
struct VideoMode {
    int type;             // MODE_WINDOWED or MODE_FULLSCREEN
    int width, height;    // pixels
    int modenum;          // always 0
    int dib;              // always 1
    int fullscreen;       // 0 for the windowed entry
    int bpp;              // 0 for the windowed entry
    int halfscreen;       // the width was halved for a display more than twice as wide as high
    char modedesc[VID_MODE_DESCRIPTION_SIZE];
};
constexpr int MODE_WINDOWED = 0;
constexpr int MODE_FULLSCREEN = 2;
constexpr int MODE_UNINITIALISED = 3;
// The table holds this many entries; entry 0 is the windowed mode.
constexpr int MAX_MODE_LIST = 30;
// Display modes larger than this in either direction are never listed.
constexpr int MAX_MODE_SIZE = 10000;

extern VideoMode modelist[MAX_MODE_LIST];
extern int vid_modecount;
extern int vid_modenum;  // -1 before the mode is set

// The 2-D screen (console) size in pixels; 0 until the video is set up.
struct VideoInfo {
    int width;
    int height;
    const uint8_t* colormap;  // the host's colour map
    int numpages;             // 2 + gl_triplebuffer
    int conwidth;
    int conheight;
};
extern VideoInfo vid_info;
// Cleared while the console may not be toggled (it starts set).
extern int vid_console_enabled;

// The video palette: 256 colours, bytes in memory order red, green, blue, alpha (255; entry
// 255 is all zero).
extern uint32_t palette_rgba[256];
// Set when the view rectangle must be worked out again (level start, intermission, mode set).
extern int vid_recalc_refdef;

// The window rectangle's centre on the desktop and the rectangle itself (client area), for the
// mouse layer's centring and clipping.
extern int vid_window_x, vid_window_y;
extern int vid_window_centre_x, vid_window_centre_y;
struct VideoRect {
    int left, top, right, bottom;
};
extern VideoRect vid_window_rect;
// Width and height of the picture in the window (the client area, or a full-screen
// window's letterbox when the display has no mode of the picture's size), and its origin in
// the window's drawable in OpenGL's pixels (0, 0 unless letterboxed).
extern int vid_window_width, vid_window_height;
extern int vid_gl_x, vid_gl_y;

// The OpenGL extension probes' results.
typedef void (*GLBindTextureProc)(unsigned int target, unsigned int texture);
typedef void (*GLMultiTexCoord2fProc)(unsigned int unit, float s, float t);
typedef void (*GLSelectTextureProc)(unsigned int unit);
extern GLBindTextureProc gl_bind_texture;
extern int gl_has_multitexture;
extern GLMultiTexCoord2fProc gl_multi_texcoord;
extern GLSelectTextureProc gl_select_texture;
extern unsigned int gl_texture_unit0, gl_texture_unit1;
// The context's strings, kept after start-up ("" before).
extern const char* gl_vendor;
extern const char* gl_renderer;
extern const char* gl_version;
extern const char* gl_extensions;

extern float vid_gamma;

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

// 1 while the OpenGL context exists and is current (set by the video start-up, cleared at
// teardown). OpenGL callers outside this module, the texture manager first, skip every GL
// call while it is 0: a dedicated server and the tests have no context.
extern int vid_gl_context;
