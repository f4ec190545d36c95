// The engine assembled (see engine.h): the start-up in its fixed order, the frame, writing
// "config.cfg", the shutdown and "quit".
#include "host/engine.h"

#include "client/client.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/menu.h"
#include "client/menuscript.h"
#include "client/sbar.h"
#include "client/view.h"
#include "common/local_client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/cvarscript.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "foundation/wad.h"
#include "foundation/zone.h"
#include "host/host_cmd.h"
#include "net/net.h"
#include "platform/directory.h"
#include "platform/terminal.h"
#include "render/draw.h"
#include "render/gl_model.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/vid.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "sound/cdaudio.h"
#include "sound/sound.h"

#include <cstdio>

static int host_shutdown_done = 0;

// The fixed build line the start-up prints.
static const char HOST_BUILD_LINE[] = "Exe: 01:48:10 Jan 10 2003\n";
static constexpr int SIGNON_DONE = 4;
static constexpr double BYTES_PER_MEGABYTE = 1048576.0;

// ---------------------------------------------------------------------------------------------
// Start-up.

void Host_RegisterVars()
{
    Host_RegisterCommands();
    Host_RegisterCvars();
    Host_SetupClientSlots();
    host_gameclock = 1.0;
}

// The count after a role switch at index: 8 when the switch is the last argument, else the
// number that follows (a non-number gives 0, which the clamp below turns into 8).
static int RoleClientCount(int index)
{
    if (index + 1 >= args_count)
        return HOST_MIN_SLOTS;
    return COM_ParseInt(args_values[index + 1]);
}

void Host_SetupClientSlots()
{
    int max_clients = 1;
    const int dedicated_index = Args_Find("-dedicated");
    if (dedicated_index) {
        client_conn.state = CONN_DEDICATED;
        max_clients = RoleClientCount(dedicated_index);
    } else {
        client_conn.state = CONN_DISCONNECTED;
    }
    const int listen_index = Args_Find("-listen");
    if (listen_index) {
        if (dedicated_index)
            SysWin_FatalError("Only one of -dedicated or -listen can be specified");
        max_clients = RoleClientCount(listen_index);
    }
    if (max_clients < 1)
        max_clients = HOST_MIN_SLOTS;
    else if (max_clients > MAX_SCOREBOARD)
        max_clients = MAX_SCOREBOARD;

    server_persistent.max_clients = max_clients;
    server_persistent.slot_limit = max_clients > HOST_MIN_SLOTS ? max_clients : HOST_MIN_SLOTS;
    server_persistent.slots = static_cast<ClientSlot*>(
        Hunk_AllocName(static_cast<int64_t>(server_persistent.slot_limit) * sizeof(ClientSlot), "clients"));
    Cvar_SetNumber("deathmatch", max_clients > 1 ? 1.0f : 0.0f);
}

// Step 4 of the start-up: the modules every role needs, in their fixed order.
static void Host_StartCommonModules(const StartupParams* params)
{
    Memory_Init(params->membase, params->memsize);
    Cbuf_Allocate();
    Cmd_RegisterBuiltins();
    View_Startup();
    ChaseCam_Startup();
    COM_Startup();
    Host_RegisterVars();
    W_LoadWadFile("gfx.wad");
    Keys_Startup();
    Console_Setup();
    Menu_Startup();
    PR_RegisterCommands();
    Mod_Startup();
    NET_Init();
    SV_RegisterCvars();
    Cvar_RegisterScriptCommands();
    Menu_ScanExtraMaps();
}

// The palette's 256 RGB triples.
static constexpr int HOST_PALETTE_BYTES = 256 * 3;

// Step 7: what only a client has.
static void Host_StartClientModules()
{
    host_palette = COM_LoadToHunk("gfx/palette.lmp");
    if (!host_palette)
        SysWin_FatalError("Couldn't load gfx/palette.lmp");
    // The video start-up corrects all 256 colours in place: a shorter file would be read and
    // written past its end.
    if (com_filesize < HOST_PALETTE_BYTES)
        SysWin_FatalError("gfx/palette.lmp holds %i bytes, not the %i of 256 colours", com_filesize,
                          HOST_PALETTE_BYTES);
    host_colormap_data = COM_LoadToHunk("gfx/colormap.lmp");
    if (!host_colormap_data)
        SysWin_FatalError("Couldn't load gfx/colormap.lmp");
    VID_Startup(host_palette);
    Draw_Startup();
    SCR_Startup();
    R_Startup();
    S_InitSystem();
    CDAudio_Init();
    StatusBar_Startup();
    CL_Startup();
    MenuScript_Startup();
    Input_Startup();
}

void Host_Init(const StartupParams* params)
{
    Host_InstallHooks();
    host_startup = *params;
    host_minimum_memory = com_standard_game ? HOST_MINIMUM_MEMORY_STANDARD : HOST_MINIMUM_MEMORY_EXPANSION;
    if (Args_Find("-minmemory"))
        host_startup.memsize = host_minimum_memory;
    if (host_startup.memsize < host_minimum_memory)
        SysWin_FatalError("Only %4.1f megs of memory available, can't execute game",
                          host_startup.memsize / BYTES_PER_MEGABYTE);
    // The argument store already holds params->argv: the entry put it there with Args_Init,
    // and storing it again would expand -safe twice.

    Host_StartCommonModules(&host_startup);
    Console_Printf("%s", HOST_BUILD_LINE);
    if (host_startup.memsize)
        Console_Printf("%4.1f megabyte heap\n", host_startup.memsize / BYTES_PER_MEGABYTE);
    R_CreateNoTexture();
    if (LocalClient_Present())
        Host_StartClientModules();

    Terrain_Startup();
    Cbuf_PrependText("exec kelvo.rc\n");
    Hunk_AllocName(0, "-HOST_HUNKLEVEL-");
    host_hunk_mark = Hunk_GetLowMark();
    host_initialized = 1;
    SysWin_StdoutPrintf("========Kelvo Initialized=========\n");
}

// ---------------------------------------------------------------------------------------------
// The frame.

int Host_ThrottleFrame(float elapsed)
{
    host_clock += elapsed;
    if (max_fps.value < 1)
        Cvar_SetNumber("max_fps", HOST_DEFAULT_MAX_FPS);
    if (!client_conn.timedemo && host_clock - host_prev_clock < 1.0 / max_fps.value)
        return 0;
    host_delta = host_clock - host_prev_clock;
    if (slowmo.value != 0)
        host_delta *= slowmo.value;
    host_prev_clock = host_clock;
    if (host_framerate.value > 0) {
        host_delta = host_framerate.value;
    } else if (host_delta > HOST_MAX_FRAME) {
        host_delta = HOST_MAX_FRAME;
    } else if (host_delta < HOST_MIN_FRAME) {
        host_delta = HOST_MIN_FRAME;
    }
    return 1;
}

void Host_PollDedicatedInput()
{
    // Each line gets its line end back, so two lines typed within one frame stay two commands.
    while (const char* line = SysWin_ReadConsoleLine()) {
        Cbuf_AddText(line);
        Cbuf_AddText("\n");
    }
}

void Host_RunServerFrame()
{
    if (pr_global_struct)
        pr_global_struct->frametime = static_cast<float>(host_delta);
    SV_ResetDatagram();
    Host_CheckForNewClients();
    SV_ProcessClients();
    // A single player's world stands still while the keys go to the console or a menu.
    if (!server_state.paused && (server_persistent.max_clients > 1 || key_dest == KEYDEST_GAME))
        SV_Physics();
    SV_SendFrameMessages();
}

// The frame's steps from the message pump on; a recoverable error leaves them at any point.
static void Host_RunFrameSteps()
{
    static double time1 = 0, time2 = 0, time3 = 0;

    SysWin_PumpMessages();
    Input_JoystickButtons();
    Cbuf_ExecutePending();
    NET_RunPollProcedures();
    if (server_state.active)
        CL_WriteToServer();
    Host_PollDedicatedInput();
    if (server_state.active)
        Host_RunServerFrame();
    if (!server_state.active)
        CL_WriteToServer();
    host_gameclock += host_delta;
    if (client_conn.state == CONN_CONNECTED)
        CL_ReadFromServer();

    if (host_speeds.value)
        time1 = SysWin_ClockSeconds();
    SCR_RefreshScreen();
    if (host_speeds.value)
        time2 = SysWin_ClockSeconds();

    if (client_conn.signon == SIGNON_DONE) {
        S_FrameUpdate(r_view_origin, r_view_forward, r_view_right, r_view_up);
        CL_FadeDynamicLights();
    } else {
        const Vector3 zero = {0, 0, 0};
        S_FrameUpdate(zero, zero, zero, zero);
    }
    CDAudio_Frame();

    if (host_speeds.value) {
        const int pass1 = static_cast<int>((time1 - time3) * 1000);
        time3 = SysWin_ClockSeconds();
        const int pass2 = static_cast<int>((time2 - time1) * 1000);
        const int pass3 = static_cast<int>((time3 - time2) * 1000);
        Console_Printf("%3i tot %3i server %3i gfx %3i snd\n", pass1 + pass2 + pass3, pass1, pass2, pass3);
    }
    host_frames++;
}

void Host_RunFrame(float elapsed)
{
    // The recovery point: a HostAbort from anywhere in the frame ends it here.
    host_in_frame = 1;
    try {
        Rng_Next();
        if (Host_ThrottleFrame(elapsed))
            Host_RunFrameSteps();
    } catch (const HostAbort&) {
    }
    host_in_frame = 0;
}

void Host_TimedFrame(float elapsed)
{
    static double total_seconds = 0;
    static int frame_count = 0;

    if (!serverprofile.value) {
        Host_RunFrame(elapsed);
        return;
    }
    const double start = SysWin_ClockSeconds();
    Host_RunFrame(elapsed);
    total_seconds += SysWin_ClockSeconds() - start;
    if (++frame_count < HOST_PROFILE_FRAMES)
        return;
    const int average_ms = static_cast<int>(total_seconds * 1000 / HOST_PROFILE_FRAMES);
    total_seconds = 0;
    frame_count = 0;
    int clients = 0;
    for (int i = 0; i < server_persistent.slot_limit && server_persistent.slots; i++)
        if (server_persistent.slots[i].active)
            clients++;
    Console_Printf("serverprofile: %2i clients %2i msec\n", clients, average_ms);
}

// ---------------------------------------------------------------------------------------------
// Configuration and shutdown.

// Writes the bindings and the cvars to path; false when any write failed.
static bool WriteConfigFile(const char* path)
{
    FILE* file = fopen(path, "w");
    if (!file)
        return false;
    Keys_SaveBindings(file);
    Cvar_SaveToConfig(file);
    const bool written = !ferror(file);
    return fclose(file) == 0 && written;
}

void Host_SaveConfig()
{
    if (!host_initialized || !LocalClient_Present())
        return;
    char path[MAX_OSPATH];
    char temporary[MAX_OSPATH];
    const int path_length = snprintf(path, sizeof path, "%s/config.cfg", com_game_path);
    const int temporary_length = snprintf(temporary, sizeof temporary, "%s/config.cfg.tmp", com_game_path);
    if (path_length < 0 || path_length >= MAX_OSPATH || temporary_length < 0 || temporary_length >= MAX_OSPATH) {
        Console_Printf("Couldn't write config.cfg.\n");
        return;
    }
    // The new text goes to a file of its own first: the old configuration is replaced only
    // once the new one is whole on disk.
    if (!WriteConfigFile(temporary) || !Plat_RenameFile(temporary, path)) {
        Plat_RemoveFile(temporary);
        Console_Printf("Couldn't write config.cfg.\n");
    }
}

void Host_ShutdownAll()
{
    if (host_shutdown_done) {
        Plat_TerminalWrite("recursive shutdown\n");
        return;
    }
    host_shutdown_done = 1;
    scr_suspend_updates = 1;

    Host_SaveConfig();
    CDAudio_Shutdown();
    NET_ShutdownDrivers();
    S_ShutdownSystem();
    Input_Shutdown();
    if (!sys_dedicated)
        VID_Teardown();
    Console_CloseDebugLog();
}

void Host_ResetState()
{
    host_startup = StartupParams{};
    host_clock = 0.0;
    host_prev_clock = 0.0;
    host_delta = 0.0;
    host_gameclock = 0.0;
    host_frames = 0;
    host_initialized = 0;
    host_hunk_mark = 0;
    host_palette = nullptr;
    host_colormap_data = nullptr;
    host_minimum_memory = 0;
    Host_ResetErrorState();
    host_shutdown_done = 0;
    // The slots Host_SetupClientSlots put on the hunk.
    server_persistent.max_clients = 0;
    server_persistent.slot_limit = 0;
    server_persistent.slots = nullptr;
}

void Host_QuitRequest_f()
{
    // Only the local console or command buffer may end the program, never a client's line.
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    if (LocalClient_Present() && key_dest != KEYDEST_CONSOLE) {
        Menu_OpenQuit_f();
        return;
    }
    Host_Quit();
}

void Host_Quit()
{
    CL_CloseConnection();
    Host_ShutdownServer(0);
    SysWin_Exit();
}
