// Recoverable errors (see host_error.h): the recovery point's state, Host_Error and
// Host_EndGame. What ends above the foundation (the local server, the client's game) is ended
// through host_hooks, in the order the error needs: the loading plaque first, then the
// server, the choice between a fatal and a recoverable error, and the client last.
#include "foundation/host_error.h"

#include "foundation/console.h"
#include "foundation/hooks.h"
#include "foundation/sys.h"

#include <cstdarg>
#include <cstdio>

int host_running_program = 0;
int host_in_frame = 0;

static int host_error_active = 0;

void Host_ResetErrorState()
{
    host_running_program = 0;
    host_in_frame = 0;
    host_error_active = 0;
}

// A recoverable error needs a frame to end. During start-up (and anywhere else outside a
// frame of the running program) there is none, so the error is fatal.
static bool Host_HasRecoveryPoint()
{
    return !sys_in_fatal_error && (!host_running_program || host_in_frame);
}

// Shuts the local server down; true when a level was being started from its map: an error
// there is the map's, and ends only that level, even on a dedicated server, which then waits
// for the next "map" command instead of leaving the process.
static bool Host_StopServer()
{
    return host_hooks.stop_server_for_error && host_hooks.stop_server_for_error();
}

static void Host_EndClientGame(bool level_failed, bool end_of_game)
{
    if (host_hooks.end_client_game)
        host_hooks.end_client_game(level_failed, end_of_game);
}

void Host_Error(const char* fmt, ...)
{
    if (host_error_active)
        SysWin_FatalError("Host_Error: recursively entered");
    host_error_active = 1;

    if (host_hooks.hide_loading_plaque)
        host_hooks.hide_loading_plaque();
    char text[HOST_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Console_Printf("Host_Error: %s\n", text);

    const bool loading = Host_StopServer();
    if ((sys_dedicated && !loading) || !Host_HasRecoveryPoint())
        SysWin_FatalError("Host_Error: %s\n", text);
    Host_EndClientGame(loading, false);
    host_error_active = 0;
    throw HostAbort{};
}

void Host_EndGame(const char* fmt, ...)
{
    char text[HOST_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Console_DevPrintf("Host_EndGame: %s\n", text);

    const bool loading = Host_StopServer();
    if ((sys_dedicated && !loading) || !Host_HasRecoveryPoint())
        SysWin_FatalError("Host_EndGame: %s\n", text);
    Host_EndClientGame(loading, true);
    throw HostAbort{};
}
