// Host commands, players and cheats: names and colours, chat, suicide, pause, the three
// sign-on steps, kicking, ping times, giving items, the cheat switches and the test cheats.
// Most of them run on the server for the client that sent them (`host_client`,
// `host_player`); typed on the local console they are relayed to the server the client is
// connected to. The test cheats act on the calling player of a running level, never on
// whatever entity the program's `self` happens to hold.
#include "client/automap.h"
#include "host/host_cmd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/client_state.h"
#include "common/local_client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/sys.h"
#include "net/net.h"
#include "server/progs/edict.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"

// Changes player slots, player entities and outgoing messages in answer to typed commands. A
// player command typed locally usually passes through here twice: the first pass relays it, and
// the second, with the client as origin, acts on `host_client` and `host_player`. Slot data such
// as name and colours is mirrored into the entity's fields for the game program and broadcast
// through the server's reliable datagram. Sign-on runs prespawn, spawn, begin; begin sets
// `spawned`, which makes the first two refuse and lets chat reach the slot. Replies go to
// whichever slot `host_client` points at, so kicking swaps that pointer for a moment.
const char* const host_cheat_names[2] = {"Ormund", "Tessaly"};

// Entity flag bits the cheat switches toggle.
static constexpr int FLAG_GODMODE = 0x40;
static constexpr int FLAG_NOTARGET = 0x80;
// "give" with a skarn weapon above this value fills the second ammunition kind.
static constexpr float SKARN_SECOND_AMMO_WEAPON = 64;

// The zero-based index that name and colour updates carry, found by pointer subtraction, so the
// pointer must lie inside `server_persistent.slots`. The "#" form of "kick" counts from one
// instead.
static int SlotNumber(const ClientSlot* client)
{
    return int(client - server_persistent.slots);
}

// A command of a connected client: false for the local console (the line is relayed), or when
// there is no client to act for.
static bool FromClient()
{
    // Relaying is a side effect of the test: a caller that gets false must simply return, because
    // the line may already be on its way to the server and will come back with the client as its
    // origin.
    if (cmd_origin == CMDORIGIN_LOCAL) {
        Cmd_RelayToServer();
        return false;
    }
    return server_state.active && host_client && host_player;
}

// Never returns null, so the result can go straight into a "%s" or strcmp; an entity without a
// name gives an empty string.
static const char* NetName(Edict* e)
{
    const char* name = PR_GetStringOrNull(ED_Fields(e)->netname);
    return name ? name : "";
}

// The argument text as chat carries it: a pair of enclosing double quotes removed (a lone
// opening quote too), the line end dropped.
static void ChatText(const char* tail, char* out, int size)
{
    const char* text = tail ? tail : "";
    bool quoted = false;
    if (*text == '"') {
        text++;
        quoted = true;
    }
    snprintf(out, size_t(size), "%s", text);
    size_t length = strlen(out);
    // The line end goes before the closing quote is looked for, since in a tail such as "hi"
    // followed by a newline the quote is not the last character until the newline is gone.
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == '\r'))
        out[--length] = 0;
    // A closing quote is removed only if an opening one was, so text that merely ends in a quoted
    // word keeps its last quote.
    if (quoted && length > 0 && out[length - 1] == '"')
        out[--length] = 0;
}

// ---------------------------------------------------------------------------------------------
// Names and colours.

void Host_NameCmd_f()
{
    const char* local_name = cl_name.text ? cl_name.text : "";
    Console_DevPrintf("\"name\" is \"%s\"\n", local_name);
    if (Cmd_ArgCount() < 2) {
        Console_Printf("\"name\" is \"%s\"\n", local_name);
        return;
    }
    char name[HOST_NAME_CHARS + 1];
    // A single argument is taken as the parsed token; with several, the whole tail is used, so an
    // unquoted name of two words keeps both. The copy cuts it to HOST_NAME_CHARS characters.
    const char* given = Cmd_ArgCount() == 2 ? Cmd_ArgAt(1) : Cmd_ArgsTail();
    snprintf(name, sizeof name, "%s", given ? given : "");

    if (cmd_origin == CMDORIGIN_LOCAL) {
        // An unchanged name stops here, which avoids a needless cvar write and a needless rename
        // on the server.
        if (!LocalClient_Present() || !strcmp(local_name, name))
            return;
        // The cvar is set even when not connected, so the choice is kept; only a live connection
        // also gets the command relayed.
        Cvar_Set("_cl_name", name);
        if (client_conn.state == CONN_CONNECTED)
            Cmd_RelayToServer();
        return;
    }
    if (!server_state.active || !host_client)
        return;
    Console_DevPrintf("host_client->name is '%s'\n", host_client->name);
    // The rename is announced only when there was a real earlier name: an empty one, the
    // placeholder "unconnected" and an identical one stay silent. This must run before the slot's
    // name is overwritten below, as it prints the old one.
    if (host_client->name[0] && strcmp(host_client->name, "unconnected") && strcmp(host_client->name, name))
        Console_Printf("%s renamed to %s\n", host_client->name, name);
    snprintf(host_client->name, sizeof host_client->name, "%s", name);
    // The entity's `netname` is set from the slot's own buffer, so the slot name has to be written
    // first.
    if (host_player)
        ED_Fields(host_player)->netname = PR_StringOffset(host_client->name);
    Console_DevPrintf("Sending new name to server...\n");
    Proto_WriteUpdateName(&server_state.reliable_datagram, SlotNumber(host_client), host_client->name);
}

// Keeps the low four bits and then caps the result, so the value is always 0 to 13: 20 becomes 4,
// 14 becomes 13, and -1 becomes 15 and then 13. Text that is no number gives 0.
static int ColourValue(const char* text)
{
    int colour = atoi(text) & 15;
    return colour > HOST_MAX_COLOUR ? HOST_MAX_COLOUR : colour;
}

// Both colours travel as one number, shirt in the upper four bits and trousers in the lower:
// "color 4 13" gives 4 * 16 + 13 = 77, which the query prints back as 77 >> 4 = 4 and 77 & 15 =
// 13. One argument sets both parts.
void Host_ColorCmd_f()
{
    const int argc = Cmd_ArgCount();
    if (argc < 2) {
        const int local = int(cl_color.value);
        Console_Printf("\"color\" is \"%i %i\"\n", local >> 4, local & 15);
        Console_Printf("color <0-13> [0-13]\n");
        return;
    }
    const int top = ColourValue(Cmd_ArgAt(1));
    const int bottom = argc == 2 ? top : ColourValue(Cmd_ArgAt(2));
    const int colours = top * 16 + bottom;

    if (cmd_origin == CMDORIGIN_LOCAL) {
        if (!LocalClient_Present())
            return;
        Cvar_SetNumber("_cl_color", float(colours));
        if (client_conn.state == CONN_CONNECTED)
            Cmd_RelayToServer();
        return;
    }
    if (!server_state.active || !host_client)
        return;
    host_client->colours = colours;
    // The team is the trousers colour plus one, so it runs from 1 to 14 and is never 0.
    // SpawnFreshPlayer uses the same formula; the two must agree or a respawn would change a
    // player's team.
    if (host_player)
        ED_Fields(host_player)->team = float(bottom + 1);
    Proto_WriteUpdateColors(&server_state.reliable_datagram, SlotNumber(host_client), colours);
}

// ---------------------------------------------------------------------------------------------
// Chat.

void Host_SayText(int team)
{
    bool from_server = false;
    if (cmd_origin == CMDORIGIN_LOCAL) {
        if (LocalClient_Present()) {
            Cmd_RelayToServer();
            return;
        }
        // With no local client to relay through, the console speaks as the server itself: the line
        // carries the host name, and the team is forced to 0 so that everyone receives it.
        from_server = true;
        team = 0;
    } else if (!host_client) {
        return;
    }
    if (Cmd_ArgCount() < 2 || !server_state.active)
        return;

    char text[HOST_PRINT_BUFFER];
    ChatText(Cmd_ArgsTail(), text, sizeof text);
    // Room for HOST_SAY_CHARS characters, the newline and the terminator: 254 + 2 = 256 bytes. The
    // prefix and text are held to 254, so the strcat below fits.
    char line[HOST_SAY_CHARS + 2];
    // The line starts with a byte of value 1, which is skipped when the text is echoed to standard
    // output.
    int length = from_server ? snprintf(line, HOST_SAY_CHARS + 1, "%c<%s> ", 1, hostname.text)
                             : snprintf(line, HOST_SAY_CHARS + 1, "%c%s: ", 1, host_client->name);
    if (length < 0)
        return;
    // snprintf returns the length it wanted, not the length it wrote. Without this clamp a long
    // host name would put the copy below past the end of the buffer and make its size negative.
    if (length > HOST_SAY_CHARS)
        length = HOST_SAY_CHARS;
    COM_CopyStringCut(line + length, HOST_SAY_CHARS + 1 - length, text);
    strcat(line, "\n");

    const float sender_team = from_server || !host_player ? 0.0f : ED_Fields(host_player)->team;
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (!client->active || !client->spawned)
            continue;
        // The team filter works only while `teamplay` is on; otherwise "say_team" reaches the same
        // players as "say". A slot without an entity is not filtered out.
        if (team && teamplay.value && client->player_edict && ED_Fields(client->player_edict)->team != sender_team)
            continue;
        Proto_WriteStringMessage(&client->message, svc_print, line);
    }
    SysWin_StdoutPrintf("%s", line + 1);
}

void Host_SayCmd_f()
{
    Host_SayText(0);
}

void Host_SayTeamCmd_f()
{
    Host_SayText(1);
}

void Host_TellCmd_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL) {
        Cmd_RelayToServer();
        return;
    }
    if (!host_client || !server_state.active || Cmd_ArgCount() < 3)
        return;
    char text[HOST_PRINT_BUFFER];
    ChatText(Cmd_ArgsTail(), text, sizeof text);
    char line[HOST_TELL_CHARS + 2];
    // The line is cut to HOST_TELL_CHARS characters.
    const int length = snprintf(line, HOST_TELL_CHARS + 1, "%s: ", host_client->name);
    if (length < 0)
        return;
    // A prefix that already fills the line leaves no room for text, so the copy is skipped; the
    // newline still fits in the two spare bytes of the buffer.
    if (length < HOST_TELL_CHARS)
        COM_CopyStringCut(line + length, HOST_TELL_CHARS + 1 - length, text);
    strcat(line, "\n");
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        // The recipient's name is compared without regard to case, and the loop stops at the first
        // match, so with duplicate names only the lowest slot gets the line. No match gives the
        // sender no reply.
        if (!client->active || !client->spawned || COM_CompareNoCase(client->name, Cmd_ArgAt(1)))
            continue;
        Proto_WriteStringMessage(&client->message, svc_print, line);
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Suicide and pause.

void Host_KillCmd_f()
{
    if (!FromClient())
        return;
    EntityFields* fields = ED_Fields(host_player);
    if (fields->health <= 0) {
        Host_TellClient("Can't suicide -- allready dead!\n");
        return;
    }
    // The program takes its clock and its acting entity from these globals, so both are set before
    // the call; otherwise ClientKill would run for whatever entity was left in `self`.
    pr_global_struct->time = float(server_state.time);
    pr_global_struct->self = EDICT_TO_PROG(host_player);
    PR_ExecuteProgram(pr_global_struct->ClientKill);
}

void Host_PauseCmd_f()
{
    if (!FromClient())
        return;
    if (!pausable.value) {
        Host_TellClient("Pause not allowed.\n");
        return;
    }
    // Pause is one switch for the whole server, so any player may undo another's pause. The new
    // state is also sent as its own message, because the printed text alone changes nothing on the
    // clients.
    server_state.paused = !server_state.paused;
    if (server_state.paused)
        Host_TellAllClients("%s paused the game\n", NetName(host_player));
    else
        Host_TellAllClients("%s unpaused the game\n", NetName(host_player));
    Proto_WriteSetPause(&server_state.reliable_datagram, server_state.paused);
}

// ---------------------------------------------------------------------------------------------
// Sign-on.

void Host_PrespawnCmd_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL) {
        Console_Printf("prespawn is not valid from the console\n");
        return;
    }
    if (!server_state.active || !host_client)
        return;
    // A slot that has finished sign-on must not be sent the sign-on data again, so a repeated
    // request is only reported on the console.
    if (host_client->spawned) {
        Console_Printf("prespawn not valid -- allready spawned\n");
        return;
    }
    SV_QueueSignon(host_client);
}

// Runs the program's connect and put-in-server functions for a fresh player entity.
static void SpawnFreshPlayer(ClientSlot* client, Edict* player)
{
    // Clearing comes first because it would wipe the fields set below, which the program's connect
    // functions may read.
    ED_ClearFields(player);
    EntityFields* fields = ED_Fields(player);
    fields->colormap = float(NUM_FOR_EDICT(player));
    fields->team = float((client->colours & 15) + 1);
    fields->netname = PR_StringOffset(client->name);
    // The slot keeps the spawn parameters between levels; they are copied into the program's
    // globals here, before the two program calls that may use them.
    for (int i = 0; i < SV_SPAWN_PARMS; i++)
        pr_global_struct->spawn_parms[i] = client->spawn_parms[i];
    pr_global_struct->time = float(server_state.time);
    pr_global_struct->self = EDICT_TO_PROG(player);
    PR_ExecuteProgram(pr_global_struct->ClientConnect);
    // Only a client whose connection is no older than the level is logged. With the level at 100
    // seconds, one connected for 20 is printed, while one connected for 300 came along from an
    // earlier level and is not.
    if (client->connection && net_clock - client->connection->connect_time <= server_state.time)
        SysWin_StdoutPrintf("%s entered the game\n", client->name);
    // Runs after ClientConnect and relies on the `time` and `self` set above for both calls.
    PR_ExecuteProgram(pr_global_struct->PutClientInServer);
}

void Host_SpawnCmd_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL) {
        Console_Printf("spawn is not valid from the console\n");
        return;
    }
    if (!server_state.active || !host_client || !host_client->player_edict)
        return;
    ClientSlot* client = host_client;
    if (client->spawned) {
        Console_Printf("Spawn not valid -- allready spawned\n");
        return;
    }
    Edict* player = client->player_edict;
    MessageBuffer* message = &client->message;
    // Anything still waiting in this client's buffer is dropped, so the full state written below
    // starts from an empty message.
    SZ_Reset(message);

    if (server_state.loadgame) {
        // The restored entity stays as the save left it; the level runs from here.
        server_state.paused = 0;
        // Clearing the flag makes the restore a one-time case: a later spawn on this level takes
        // the fresh-player path.
        server_state.loadgame = 0;
    } else {
        SpawnFreshPlayer(client, player);
    }

    Proto_WriteTime(message, float(server_state.time));
    // Every slot is sent, empty ones included, so the newcomer's table is overwritten completely
    // and keeps nothing from an earlier game.
    for (int i = 0; i < server_persistent.max_clients; i++) {
        const ClientSlot* slot = &server_persistent.slots[i];
        Proto_WriteUpdateName(message, i, slot->name);
        Proto_WriteUpdateFrags(message, i, slot->old_frags);
        Proto_WriteUpdateColors(message, i, slot->colours);
    }
    // A style that was never set is sent as an empty string, since the array holds null for it.
    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++)
        Proto_WriteLightStyle(message, i, server_state.lightstyles[i] ? server_state.lightstyles[i] : "");
    // The totals and the counts so far are read from the program's globals after the spawn
    // functions have run, so a player who joins late sees the level's current progress.
    Proto_WriteUpdateStat(message, STAT_TOTALSECRETS, int(pr_global_struct->total_secrets));
    Proto_WriteUpdateStat(message, STAT_TOTALMONSTERS, int(pr_global_struct->total_monsters));
    Proto_WriteUpdateStat(message, STAT_SECRETS, int(pr_global_struct->found_secrets));
    Proto_WriteUpdateStat(message, STAT_MONSTERS, int(pr_global_struct->killed_monsters));
    const EntityFields* fields = ED_Fields(player);
    // The view takes the entity's pitch and yaw, while roll is sent as 0 so the player does not
    // start with a tilted view.
    Proto_WriteSetAngle(message, {fields->angles.x, fields->angles.y, 0});
    SV_WritePlayerData(player, message);
    // The sign-on number follows the state data, so the client has read all of that before it
    // moves to the next step.
    Proto_WriteSignonNum(message, SIGNON_SPAWN);
    client->send_signon = 1;
    char text[HOST_PRINT_BUFFER];
    // Console text for the client to run. On a level called "start" it sets `level` to start and
    // executes maps/cfgs/start.cfg; the closing newline ends the last command.
    snprintf(text, sizeof text, "OnConnect;echo Running Brasmund Server;set level %s;exec maps/cfgs/%s.cfg\n",
             server_state.name, server_state.name);
    Proto_WriteStringMessage(message, svc_stufftext, text);
}

void Host_BeginCmd_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL) {
        Console_Printf("begin is not valid from the console\n");
        return;
    }
    if (!host_client)
        return;
    Console_DevPrintf("Begin a game\n");
    // From here on the slot receives chat, and prespawn and spawn are refused for it.
    host_client->spawned = 1;
}

// ---------------------------------------------------------------------------------------------
// Kick and ping.

// The text after the first count tokens of the argument string, leading blanks removed.
static const char* TextAfterTokens(const char* tail, int count)
{
    const char* p = tail ? tail : "";
    // COM_NextToken may return null when the text runs out, so the loop tests the pointer on each
    // round, and the caller then gets an empty string. For the tail "# 2 too loud" and a count of
    // 2 the result is "too loud".
    for (int i = 0; i < count && p; i++)
        p = COM_NextToken(p);
    if (!p)
        return "";
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

void Host_KickCmd_f()
{
    const bool local = cmd_origin == CMDORIGIN_LOCAL;
    // The console of a running server handles the kick itself; only without one is the line passed
    // to the remote server.
    if (local && !server_state.active) {
        Cmd_RelayToServer();
        return;
    }
    // A client may kick in cooperative play but not in deathmatch; the local console is not bound
    // by that.
    if (!server_state.active || (!local && (!host_client || pr_global_struct->deathmatch)))
        return;
    if (Cmd_ArgCount() < 2)
        return;

    ClientSlot* sender = local ? nullptr : host_client;
    ClientSlot* target = nullptr;
    bool by_number = false;
    if (Cmd_ArgCount() > 2 && !strcmp(Cmd_ArgAt(1), "#")) {
        // The "#" must stand as a separate argument, and players are counted from 1: "kick # 2"
        // picks slot index 1. An index out of range or an inactive slot ends the command without a
        // message.
        const int slot = int(atof(Cmd_ArgAt(2))) - 1;
        if (slot < 0 || slot >= server_persistent.max_clients || !server_persistent.slots[slot].active)
            return;
        target = &server_persistent.slots[slot];
        by_number = true;
    } else {
        for (int i = 0; i < server_persistent.max_clients && !target; i++) {
            ClientSlot* client = &server_persistent.slots[i];
            if (client->active && !COM_CompareNoCase(client->name, Cmd_ArgAt(1)))
                target = client;
        }
    }
    // A client cannot kick itself. For the local console `sender` is null, so this comparison
    // never matches there.
    if (!target || target == sender)
        return;

    const char* who = !local                      ? sender->name
                      : !LocalClient_Present() ? "Console"
                                                            : (cl_name.text ? cl_name.text : "");
    // The kicker's name and the reason are copied into local buffers before the slot pointer is
    // swapped and the client removed, so the farewell text does not depend on state those calls
    // may change.
    char kicker[SV_CLIENT_NAME_SIZE];
    snprintf(kicker, sizeof kicker, "%s", who);
    char message[HOST_PRINT_BUFFER];
    snprintf(message, sizeof message, "%s", TextAfterTokens(Cmd_ArgsTail(), by_number ? 2 : 1));

    // Host_TellClient and Host_RemoveClient take no slot and work on `host_client`, so it points
    // at the target just for these calls. It must be restored, or whatever follows for the sender
    // would act on the removed slot.
    ClientSlot* saved = host_client;
    host_client = target;
    if (message[0])
        Host_TellClient("Kicked by %s: %s\n", kicker, message);
    else
        Host_TellClient("Kicked by %s\n", kicker);
    Host_RemoveClient(0);
    host_client = saved;
}

void Host_PingCmd_f()
{
    if (!FromClient())
        return;
    Host_TellClient("Client ping times:\n");
    for (int i = 0; i < server_persistent.max_clients; i++) {
        const ClientSlot* client = &server_persistent.slots[i];
        if (!client->active)
            continue;
        float total = 0;
        for (float sample : client->ping_times)
            total += sample;
        total /= SV_PING_SAMPLES;
        // The samples come from the clients' own move times: a wild one (or a sum that ran
        // out of range) still prints as a number of milliseconds.
        const float ms = total * 1000;
        // The negated comparison also catches a value that is not a number, which fails every
        // comparison and would be undefined to convert to int. An average of 0.05 seconds prints
        // as 50.
        const int shown = !(ms > -1.0e9f) ? -1000000000 : ms > 1.0e9f ? 1000000000 : int(ms);
        Host_TellClient("%4i %s\n", shown, client->name);
    }
}

// ---------------------------------------------------------------------------------------------
// Cheat switches.

// The calling client's player when cheats are allowed.
static EntityFields* CheatSwitchTarget()
{
    // FromClient is tested first because it may relay the line; the deathmatch global is read only
    // once a level is known to be running. Null tells the caller to do nothing.
    if (!FromClient() || pr_global_struct->deathmatch)
        return nullptr;
    return ED_Fields(host_player);
}

static void ToggleFlag(int bit, const char* on, const char* off)
{
    EntityFields* fields = CheatSwitchTarget();
    if (!fields)
        return;
    // Flags are stored as a float, so they become an integer for the exclusive-or and are then
    // converted back. With flags 0x08, god mode gives 0x48 and reports ON; a second call gives
    // 0x08 and OFF.
    const int flags = int(fields->flags) ^ bit;
    fields->flags = float(flags);
    Host_TellClient("%s", (flags & bit) ? on : off);
}

void Host_GodCmd_f()
{
    ToggleFlag(FLAG_GODMODE, "godmode ON\n", "godmode OFF\n");
}

void Host_NoTargetCmd_f()
{
    ToggleFlag(FLAG_NOTARGET, "notarget ON\n", "notarget OFF\n");
}

// Switches the player between a movement type and walking; true when the type is now on.
static bool ToggleMovetype(EntityFields* fields, int movetype, const char* on, const char* off)
{
    const bool now_on = int(fields->movetype) != movetype;
    // Switching off always returns to walking, not to the type held before. Asking for flight
    // while in noclip goes straight to flight, because the test looks only for the requested type.
    fields->movetype = float(now_on ? movetype : MOVETYPE_WALKER);
    Host_TellClient("%s", now_on ? on : off);
    return now_on;
}

void Host_NoClipCmd_f()
{
    if (EntityFields* fields = CheatSwitchTarget())
        noclip_view = ToggleMovetype(fields, MOVETYPE_GHOST, "noclip ON\n", "noclip OFF\n");
}

void Host_FlyCmd_f()
{
    if (EntityFields* fields = CheatSwitchTarget())
        ToggleMovetype(fields, MOVETYPE_FLYER, "flymode ON\n", "flymode OFF\n");
}

// ---------------------------------------------------------------------------------------------
// "give".

static void SetOptional(Edict* e, int byte_offset, float value)
{
    // An offset of zero or less means the loaded program has no such field, and the value is
    // dropped. The upper test keeps the whole four-byte word inside the entity's field block.
    if (byte_offset <= 0 || byte_offset + 4 > ED_FieldBlockWords() * 4)
        return;
    // Offsets are in bytes while the block is addressed in four-byte words, so offset 420 is word
    // 105.
    ProgsWord* word = ED_FieldWords(e) + byte_offset / 4;
    word->f = value;
}

static void AddItems(EntityFields* fields, int bits)
{
    // Bits are only added, so giving an owned item again changes nothing. The field is a float,
    // which holds integers exactly up to 16777216.
    fields->items = float(int(fields->items) | bits);
}

// The skarn rule: ammunition slot `slot` follows the first or the second ammunition kind by
// the weapon value.
static void GiveSkarnAmmo(Edict* player, int optional_offset, int slot, bool second_kind, float value)
{
    EntityFields* fields = ED_Fields(player);
    // The separate counter for this ammunition kind is always updated, but the current-ammunition
    // slot changes only when the held weapon uses that kind. With weapon value 32, nails set both
    // while lava nails set only their counter; a value of exactly 64 still counts as the first
    // kind.
    SetOptional(player, optional_offset, value);
    const bool weapon_second = fields->weapon > SKARN_SECOND_AMMO_WEAPON;
    if (weapon_second == second_kind)
        fields->ammo[slot] = value;
}

static void GiveDigit(EntityFields* fields, const char* item)
{
    const char c = item[0];
    if (com_vexmoor_mode) {
        if (c == '6')
            AddItems(fields, item[1] == 'a' ? 0x10000 : 0x10);
        else if (c == '9')
            AddItems(fields, 0x800000);
        else if (c == '0')
            AddItems(fields, 0x80);
        return;
    }
    // Digits map to consecutive item bits from '2' upward: '2' gives 1, '3' gives 2 and '8' gives
    // 64. '0' and '1' give nothing, and the test also prevents a negative shift.
    if (c >= '2')
        AddItems(fields, 1 << (c - '2'));
}

void Host_GiveCmd_f()
{
    if (!FromClient() || pr_global_struct->deathmatch)
        return;
    const char* item = Cmd_ArgAt(1);
    // The amount replaces the current count and is not added to it; text that is no number gives
    // 0.
    const float value = float(atoi(Cmd_ArgAt(2)));
    Edict* player = host_player;
    EntityFields* fields = ED_Fields(player);
    const ProgsOptionalFields& opt = pr_optional;
    const bool skarn = com_skarn_mode != 0;

    // Only the first character counts, so "shells" works like "s". The letters l, m and p do
    // nothing outside skarn mode, as their ammunition has no slot of its own.
    switch (item[0]) {
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        GiveDigit(fields, item);
        break;
    case 's':
        // Shells have just one kind, so the main slot is written whatever weapon is held, unlike
        // the pairs that go through GiveSkarnAmmo.
        if (skarn)
            SetOptional(player, opt.ammo_shells1, value);
        fields->ammo[0] = value;
        break;
    case 'n':
        if (skarn)
            GiveSkarnAmmo(player, opt.ammo_nails1, 1, false, value);
        else
            fields->ammo[1] = value;
        break;
    case 'l':
        if (skarn)
            GiveSkarnAmmo(player, opt.ammo_lava_nails, 1, true, value);
        break;
    case 'r':
        if (skarn)
            GiveSkarnAmmo(player, opt.ammo_rockets1, 2, false, value);
        else
            fields->ammo[2] = value;
        break;
    case 'm':
        if (skarn)
            GiveSkarnAmmo(player, opt.ammo_multi_rockets, 2, true, value);
        break;
    case 'h':
        fields->health = value;
        break;
    case 'c':
        if (skarn)
            GiveSkarnAmmo(player, opt.ammo_cells1, 3, false, value);
        else
            fields->ammo[3] = value;
        break;
    case 'p':
        if (skarn)
            GiveSkarnAmmo(player, opt.ammo_plasma, 3, true, value);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Test cheats: they run from the local console on a listen server, for the local player.

// The player the test cheats act on: the client that sent the line, or on the local console the
// local player (the first slot of a listen server). Null, with a message, when there is none.
static Edict* CheatPlayer()
{
    // Comes first because the slots and the program's globals read below belong to a running
    // level. Unlike FromClient, this function does not relay a local line.
    if (!server_state.active) {
        Console_Printf("Not playing a local game.\n");
        return nullptr;
    }
    if (pr_global_struct->deathmatch)
        return nullptr;
    // A line sent by a client acts on that client's own player and never falls back to the first
    // slot.
    if (cmd_origin == CMDORIGIN_CLIENT)
        return host_client ? host_player : nullptr;
    ClientSlot* local = &server_persistent.slots[0];
    if (!LocalClient_Present() || !local->active || !local->player_edict) {
        Console_Printf("No local player.\n");
        return nullptr;
    }
    return local->player_edict;
}

void Host_CheatMeCmd_f()
{
    Edict* player = CheatPlayer();
    if (!player)
        return;
    const char* name = NetName(player);
    Console_Printf("Cheater! %s\n", name);
    EntityFields* fields = ED_Fields(player);
    // The comparison is exact, including case. The two known names get a fixed health whatever
    // they had; everyone else goes up from the current value, so 100 becomes 101.
    if (!strcmp(name, host_cheat_names[0]))
        fields->health = -300;
    else if (!strcmp(name, host_cheat_names[1]))
        fields->health = 1;
    else
        fields->health += 1;
}

void Host_CheatJumpCmd_f()
{
    Edict* player = CheatPlayer();
    if (!player)
        return;
    Console_Printf("Cheater! %s\n", NetName(player));
    // Only the vertical speed is replaced, so the player keeps moving sideways while thrown
    // upward.
    ED_Fields(player)->velocity.z = 500;
}

void Host_TeleCheatCmd_f()
{
    Edict* player = CheatPlayer();
    if (!player)
        return;
    EntityFields* fields = ED_Fields(player);
    const float x = telecheat_x.value;
    const float y = telecheat_y.value;
    const float z = telecheat_z.value;
    // All three cvars at zero mean that no landing is stored, so the first call records the
    // present position and later calls jump to it until "teleclear" or a cvar change.
    if (x != 0 || y != 0 || z != 0) {
        fields->origin = {x, y, z};
        // The entity has to be linked again after its origin changes, or the server's area lists
        // would still hold it at the old place.
        SV_LinkIntoArea(player, 0);
        Console_Printf("[%s] Teleported! %f %f %f\n", NetName(player), x, y, z);
        return;
    }
    Console_Printf("[%s] Drop teleport landing!\n", NetName(player));
    Cvar_Set("telecheat_x", COM_TempFormat("%f", fields->origin.x));
    Cvar_Set("telecheat_y", COM_TempFormat("%f", fields->origin.y));
    Cvar_Set("telecheat_z", COM_TempFormat("%f", fields->origin.z));
}

void Host_TeleClearCmd_f()
{
    // The landing cvars belong to the server's console, so a line from a client is ignored without
    // a reply.
    if (cmd_origin == CMDORIGIN_CLIENT)
        return;
    Cvar_Set("telecheat_x", "0");
    Cvar_Set("telecheat_y", "0");
    Cvar_Set("telecheat_z", "0");
}
