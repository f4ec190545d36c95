// Host commands: the console commands that start, change and end games and levels, run the
// demo loop, list files, write the per-map and menu settings scripts and inspect models
// (host_cmd.cpp); the commands that act on players: names, colours, chat, suicide, pause, the
// three sign-on steps, kicking, giving items and the cheats (host_cmd_player.cpp); "save" and
// "load" are the save-game module's (host_save.h).
// Each handler looks at `cmd_origin`: a line a connected client sent (`CMDORIGIN_CLIENT`) acts
// on `host_client` and `host_player` and is never allowed what only the local user may do
// (start a map, save, load, restart, connect); a player command typed on the local console is
// relayed to the server the client is connected to.
// Depends on: the server (slots, level state, spawning), the game program, the protocol, the
// net layer, the client (connection, demo loop, level record), the model table, commands,
// cvars, the file system, the console, the host.
#pragma once

struct ConsoleVar;
struct ModelRecord;
struct Edict;

// The number "version" and the server banner print with "%4.2f".
constexpr float HOST_VERSION = 1.09f;
// Characters of a player name that are used.
constexpr int HOST_NAME_CHARS = 15;
// The highest colour index of a shirt or trousers.
constexpr int HOST_MAX_COLOUR = 13;
// A chat line: prefix and text take at most this many characters before the newline.
constexpr int HOST_SAY_CHARS = 254;
// A "tell" line: at most this many characters before the newline.
constexpr int HOST_TELL_CHARS = 1022;
// Console-font characters of the listing rules.
constexpr char HOST_RULE_LEFT = 0x1D;
constexpr char HOST_RULE_MIDDLE = 0x1E;
constexpr char HOST_RULE_RIGHT = 0x1F;

// Registers the 48 host commands and the cvars `demopause`, `telecheat_x`, `telecheat_y`,
// `telecheat_z` (the host calls it while its variables are registered).
void Host_RegisterCommands();

// Prints the names matching a pattern (a folder, '/', then a wildcard pattern under the
// Windows rules of platform/wildcard.h), three to a line in 16-character columns.
void Host_ListFiles(const char* pattern);
// The first entity of the running level whose class name is "viewthing"; null (with "No
// viewthing on map\n") when there is none or no level runs.
Edict* Host_FindViewthing();
// "frame %i: %s\n" for a frame of a classic alias model; anything else prints nothing.
void Host_PrintFrameName(ModelRecord* model, int frame);

// Chat shared by "say" (team 0) and "say_team" (team 1).
void Host_SayText(int team);

// Games and levels (host_cmd.cpp).
void Host_StatusCmd_f();
void Host_MapCmd_f();
void Host_MapsCmd_f();
void Host_RestartCmd_f();
void Host_ChangeLevelCmd_f();
void Host_ConnectCmd_f();
void Host_ReconnectCmd_f();
void Host_VersionCmd_f();
void Host_StartDemosCmd_f();
void Host_DemosCmd_f();
void Host_StopDemoCmd_f();
void Host_ViewModelCmd_f();
void Host_ViewFrameCmd_f();
void Host_ViewNextCmd_f();
void Host_ViewPrevCmd_f();
void Host_KcexecCmd_f();
void Host_SaveMapCfgCmd_f();
void Host_SaveMenuCfgCmd_f();
void Host_MapListCmd_f();
void Host_ModListCmd_f();
void Host_CfgListCmd_f();
void Host_DemListCmd_f();
void Host_HrCmd_f();

// Players and cheats (host_cmd_player.cpp).
void Host_GodCmd_f();
void Host_NoTargetCmd_f();
void Host_FlyCmd_f();
void Host_NoClipCmd_f();
void Host_NameCmd_f();
void Host_SayCmd_f();
void Host_SayTeamCmd_f();
void Host_TellCmd_f();
void Host_ColorCmd_f();
void Host_KillCmd_f();
void Host_PauseCmd_f();
void Host_SpawnCmd_f();
void Host_BeginCmd_f();
void Host_PrespawnCmd_f();
void Host_KickCmd_f();
void Host_PingCmd_f();
void Host_GiveCmd_f();
void Host_CheatMeCmd_f();
void Host_CheatJumpCmd_f();
void Host_TeleCheatCmd_f();
void Host_TeleClearCmd_f();
// The two player names "cheatme" knows: the first drops health to -300, the second to 1;
// any other name gains one point.
extern const char* const host_cheat_names[2];
