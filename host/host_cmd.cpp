// Host commands, games and levels: the command table and its cvars, starting, changing and
// restarting levels, connecting, the status and version prints, the demo loop, the file
// listings, the per-map and menu settings scripts, and the model inspectors on the level's
// "viewthing" entity.
// Map names typed or sent are checked with the server's map-name rule before anything is torn
// down, so a bad name never reaches a path or a command line and never ends the running game.
// Values written into settings scripts are made safe to stand on one script line.
#include "host/host_cmd.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/automap.h"
#include "client/cl_demo.h"
#include "client/client.h"
#include "client/menu.h"
#include "common/local_client.h"
#include "common/model_table.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/hooks.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "host/host_save.h"
#include "net/net.h"
#include "net/net_transport.h"
#include "platform/wildcard.h"
#include "render/gl_mdl.h"
#include "render/gl_screen.h"
#include "render/gl_sky.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"


// Column width of the file listings and of the extra-maps print.
static constexpr int LIST_COLUMN = 16;
static constexpr int MAPS_COLUMN = 18;
// The longest address "connect" passes on.
static constexpr int CONNECT_ADDRESS_CHARS = 255;

// ---------------------------------------------------------------------------------------------
// Registration.

// "quit" is the host's: it asks first on a client outside the console, then ends the process.
static void Host_QuitCmd_f()
{
    // The hook table is filled at start-up by Host_InstallHooks; until then the command does
    // nothing.
    if (host_hooks.quit_request)
        host_hooks.quit_request();
}

// Nothing here marks which commands a remote client may send: a handler that cares tests
// cmd_origin itself, so a new one that must stay local needs that test too.
void Host_RegisterCommands()
{
    Cmd_AddCommand("status", Host_StatusCmd_f);
    Cmd_AddCommand("quit", Host_QuitCmd_f);
    Cmd_AddCommand("god", Host_GodCmd_f);
    Cmd_AddCommand("notarget", Host_NoTargetCmd_f);
    Cmd_AddCommand("fly", Host_FlyCmd_f);
    Cmd_AddCommand("map", Host_MapCmd_f);
    Cmd_AddCommand("maps", Host_MapsCmd_f);
    Cmd_AddCommand("restart", Host_RestartCmd_f);
    Cmd_AddCommand("changelevel", Host_ChangeLevelCmd_f);
    Cmd_AddCommand("connect", Host_ConnectCmd_f);
    Cmd_AddCommand("reconnect", Host_ReconnectCmd_f);
    Cmd_AddCommand("name", Host_NameCmd_f);
    Cmd_AddCommand("noclip", Host_NoClipCmd_f);
    Cmd_AddCommand("version", Host_VersionCmd_f);
    Cmd_AddCommand("say", Host_SayCmd_f);
    Cmd_AddCommand("say_team", Host_SayTeamCmd_f);
    Cmd_AddCommand("tell", Host_TellCmd_f);
    Cmd_AddCommand("color", Host_ColorCmd_f);
    Cmd_AddCommand("kill", Host_KillCmd_f);
    Cmd_AddCommand("pause", Host_PauseCmd_f);
    Cmd_AddCommand("spawn", Host_SpawnCmd_f);
    Cmd_AddCommand("begin", Host_BeginCmd_f);
    Cmd_AddCommand("prespawn", Host_PrespawnCmd_f);
    Cmd_AddCommand("kick", Host_KickCmd_f);
    Cmd_AddCommand("ping", Host_PingCmd_f);
    Cmd_AddCommand("load", Host_LoadCmd_f);
    Cmd_AddCommand("save", Host_SaveCmd_f);
    Cmd_AddCommand("give", Host_GiveCmd_f);
    Cmd_AddCommand("startdemos", Host_StartDemosCmd_f);
    Cmd_AddCommand("demos", Host_DemosCmd_f);
    Cmd_AddCommand("stopdemo", Host_StopDemoCmd_f);
    Cmd_AddCommand("viewmodel", Host_ViewModelCmd_f);
    Cmd_AddCommand("viewframe", Host_ViewFrameCmd_f);
    Cmd_AddCommand("viewnext", Host_ViewNextCmd_f);
    Cmd_AddCommand("viewprev", Host_ViewPrevCmd_f);
    Cmd_AddCommand("mcache", Mod_ListCache_f);
    Cmd_AddCommand("kcexec", Host_KcexecCmd_f);
    Cmd_AddCommand("savemapcfg", Host_SaveMapCfgCmd_f);
    Cmd_AddCommand("savemenucfg", Host_SaveMenuCfgCmd_f);
    Cmd_AddCommand("maplist", Host_MapListCmd_f);
    Cmd_AddCommand("modlist", Host_ModListCmd_f);
    Cmd_AddCommand("cfglist", Host_CfgListCmd_f);
    Cmd_AddCommand("demlist", Host_DemListCmd_f);
    Cmd_AddCommand("hr", Host_HrCmd_f);
    Cmd_AddCommand("cheatme", Host_CheatMeCmd_f);
    Cmd_AddCommand("cheat_jump", Host_CheatJumpCmd_f);
    Cmd_AddCommand("telecheat", Host_TeleCheatCmd_f);
    Cmd_AddCommand("teleclear", Host_TeleClearCmd_f);

    Cvar_RegisterVariable(&demopause);
    Cvar_RegisterVariable(&telecheat_x);
    Cvar_RegisterVariable(&telecheat_y);
    Cvar_RegisterVariable(&telecheat_z);
}

// ---------------------------------------------------------------------------------------------
// "status".

// The status lines go to the console, or to the client that asked.
static void StatusPrint(bool to_client, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Formats the line once, cut to HOST_PRINT_BUFFER, and then passes it on as a plain "%s" argument.
// A percent sign in a player's name is therefore not read as a conversion a second time.
static void StatusPrint(bool to_client, const char* fmt, ...)
{
    char text[HOST_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (to_client)
        Host_TellClient("%s", text);
    else
        Console_Printf("%s", text);
}

// Serves three callers. A client's request is answered to that client, a local request with a
// running server is answered on the console, and a local request without one is sent on to the
// remote server.
void Host_StatusCmd_f()
{
    const bool to_client = cmd_origin == CMDORIGIN_CLIENT;
    if (!to_client && !server_state.active) {
        Cmd_RelayToServer();
        return;
    }
    // Replies to a client go through Host_TellClient, so without a current client there is nobody
    // to answer.
    if (to_client && !host_client)
        return;
    StatusPrint(to_client, "host:    %s\n", hostname.text);
    StatusPrint(to_client, "version: %4.2f\n", HOST_VERSION);
    if (net_udp_available)
        StatusPrint(to_client, "tcp/ip:  %s\n", net_tcpip_address_text);
    if (net_ipx_available)
        StatusPrint(to_client, "ipx:     %s\n", net_ipx_address_text);
    StatusPrint(to_client, "map:     %s\n", server_state.name);
    StatusPrint(to_client, "players: %i active (%i max)\n\n", net_activeconnections,
                server_persistent.max_clients);
    // Goes over the whole slot table because free slots can lie between used ones. The number
    // printed is the slot index plus 1, so it may skip values and is not a running count.
    for (int i = 0; i < server_persistent.max_clients; i++) {
        const ClientSlot* client = &server_persistent.slots[i];
        if (!client->active)
            continue;
        const ksocket* connection = client->connection;
        // A slot without a connection counts as connected for 0 seconds and prints an empty
        // address. A clock behind the connect time gives a negative difference, which is raised to
        // 0 next.
        int seconds = connection ? int(net_clock - connection->connect_time) : 0;
        if (seconds < 0)
            seconds = 0;
        // For example, 3725 seconds give 62 minutes, then 1 hour; the remainders leave 2 minutes
        // and 5 seconds, printed as " 1:02:05".
        int minutes = seconds / 60;
        const int hours = minutes / 60;
        minutes %= 60;
        seconds %= 60;
        // The score lives in the player's edict, so a slot that has none yet shows 0.
        const int frags = client->player_edict ? int(ED_Fields(client->player_edict)->frags) : 0;
        // The name is both cut and padded to 16 characters, which keeps the columns after it in
        // line.
        StatusPrint(to_client, "#%-2u %-16.16s  %3i  %2i:%02i:%02i\n", unsigned(i + 1), client->name,
                    frags, hours, minutes, seconds);
        StatusPrint(to_client, "   %s\n", connection ? connection->address_text : "");
    }
}

// ---------------------------------------------------------------------------------------------
// Levels.

// The map name argument, cut to the server's name length; false (with a message) when it may
// not be used.
static bool TakeMapName(const char* argument, char* name)
{
    // The caller's buffer must hold SV_NAME_SIZE characters. The cut comes before the check, so
    // the text that is judged is exactly the text that is used later.
    snprintf(name, SV_NAME_SIZE, "%s", argument);
    if (!SV_IsSafeMapName(name)) {
        Console_Printf("Bad map name \"%s\"\n", name);
        return false;
    }
    return true;
}

// Starts a new game on a map: the name is checked, the old game is left, the level is started, and
// then the local client, if there is one, connects to it. A request from a client is ignored.
void Host_MapCmd_f()
{
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    char name[SV_NAME_SIZE];
    if (!TakeMapName(Cmd_ArgAt(1), name))
        return;

    // The loop is cancelled before the connection closes, so no demo takes over while the new
    // level is starting. The client leaves before its server is shut down.
    client_conn.demo_loop_index = -1;
    CL_CloseConnection();
    Host_ShutdownServer(0);
    // A dedicated process has no screen for the loading plaque and no keys to hand to the game.
    if (LocalClient_Present()) {
        key_dest = KEYDEST_GAME;
        SCR_ShowLoadingPlaque();
    }

    // The whole line, each word followed by a blank, then a newline.
    char* map_text = client_conn.map_text;
    // strncat adds to what is there, so the text of an earlier map command must be emptied first.
    map_text[0] = 0;
    const size_t map_room = sizeof client_conn.map_text - 1;  // the newline must fit
    for (int i = 0; i < Cmd_ArgCount(); i++) {
        // strncat's limit does not count the terminator. With a buffer of 100, map_room is 99 and
        // the words stop at 98 characters, which leaves one place for the newline and one for the
        // terminator. A short line such as "map start" becomes "map start", a blank and a newline.
        strncat(map_text, Cmd_ArgAt(i), map_room - 1 - strlen(map_text));
        strncat(map_text, " ", map_room - 1 - strlen(map_text));
    }
    strncat(map_text, "\n", sizeof client_conn.map_text - 1 - strlen(map_text));

    // A new game begins with no flags carried over; changelevel and restart leave them as they
    // are.
    server_persistent.server_flags = 0;
    SpawnServer(name);
    // The level may have failed to start, and a dedicated process has no client to connect, so in
    // both cases the work ends here.
    if (!server_state.active || !LocalClient_Present())
        return;

    // Collects the words after the map name: "map start a b" leaves "a b " here. With no extra
    // words the string is empty, so nothing remains from the last map command.
    char* parms = client_conn.spawn_parms;
    parms[0] = 0;
    for (int i = 2; i < Cmd_ArgCount(); i++) {
        strncat(parms, Cmd_ArgAt(i), sizeof client_conn.spawn_parms - 1 - strlen(parms));
        strncat(parms, " ", sizeof client_conn.spawn_parms - 1 - strlen(parms));
    }
    // Comes last because Host_ConnectCmd_f reads its address with Cmd_ArgAt: by then the words of
    // this line have taken the place of the map command's own.
    Cmd_RunLine("connect local", CMDORIGIN_LOCAL);
}

// Moves the running game to another level with its players still connected, so unlike "map" it
// neither closes connections nor shuts the server down.
void Host_ChangeLevelCmd_f()
{
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    if (Cmd_ArgCount() != 2) {
        Console_Printf("changelevel <levelname> : continue game on a new level\n");
        return;
    }
    // During demo playback there is no game of this process to move on, so it is refused like a
    // missing server.
    if (!server_state.active || client_conn.playback) {
        Console_Printf("Only the server may changelevel\n");
        return;
    }
    char name[SV_NAME_SIZE];
    if (!TakeMapName(Cmd_ArgAt(1), name))
        return;
    // The players' values must be stored while the old level still exists; SpawnServer replaces
    // the level state they are taken from.
    SV_StoreSpawnParms();
    SpawnServer(name);
}

// Starts the running level again. Unlike changelevel it does not store spawn parameters first, and
// it needs no name check because the name comes from the level already running.
void Host_RestartCmd_f()
{
    if (cmd_origin == CMDORIGIN_CLIENT || client_conn.playback || !server_state.active)
        return;
    // Starting a level clears the level state, the running map's name with it: keep a copy.
    char name[SV_NAME_SIZE];
    snprintf(name, sizeof name, "%s", server_state.name);
    SpawnServer(name);
}

// Shows the plaque and sets the sign-on stage back to 0, so that the client signs on again over
// the connection it has. Host_ConnectCmd_f calls it right after opening a connection, for the same
// reset.
void Host_ReconnectCmd_f()
{
    if (!LocalClient_Present())
        return;
    SCR_ShowLoadingPlaque();
    client_conn.signon = 0;
}

void Host_ConnectCmd_f()
{
    if (cmd_origin == CMDORIGIN_CLIENT || !LocalClient_Present())
        return;
    client_conn.demo_loop_index = -1;
    // Playback has to be stopped as well as closed, or the client would still count as playing a
    // demo when the real connection opens.
    if (client_conn.playback) {
        CL_StopPlayback();
        CL_CloseConnection();
    }
    char address[CONNECT_ADDRESS_CHARS + 1];
    // The address is copied out of the command's arguments, so it stays whole even if connecting
    // runs another command line. A longer one is cut.
    snprintf(address, sizeof address, "%s", Cmd_ArgAt(1));
    CL_EstablishConnection(address);
    Host_ReconnectCmd_f();
}

// ---------------------------------------------------------------------------------------------
// Prints and listings.

void Host_VersionCmd_f()
{
    Console_Printf("Version %4.2f\n", HOST_VERSION);
    // The compiler fills in both macros when it compiles this source file, so the stamp is the
    // time of that compilation and does not move when only other files are rebuilt.
    Console_Printf("Exe: " __TIME__ " " __DATE__ "\n");
}

void Host_MapsCmd_f()
{
    // The count is forced into 0 to MENU_MAX_EXTRA_MAPS, so the loop stays inside the table
    // whatever the variable holds, and the total printed matches the names listed.
    const int count = menu_extra_map_count < 0                     ? 0
                      : menu_extra_map_count > MENU_MAX_EXTRA_MAPS ? MENU_MAX_EXTRA_MAPS
                                                                   : menu_extra_map_count;
    for (int i = 0; i < count; i++) {
        const char* name = menu_extra_maps[i];
        // Indexes 0, 3, 6 and so on open a new line; the other two names in a row first pad out
        // the name before them.
        if (i % 3 == 0) {
            Console_Printf("\n %s ", name);
            continue;
        }
        // The length is searched only as far as the field is wide. A previous name of 5 characters
        // gets 13 blanks to reach column 18; one of 18 or more gets none and touches its
        // neighbour.
        const int previous = int(strnlen(menu_extra_maps[i - 1], MENU_EXTRA_MAP_NAME));
        for (int pad = previous; pad < MAPS_COLUMN; pad++)
            Console_Printf(" ");
        Console_Printf("%s", name);
    }
    Console_Printf("\nFound %i extra maps\n", count);
}

// Prints a horizontal rule made of a left end, middle_count middle characters and a right end,
// with no newline, so callers add their own.
static void PrintRule(int middle_count)
{
    char rule[64];
    int n = 0;
    rule[n++] = HOST_RULE_LEFT;
    // Stops at 62 characters at most, which keeps the last two places of the buffer for the right
    // end and the terminator. A count of 26 gives a rule of 28 characters.
    for (int i = 0; i < middle_count && n < int(sizeof rule) - 2; i++)
        rule[n++] = HOST_RULE_MIDDLE;
    rule[n++] = HOST_RULE_RIGHT;
    rule[n] = 0;
    Console_Printf("%s", rule);
}

// Prints the names that match the pattern in three columns, in the order the platform layer
// returns them. No match leaves just one newline.
void Host_ListFiles(const char* pattern)
{
    int column = 0;
    for (const std::string& name : Plat_FindFiles(pattern)) {
        Console_Printf("%s", name.c_str());
        // The third name ends the row and needs no padding, so the loop goes straight on to the
        // next name.
        if (++column == 3) {
            Console_Printf("\n");
            column = 0;
            continue;
        }
        // A name of 10 characters gets 6 blanks; one of 16 or more gets none.
        for (int pad = int(name.size()); pad < LIST_COLUMN; pad++)
            Console_Printf(" ");
    }
    // Ends a row that was left unfinished; after a full row it shows as an empty line.
    Console_Printf("\n");
}

// The shared frame of the four listings: title, rule, then files. The pattern decides both the
// folder and the kind of file.
static void ListCommand(const char* title, int rule_middle, const char* pattern)
{
    Console_Printf("\n\n%s", title);
    PrintRule(rule_middle);
    Console_Printf("\n\n");
    Host_ListFiles(pattern);
}

// Names in the base directory: the folder the program started in.
static const char* BaseDirectory()
{
    // A start-up without a base directory, or with an empty one, falls back to the current
    // directory, so the patterns built from it do not begin at the root.
    return host_startup.basedir && host_startup.basedir[0] ? host_startup.basedir : ".";
}

void Host_MapListCmd_f()
{
    ListCommand("Map List ", 26, COM_TempFormat("%s/maps/*.bsp", com_game_path));
}

void Host_ModListCmd_f()
{
    // In Windows wildcards "*." stands for names without an extension, which is how folders are
    // picked out; the pattern itself does not test that a name is a folder.
    ListCommand("Directories ", 25, COM_TempFormat("%s/*.", BaseDirectory()));
}

// Configurations are listed from the base directory, whereas maps and demos are listed from the
// game directory.
void Host_CfgListCmd_f()
{
    ListCommand("Cfg ", 25, COM_TempFormat("%s/*.cfg", BaseDirectory()));
}

void Host_DemListCmd_f()
{
    ListCommand("Dem List ", 26, COM_TempFormat("%s/*.dem", com_game_path));
}

void Host_HrCmd_f()
{
    PrintRule(26);
    Console_Printf("\n");
}

// ---------------------------------------------------------------------------------------------
// "kcexec".

void Host_KcexecCmd_f()
{
    // A locally typed command is only passed on to the server. It does its work when it comes back
    // as a client's command, with host_player set to the player who sent it.
    if (cmd_origin == CMDORIGIN_LOCAL) {
        Cmd_RelayToServer();
        return;
    }
    // Needs developer mode, a running level and a player to act for; if one is missing the command
    // ends without a message.
    if (!developer.value || !server_state.active || !host_player)
        return;
    // Index 0 means that no function has that name.
    const int function = ED_FunctionIndexByName(Cmd_ArgAt(1));
    if (!function) {
        Console_Printf("bad function\n");
        return;
    }
    // Functions of the game program find the entity they act on in self, so it must be set before
    // the call.
    pr_global_struct->self = EDICT_TO_PROG(host_player);
    PR_ExecuteProgram(function);
}

// ---------------------------------------------------------------------------------------------
// The demo loop.

void Host_StartDemosCmd_f()
{
    // A dedicated process has no client to play demos, so it starts the map "start" instead,
    // unless a level is already running. The line is queued in the command buffer and not run at
    // once.
    if (!LocalClient_Present()) {
        if (!server_state.active)
            Cbuf_AddText("map start\n");
        return;
    }
    // The command word itself is not a demo name. Names beyond MAX_DEMOS are dropped after the
    // message.
    int count = Cmd_ArgCount() - 1;
    if (count > MAX_DEMOS) {
        Console_Printf("Max %i demos in demoloop\n", MAX_DEMOS);
        count = MAX_DEMOS;
    }
    Console_Printf("\n%i demo(s) in loop\n", count);
    // A shorter list replaces a longer one whole: no old name is left to play after it.
    memset(client_conn.demos, 0, sizeof client_conn.demos);
    for (int i = 0; i < count; i++)
        snprintf(client_conn.demos[i], MAX_DEMONAME, "%s", Cmd_ArgAt(i + 1));

    // The loop starts only when nothing else is going on: no server, no demo playing, and a loop
    // that was not cancelled, as "map" and "connect" do by setting the index to -1. Otherwise the
    // list is stored but the loop is off, and "demos" can start it later.
    if (!server_state.active && client_conn.demo_loop_index != -1 && !client_conn.playback) {
        client_conn.demo_loop_index = 0;
        CL_PlayNextDemo();
    } else {
        client_conn.demo_loop_index = -1;
    }
}

void Host_DemosCmd_f()
{
    if (!LocalClient_Present())
        return;
    // A cancelled loop is switched on again at index 1; any other index is kept, so a loop that is
    // still on continues from where it stands.
    if (client_conn.demo_loop_index == -1)
        client_conn.demo_loop_index = 1;
    CL_CloseConnection();
    CL_PlayNextDemo();
}

void Host_StopDemoCmd_f()
{
    // With no demo playing the command does nothing, so it cannot cut a live connection.
    if (!LocalClient_Present() || !client_conn.playback)
        return;
    CL_StopPlayback();
    CL_CloseConnection();
}

// ---------------------------------------------------------------------------------------------
// Settings scripts.

// Copies a value for an unquoted place on a script line: besides what ends a quoted token or
// the line, a ';' would start a second command when the script runs.
static void ScriptWordCopy(char* out, int size, const char* text)
{
    // Works in two passes: the shared copy removes what would break a quoted token, then the loop
    // leaves out semicolons, so "a;b" becomes "ab". A null text counts as empty, and the result is
    // cut to size with its terminator.
    char quoted_safe[HOST_PRINT_BUFFER];
    Cmd_ScriptSafeCopy(quoted_safe, sizeof quoted_safe, text ? text : "");
    int n = 0;
    for (const char* p = quoted_safe; *p && n < size - 1; p++)
        if (*p != ';')
            out[n++] = *p;
    out[n] = 0;
}

// The format must hold exactly one "%s", for the cleaned value. It comes from this source file and
// not from settings.
static void AppendLine(std::string* out, const char* fmt, const char* value)
{
    char safe[HOST_PRINT_BUFFER];
    ScriptWordCopy(safe, sizeof safe, value);
    out->append(COM_TempFormat(fmt, safe));
}

// A settings script may be written from the local side while a level runs.
static bool SettingsScriptAllowed()
{
    // A client is refused without a message; only the local user is told that no map is loaded.
    // The level is required because the file is named after it.
    if (cmd_origin == CMDORIGIN_CLIENT)
        return false;
    if (!server_state.active) {
        Console_Printf("No map loaded.\n");
        return false;
    }
    return true;
}

// Writes a settings script below the game directory, whole or not at all (the previous file
// stays), printing its path and the outcome; what names the settings in the messages. The
// running level's name passed the map-name rule, so a name made from it stays in the folder.
static void SaveSettingsScript(const char* name, const std::string& text, const char* what)
{
    // The path is printed before the attempt, so it is on the console when the write fails as
    // well.
    Console_Printf("%s/%s--\n", com_game_path, name);
    if (!COM_ReplaceFile(name, text.data(), int(text.size()))) {
        Console_Printf("\nCouldn't save %s settings.\n", what);
        return;
    }
    Console_Printf("\nSaved %s settings.\n", what);
}

// The settings files below are lists of cvar names: their values are looked up by name.
void Host_SaveMapCfgCmd_f()
{
    if (!SettingsScriptAllowed())
        return;
    // Each name stands twice because the format carries its own tabs for lining up the values. A
    // new entry must use the same name in both places, or the script would set a different
    // variable from the one that was read.
    static const struct {
        const char* format;
        const char* cvar;
    } lines[] = {
        {"gl_fogenable\t\t%s\n", "gl_fogenable"},
        {"gl_fogred\t\t\t%s\n", "gl_fogred"},
        {"gl_foggreen\t\t%s\n", "gl_foggreen"},
        {"gl_fogblue\t\t\t%s\n", "gl_fogblue"},
        {"gl_fogstart\t\t%s\n", "gl_fogstart"},
        {"gl_fogend\t\t\t%s\n", "gl_fogend"},
        {"r_wateralpha\t\t%s\n", "r_wateralpha"},
        {"sv_skyvalue\t\t%s\n", "sv_skyvalue"},
        {"sv_skydim\t\t\t%s\n", "sv_skydim"},
        {"sv_skyspeedscale\t%s\n", "sv_skyspeedscale"},
        {"sv_skyflattern\t\t%s\n", "sv_skyflattern"},
        {"r_autolava\t\t%s\n", "r_autolava"},
        {"r_autotele\t\t%s\n", "r_autotele"},
        {"r_autosnow\t\t%s\n", "r_autosnow"},
        {"r_autorain\t\t%s\n", "r_autorain"},
        {"r_autofogwater\t%s\n", "r_autofogwater"},
        {"r_autobubbleglobal\t%s\n", "r_autobubbleglobal"},
        {"r_autolightday\t%s\n", "r_autolightday"},
        {"r_autozing\t\t%s\n", "r_autozing"},
        {"r_autofluor\t%s\n", "r_autofluor"},
        {"r_autobubbles  %s\n", "r_autobubbles"},
        {"gl_sun\t\t\t%s\n", "gl_sun"},
        {"gl_sun_x\t\t%s\n", "gl_sun_x"},
        {"gl_sun_y\t\t%s\n", "gl_sun_y"},
        {"gl_sun_z\t\t%s\n", "gl_sun_z"},
    };
    std::string text = "// Autogenerated\n";
    // With r_wateralpha at "0.5", for instance, the script gets the name, two tabs and 0.5 on one
    // line.
    for (const auto& line : lines)
        AppendLine(&text, line.format, Cvar_GetString(line.cvar));
    // The sky is not stored in a cvar, so it is asked of the renderer and written as a command.
    // Without a sky the line is left out.
    const char* sky = R_SkyboxName();
    if (sky && sky[0])
        AppendLine(&text, "loadsky %s\n", sky);
    // Comes last, so the user's own file for this map has the final word over the values above.
    // Saving again does not write to that file.
    text += COM_TempFormat("exec  %s.user.cfg\n", server_state.name);
    char name[MAX_OSPATH];
    snprintf(name, sizeof name, "maps/cfgs/%s.cfg", server_state.name);
    SaveSettingsScript(name, text, "map");
}

// A quoted script value: "name\t\"value\"\n".
static void AppendQuoted(std::string* out, const char* name, const char* value)
{
    // Between quotes a semicolon does not end a command, so the shared copy is enough here and
    // semicolons survive, unlike in ScriptWordCopy.
    char safe[HOST_PRINT_BUFFER];
    Cmd_ScriptSafeCopy(safe, sizeof safe, value ? value : "");
    out->append(COM_TempFormat("%s\t\"%s\"\n", name, safe));
}

// Writes the current menu texts as a script that rebuilds the menu when it is run.
void Host_SaveMenuCfgCmd_f()
{
    if (!SettingsScriptAllowed())
        return;
    // A script runs from top to bottom, so menu_clear has to stand before the values: placed after
    // them, it would act on the menu just set up.
    std::string text = "// Autogenerated\n\n menu_mode 1\n menu_clear\n";
    // Writes ten pairs, menu_0 with xmenu_0 up to menu_9 with xmenu_9. The same text serves as the
    // cvar to read and as the word in the script.
    for (int n = 0; n <= 9; n++) {
        char name[16];
        snprintf(name, sizeof name, "menu_%i", n);
        AppendQuoted(&text, name, Cvar_GetString(name));
        snprintf(name, sizeof name, "xmenu_%i", n);
        AppendQuoted(&text, name, Cvar_GetString(name));
    }
    AppendQuoted(&text, "menu_items", Cvar_GetString("menu_items"));
    AppendQuoted(&text, "menu_select", Cvar_GetString("menu_select"));
    AppendQuoted(&text, "menu_image", Cvar_GetString("menu_image"));
    char name[MAX_OSPATH];
    // This script goes directly into the game directory, so a level named "start" gives
    // "start.txt" there, not a file under maps/cfgs.
    snprintf(name, sizeof name, "%s.txt", server_state.name);
    SaveSettingsScript(name, text, "menu");
}

// ---------------------------------------------------------------------------------------------
// Model viewing.

Edict* Host_FindViewthing()
{
    // Searches the edicts in order and returns the first match, so further viewthings on the map
    // are ignored. Without a running level the search is skipped and the same message appears.
    if (server_state.active) {
        for (int i = 0; i < server_state.num_edicts; i++) {
            Edict* e = EDICT_NUM(i);
            // A freed slot may still hold the fields of its former entity, so it must not be
            // matched.
            if (e->free)
                continue;
            const char* classname = PR_GetStringOrNull(ED_Fields(e)->classname);
            if (classname && !strcmp(classname, "viewthing"))
                return e;
        }
    }
    // The message is printed here, so callers only test for null and return.
    Console_Printf("No viewthing on map\n");
    return nullptr;
}

// Prints the name of one frame, and stays silent when the model, its type or the frame number does
// not fit. Only alias models of generation 1 have the frame table read here.
void Host_PrintFrameName(ModelRecord* model, int frame)
{
    if (!model || model->type != ModelAlias || model->generation != 1)
        return;
    AliasHeader* header = static_cast<AliasHeader*>(Mod_Extradata(model));
    if (!header || frame < 0 || frame >= header->numframes)
        return;
    const AliasFrameDesc* desc = &Alias_FrameDescs(header)[frame];
    // The precision limits the print to the name field's size, so a name that fills the field
    // needs no terminator.
    Console_Printf("frame %i: %.*s\n", frame, int(sizeof desc->name), desc->name);
}

// The local client's model in the viewthing's slot, or null.
static ModelRecord* ViewthingModel(Edict* viewthing)
{
    // Entity fields hold the index as a number of the game program, so it is converted before the
    // client's model table is asked.
    return LocalClient_Model(int(ED_Fields(viewthing)->modelindex));
}

// A frame number kept inside the model's frames.
static int ClampFrame(const ModelRecord* model, int frame)
{
    // With 6 frames the last is 5, so -1 gives 0 and 9 gives 5. A model without frames gives 0 for
    // every number.
    const int last = model->numframes > 0 ? model->numframes - 1 : 0;
    return frame < 0 ? 0 : frame > last ? last : frame;
}

// Swaps the model behind the viewthing's index in the local client's table. The entity keeps its
// index, so anything else drawn with that index shows the new model as well.
void Host_ViewModelCmd_f()
{
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    Edict* viewthing = Host_FindViewthing();
    if (!viewthing)
        return;
    ModelRecord* model = Mod_FindOrLoad(Cmd_ArgAt(1), 0);
    if (!model) {
        Console_Printf("Can't load %s\n", Cmd_ArgAt(1));
        return;
    }
    EntityFields* fields = ED_Fields(viewthing);
    // The old frame number may lie past the end of the new model, so it returns to 0.
    fields->frame = 0;
    LocalClient_SetModel(int(fields->modelindex), model);
}

void Host_ViewFrameCmd_f()
{
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    Edict* viewthing = Host_FindViewthing();
    if (!viewthing)
        return;
    ModelRecord* model = ViewthingModel(viewthing);
    if (!model)
        return;
    // atoi gives 0 for text that is not a number, so such a word selects frame 0; numbers out of
    // range end at the nearest frame.
    ED_Fields(viewthing)->frame = float(ClampFrame(model, atoi(Cmd_ArgAt(1))));
}

// Shared by viewnext and viewprev: moves the viewthing's frame by step, stores it in the entity
// and prints its name. It stops at both ends and does not wrap round.
static void StepViewFrame(int step)
{
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    Edict* viewthing = Host_FindViewthing();
    if (!viewthing)
        return;
    ModelRecord* model = ViewthingModel(viewthing);
    if (!model)
        return;
    EntityFields* fields = ED_Fields(viewthing);
    // On frame 5 of 6 a step of 1 gives 6, which is brought back to 5; the frame stays and its
    // name is printed again.
    const int frame = ClampFrame(model, int(fields->frame) + step);
    fields->frame = float(frame);
    Host_PrintFrameName(model, frame);
}

void Host_ViewNextCmd_f()
{
    StepViewFrame(1);
}

// On frame 0 the step gives -1, which the clamp turns back into 0.
void Host_ViewPrevCmd_f()
{
    StepViewFrame(-1);
}
