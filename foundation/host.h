// Host: start-up in its fixed order, the host frame with its frame-time filter, the
// recoverable errors that end the current frame, the prints into a client's reliable
// message, dropping a client and shutting the local server down, clearing level memory,
// writing "config.cfg", and the host shutdown.
// Depends on: every subsystem's start-up and frame entry points; the system layer.
#pragma once

#include "foundation/cvar.h"

#include <cstdint>

// Thrown by Host_Error and Host_EndGame and caught only by Host_RunFrame: it ends the current
// frame. Nothing else may catch it, so destructors between the error and the frame run.
struct HostAbort {
};

// What the process entry hands to Host_Init; the host keeps a copy in host_startup.
struct StartupParams {
    const char* basedir;   // the current directory at start-up, without a trailing '/'
    const char* cachedir;  // always null from the entry; the file system reads -cachedir
    int argc;              // stored arguments (the -safe expansion included)
    char** argv;
    void* membase;         // the host memory block
    int memsize;           // its size in bytes
};

// Formatted host text, terminator included: longer text is cut to 1023 characters.
constexpr int HOST_PRINT_BUFFER = 1024;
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

// Host cvars (registered by Host_RegisterVars in this order).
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

void Host_Init(const StartupParams* params);
void Host_RegisterVars();
void Host_SetupClientSlots();
void Host_TimedFrame(float elapsed);
void Host_RunFrame(float elapsed);
// The frame-time filter: 1 run the frame, 0 skip it.
int Host_ThrottleFrame(float elapsed);
void Host_PollDedicatedInput();
void Host_RunServerFrame();

// Recoverable errors: they end the current game and the current frame. Fatal outside a
// frame of the running program (start-up, before the first frame), when raised inside
// Host_Error, and on a dedicated server, except while a level is being started from its map:
// that error ends only the level.
[[noreturn]] void Host_Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Host_EndGame(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Prints into host_client's reliable message (svc_print / svc_stufftext), and svc_print to
// every active, spawned client.
void Host_TellClient(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Host_StuffClient(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Host_TellAllClients(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Drops host_client.
void Host_RemoveClient(int crash);
void Host_ShutdownServer(int crash);
void Host_ClearLevelMemory();
// Writes "config.cfg" below the game directory through a temporary file renamed over the old
// one, so a failed write leaves the previous file whole.
void Host_SaveConfig();
void Host_ShutdownAll();
// Returns the host's own state (start-up parameters, clocks, frame count, the start-up, error
// and shutdown flags, the client slots) to what it was before start-up, so the host can be
// started again.
void Host_ResetState();

// The "quit" command.
void Host_QuitRequest_f();
// What "quit" does once it is sure: the connection closed, the local server shut down (its
// clients are told), the configuration written, the process ended with code 0. Also the
// answer to a termination signal.
[[noreturn]] void Host_Quit();

// Whether a frame of the running program is under way (a recoverable error has a frame to
// end). The process entry sets host_running_program; code that drives the host without it
// (the tests) catches HostAbort itself.
extern int host_running_program;
extern int host_in_frame;
