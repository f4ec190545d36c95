// The video driver's state: defines what render/vid_state.h declares, and nothing else, so
// that reading it reaches none of the driver's code.
// Depends on: the video state header only.
#include "render/vid_state.h"

int vid_app_active = 1;
int vid_app_minimized = 0;
VideoInfo vid_info = {0, 0, nullptr, 0, 0, 0};
int vid_console_enabled = 1;
uint32_t palette_rgba[256];
int vid_recalc_refdef = 0;

VideoMode modelist[MAX_MODE_LIST];
int vid_modecount = 0;
int vid_modenum = -1;

int vid_window_x = 0, vid_window_y = 0;
int vid_window_centre_x = 0, vid_window_centre_y = 0;
VideoRect vid_window_rect = {0, 0, 0, 0};
int vid_window_width = 0, vid_window_height = 0;
int vid_gl_x = 0, vid_gl_y = 0;

GLBindTextureProc gl_bind_texture = nullptr;
int gl_has_multitexture = 0;
GLMultiTexCoord2fProc gl_multi_texcoord = nullptr;
GLSelectTextureProc gl_select_texture = nullptr;
unsigned int gl_texture_unit0 = 0, gl_texture_unit1 = 0;
const char* gl_vendor = "";
const char* gl_renderer = "";
const char* gl_version = "";
const char* gl_extensions = "";

float vid_gamma = 1.0f;

// Set while an OpenGL context is current: the texture manager uploads only then.
int vid_gl_context = 0;
