// Host state (see host.h): the clocks, the start-up parameters, the palette, and the host
// cvars with their registration.
#include "foundation/host.h"

#include "foundation/cvar.h"

// Gives the host's shared globals their storage and start values, and hands its cvars to the cvar
// table in one pass. Other layers reach the same objects through the externs in host.h, and
// Host_RegisterCvars walks host_cvars to register them.
StartupParams host_startup;
double host_clock = 0.0;
double host_prev_clock = 0.0;
double host_delta = 0.0;
double host_gameclock = 0.0;
int host_frames = 0;
int host_initialized = 0;
int host_hunk_mark = 0;
uint8_t* host_palette = nullptr;
uint8_t* host_colormap_data = nullptr;
int host_minimum_memory = 0;

ConsoleVar show_fps = {"show_fps", "0", CVAR_FLAG_ARCHIVE};
// The text "80" repeats HOST_DEFAULT_MAX_FPS, which stands in for values below 1; changing one
// leaves the other as it was.
ConsoleVar max_fps = {"max_fps", "80", CVAR_FLAG_ARCHIVE};
// Zero means not set, which leaves the frame length bounded by HOST_MIN_FRAME and HOST_MAX_FRAME,
// 0.001 to 0.1.
ConsoleVar host_framerate = {"host_framerate", "0"};
ConsoleVar slowmo = {"slowmo", "1.0"};
ConsoleVar host_speeds = {"host_speeds", "0"};
ConsoleVar sys_ticrate = {"sys_ticrate", "0.05"};
ConsoleVar serverprofile = {"serverprofile", "0"};
ConsoleVar fraglimit = {"fraglimit", "0", CVAR_FLAG_SERVER};
ConsoleVar timelimit = {"timelimit", "0", CVAR_FLAG_SERVER};
ConsoleVar teamplay = {"teamplay", "0", CVAR_FLAG_SERVER};
ConsoleVar samelevel = {"samelevel", "0"};
ConsoleVar noexit = {"noexit", "0", CVAR_FLAG_SERVER};
ConsoleVar skill = {"skill", "1"};
ConsoleVar mod_turbo = {"mod_turbo", "0"};
ConsoleVar developer = {"developer", "0"};
ConsoleVar debug_textures_open = {"debug_textures_open", "0"};
ConsoleVar debug_textures_fail = {"debug_textures_fail", "0"};
ConsoleVar deathmatch = {"deathmatch", "0"};
ConsoleVar coop = {"coop", "0"};
ConsoleVar pausable = {"pausable", "1"};
ConsoleVar temp1 = {"temp1", "0"};
ConsoleVar temp2 = {"temp2", "0"};

// Array order is registration order. A cvar defined above but left out here compiles, yet
// Host_RegisterCvars skips it.
static ConsoleVar* const host_cvars[] = {
    &show_fps, &max_fps, &host_framerate, &slowmo, &host_speeds, &sys_ticrate, &serverprofile,
    &fraglimit, &timelimit, &teamplay, &samelevel, &noexit, &skill, &mod_turbo, &developer,
    &debug_textures_open, &debug_textures_fail, &deathmatch, &coop, &pausable, &temp1, &temp2,
};

void Host_RegisterCvars()
{
    for (ConsoleVar* var : host_cvars)
        Cvar_RegisterVariable(var);
}
