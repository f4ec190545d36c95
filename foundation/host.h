// Host state: the clocks every layer reads, the start-up parameters, the host palette and
// colour map, the host cvars (`developer`, `deathmatch`, `skill`, ...) and the limits of the
// host's tables. The host's start-up, frame and shutdown themselves sit at the top of the
// engine (host/engine.h); recoverable errors have a header of their own (host_error.h).
// Owns: the host clocks and cvars. Depends on: the cvar table.
#pragma once

#include "foundation/cvar.h"
#include "foundation/host_error.h"  // the host's errors, for the code that reads both

#include <cstdint>

// What the process entry hands to Host_Init; the host keeps a copy in host_startup.
struct StartupParams {
    const char* basedir;   // the current directory at start-up, without a trailing '/'
    const char* cachedir;  // always null from the entry; the file system reads -cachedir
    int argc;              // stored arguments (the -safe expansion included)
    char** argv;
    void* membase;         // the host memory block
    int memsize;           // its size in bytes
};

// The smallest memory block the game accepts: the standard game, and with an expansion.
constexpr int HOST_MINIMUM_MEMORY_STANDARD = 0x550000;
constexpr int HOST_MINIMUM_MEMORY_EXPANSION = 0x650000;
// Memory block sizing of the entry point.
constexpr int64_t HOST_MEMORY_FLOOR = 0x880000;
constexpr int64_t HOST_MEMORY_CEILING = 0x3000000;
// The frame-rate cap that replaces a max_fps below 1.
constexpr int HOST_DEFAULT_MAX_FPS = 80;
// Bounds of the frame length when host_framerate is not set.
constexpr double HOST_MIN_FRAME = 0.001;
constexpr double HOST_MAX_FRAME = 0.1;
// Client slots: at most MAX_SCOREBOARD players, never fewer than HOST_MIN_SLOTS slots.
constexpr int MAX_SCOREBOARD = 16;
constexpr int HOST_MIN_SLOTS = 8;
// Frames averaged by serverprofile.
constexpr int HOST_PROFILE_FRAMES = 1000;

extern StartupParams host_startup;
extern double host_clock;       // real time: the sum of every elapsed time measured
extern double host_prev_clock;  // host_clock at the last frame that ran
extern double host_delta;       // length of the current frame
extern double host_gameclock;   // 1.0 at cvar registration, advanced by every frame
extern int host_frames;
extern int host_initialized;
extern int host_hunk_mark;
extern uint8_t* host_palette;
extern uint8_t* host_colormap_data;
extern int host_minimum_memory;

// Host cvars (registered by Host_RegisterCvars in this order).
extern ConsoleVar show_fps;
extern ConsoleVar max_fps;
extern ConsoleVar host_framerate;
extern ConsoleVar slowmo;
extern ConsoleVar host_speeds;
extern ConsoleVar sys_ticrate;
extern ConsoleVar serverprofile;
extern ConsoleVar fraglimit;
extern ConsoleVar timelimit;
extern ConsoleVar teamplay;
extern ConsoleVar samelevel;
extern ConsoleVar noexit;
extern ConsoleVar skill;
extern ConsoleVar mod_turbo;
extern ConsoleVar developer;
extern ConsoleVar debug_textures_open;
extern ConsoleVar debug_textures_fail;
extern ConsoleVar deathmatch;
extern ConsoleVar coop;
extern ConsoleVar pausable;
extern ConsoleVar temp1;
extern ConsoleVar temp2;

// Registers the host cvars above, in their order.
void Host_RegisterCvars();
