// The video driver's state, with no code: the window's activation, the mode table, the 2-D
// screen size, the 32-bit palette, the window rectangle and picture size, the OpenGL extension
// probes' results, the context's strings, the gamma and the flag that an OpenGL context is
// current. The driver (render/vid.cpp) sets it; the renderer, the effects and the client read
// it. Defined in render/vid_state.cpp, which holds nothing else.
// Depends on: nothing.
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

// 1 while the OpenGL context exists and is current (set by the video start-up, cleared at
// teardown). OpenGL callers outside this module, the texture manager first, skip every GL
// call while it is 0: a dedicated server and the tests have no context.
extern int vid_gl_context;
