// Server level and client slots: the server cvars, starting a level from a map, attaching
// connections and sending them the level information, sounds and particles of the level's
// unreliable datagram, baselines, and the send phase at the end of every server frame.
// A client's reliable message can hold far more than the net layer carries in one message
// (the whole sign-on buffer goes into it), so it is sent in pieces cut at command boundaries.
#include "common/model_table.h"
#include "server/server.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/local_client.h"
#include "common/protocol.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "net/net.h"
#include "server/progs/edict.h"
#include "server/progs/pr_builtins.h"
#include "server/progs/pr_ext.h"
#include "server/progs/pr_strings.h"
#include "server/world.h"

static_assert(SV_MAX_MODELS == MAX_MODELS && SV_MAX_SOUNDS == MAX_SOUNDS);
static_assert(SV_MAX_LIGHTSTYLES == MAX_LIGHTSTYLES && SV_DATAGRAM_SIZE == MAX_DATAGRAM);
static_assert(SV_SIGNON_SIZE == SIGNON_BUFFER_SIZE);
static_assert(SV_DATAGRAM_ROOM == DATAGRAM_WRITE_LIMIT);
static_assert(SV_RELIABLE_CHUNK + MAX_DATAGRAM + 16 <= NET_MAXMESSAGE,
              "a sign-on piece and a frame datagram must fit a loopback mailbox together");

ClientSlot* host_client = nullptr;
Edict* host_player = nullptr;
int sv_mousehud_x = 0, sv_mousehud_y = 0;
ServerLocalMouse sv_local_mouse = {nullptr, nullptr};

void SV_ReadMouseHudPointer()
{
    if (sv_local_mouse.pointer)
        sv_local_mouse.pointer(&sv_mousehud_x, &sv_mousehud_y);
}

// The server's version in the banner of the level information.
static constexpr float SV_VERSION = 1.09f;
// Seconds of silence after which a client that is not spawned gets a keep-alive.
static constexpr double SV_KEEPALIVE_SECONDS = 5.0;

ConsoleVar sv_maxvelocity = {"sv_maxvelocity", "2000"};
ConsoleVar sv_gravity = {"sv_gravity", "800", CVAR_FLAG_ARCHIVE | CVAR_FLAG_SERVER};
ConsoleVar sv_friction = {"sv_friction", "4", CVAR_FLAG_SERVER};
ConsoleVar mod_smartroute = {"mod_smartroute", "1", CVAR_FLAG_SERVER};
ConsoleVar edgefriction = {"edgefriction", "2"};
ConsoleVar sv_stopspeed = {"sv_stopspeed", "100"};
ConsoleVar sv_maxspeed = {"sv_maxspeed", "320", CVAR_FLAG_ARCHIVE | CVAR_FLAG_SERVER};
ConsoleVar sv_accelerate = {"sv_accelerate", "10"};
ConsoleVar sv_idealpitchscale = {"sv_idealpitchscale", "0.8"};
ConsoleVar sv_aim = {"sv_aim", "1000"};
ConsoleVar sv_nostep = {"sv_nostep", "0"};
ConsoleVar sp_nofarsound = {"sp_nofarsound", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar impaim = {"impaim", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar sv_stepsize = {"sv_stepsize", "18"};
ConsoleVar sv_skyvalue = {"sv_skyvalue", "1"};
ConsoleVar sv_skydim = {"sv_skydim", "32"};
ConsoleVar sv_skyspeedscale = {"sv_skyspeedscale", "2"};
ConsoleVar sv_skyflattern = {"sv_skyflattern", "16"};
ConsoleVar sv_dismin = {"sv_dismin", "0.1"};
ConsoleVar r_autolava = {"r_autolava", "2"};
ConsoleVar r_autohell = {"r_autohell", "0"};
ConsoleVar r_autotele = {"r_autotele", "1"};
ConsoleVar r_autosnow = {"r_autosnow", "0"};
ConsoleVar r_autorain = {"r_autorain", "0"};
ConsoleVar r_autofogwater = {"r_autofogwater", "1"};
ConsoleVar r_autofogfog = {"r_autofogfog", "0"};
ConsoleVar r_autowindx = {"r_autowindx", "0"};
ConsoleVar r_autowindy = {"r_autowindy", "0"};
ConsoleVar r_autowindz = {"r_autowindz", "0"};
ConsoleVar r_autobubbleglobal = {"r_autobubbleglobal", "1"};
ConsoleVar r_autolightday = {"r_autolightday", "0"};
ConsoleVar r_autozing = {"r_autozing", "0"};
ConsoleVar r_autobubbles = {"r_autobubbles", "40"};
ConsoleVar r_autofoot = {"r_autofoot", "2"};
ConsoleVar r_autograss = {"r_autograss", "1"};
ConsoleVar r_grassdensity = {"r_grassdensity", "0.8"};
ConsoleVar r_grasspeed = {"r_grasspeed", "10"};

static ConsoleVar* const sv_cvars[] = {
    &sv_maxvelocity, &sv_gravity, &sv_friction, &mod_smartroute, &edgefriction, &sv_stopspeed,
    &sv_maxspeed, &sv_accelerate, &sv_idealpitchscale, &sv_aim, &sv_nostep, &sp_nofarsound,
    &impaim, &sv_stepsize, &sv_skyvalue, &sv_skydim, &sv_skyspeedscale, &sv_skyflattern,
    &sv_dismin, &r_autolava, &r_autohell, &r_autotele, &r_autosnow, &r_autorain,
    &r_autofogwater, &r_autofogfog, &r_autowindx, &r_autowindy, &r_autowindz,
    &r_autobubbleglobal, &r_autolightday, &r_autozing, &r_autobubbles, &r_autofoot,
    &r_autograss, &r_grassdensity, &r_grasspeed,
};

// "*0" .. "*255", five bytes each with the terminator.
static char sv_inline_names[SV_MAX_MODELS][5];

void SV_RegisterCvars()
{
    for (ConsoleVar* var : sv_cvars)
        Cvar_RegisterVariable(var);
    for (int i = 0; i < SV_MAX_MODELS; i++)
        snprintf(sv_inline_names[i], sizeof sv_inline_names[i], "*%i", i);
}

const char* SV_InlineModelName(int number)
{
    if (number < 0 || number >= SV_MAX_MODELS)
        return "";
    if (!sv_inline_names[number][0])
        snprintf(sv_inline_names[number], sizeof sv_inline_names[number], "*%i", number);
    return sv_inline_names[number];
}

int SV_IsSafeMapName(const char* name)
{
    if (!name || !name[0])
        return 0;
    const int length = int(strlen(name));
    if (length >= SV_NAME_SIZE)
        return 0;
    for (int i = 0; i < length; i++) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c == 127 || c == ';' || c == '"' || c == '\'' || c == '/' || c == '\\' ||
            c == ':' || c == '$')
            return 0;
        if (c == '.' && name[i + 1] == '.')
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Starting a level.

void SV_BroadcastReconnect()
{
    uint8_t data[128];
    MessageBuffer message = {0, 0, data, sizeof data, 0};
    Proto_WriteStringMessage(&message, svc_stufftext, "reconnect\n");
    NET_SendToAll(&message, 5);
    if (LocalClient_Present())
        Cmd_RunLine("reconnect\n", CMDORIGIN_LOCAL);
}

// A copy of text on the level's hunk, inside the memory block, so the program can address it.
static const char* LevelString(const char* text, int32_t* offset)
{
    const int length = int(strlen(text));
    char* copy = PR_AllocLevelString(length, offset);
    memcpy(copy, text, size_t(length) + 1);
    return copy;
}

// Loads the map file of a level: the first of the candidate folders that holds it. Fills the
// model file name; null when none loads.
static ModelRecord* SV_LoadMapModel(const char* mapname)
{
    static const char* const candidates[] = {"maps/%s.bsp", "maps/cs/%s.bsp", "maps/tfc/%s.bsp",
                                             "maps/hl/%s.bsp"};
    for (const char* pattern : candidates) {
        char path[SV_NAME_SIZE];
        const int written = snprintf(path, sizeof path, pattern, mapname);
        // A cut path would name another file: such a candidate cannot be this map.
        if (written < 0 || written >= int(sizeof path))
            continue;
        ModelRecord* model = Mod_FindOrLoad(path, 0);
        if (model) {
            snprintf(server_state.modelname, sizeof server_state.modelname, "%s", path);
            return model;
        }
    }
    return nullptr;
}

int sv_level_starting = 0;

void SpawnServer(const char* mapname)
{
    // Cleared however the start ends, an error's unwinding included.
    struct StartingMark {
        int saved = sv_level_starting;
        StartingMark() { sv_level_starting = 1; }
        ~StartingMark() { sv_level_starting = saved; }
    } starting;
    if (!mapname)
        mapname = "";
    // The name reaches file paths and the command lines sent to clients: only plain names.
    char name[SV_NAME_SIZE];
    snprintf(name, sizeof name, "%s", mapname);
    if (!SV_IsSafeMapName(name)) {
        Console_Printf("SpawnServer: refused map name \"%s\"\n", name);
        return;
    }

    // The loading screen's pictures of this map (or the blank ones); none on a dedicated server.
    LocalClient_LoadMapShots(name);

    // Only a registered record can hold an empty text: until then it holds its default.
    if (!hostname.text[0])
        Cvar_Set(hostname.name, "UNNAMED");
    Console_DevPrintf("SpawnServer: %s\n", name);
    server_persistent.changelevel_issued = 0;

    if (server_state.active)
        SV_BroadcastReconnect();

    if (coop.value)
        Cvar_SetNumber("deathmatch", 0);
    int level_skill = int(skill.value + 0.5f);
    if (level_skill < 0)
        level_skill = 0;
    if (level_skill > 3 && !mod_turbo.value)
        level_skill = 3;
    Cvar_SetNumber("skill", float(level_skill));

    Host_ClearLevelMemory();
    memset(&server_state, 0, sizeof server_state);
    snprintf(server_state.name, sizeof server_state.name, "%s", name);
    // The client's emitters are cleared by its own level reset; the corona table empties here.
    LocalClient_ClearCoronas();
    PR_LoadProgs();
    // The engine's services for the program; a test or a tool may have changed the table.
    PR_InstallClassicBuiltins();
    PR_InstallExtensionBuiltins();

    server_state.max_edicts = MAX_EDICTS;
    server_state.edicts =
        static_cast<Edict*>(Hunk_AllocName(int64_t(MAX_EDICTS) * pr_edictbytes, "edicts"));
    server_state.datagram = {0, 0, server_state.datagram_data, SV_DATAGRAM_SIZE, 0};
    server_state.reliable_datagram = {0, 0, server_state.reliable_datagram_data,
                                      SV_DATAGRAM_SIZE, 0};
    server_state.signon = {0, 0, server_state.signon_data, SV_SIGNON_SIZE, 0};
    server_state.num_edicts = server_persistent.max_clients + 1;
    for (int i = 0; i < server_persistent.max_clients; i++)
        server_persistent.slots[i].player_edict = EDICT_NUM(i + 1);
    server_state.state = SERVER_STATE_LOADING;
    server_state.paused = 0;
    server_state.time = 1.0;

    ModelRecord* world = SV_LoadMapModel(server_state.name);
    if (!world || world->numvertexes == -1) {
        // The name has at most 63 characters: the suffix is cut rather than overrun.
        const int length = int(strlen(server_state.name));
        memcpy(server_state.modelname, server_state.name, size_t(length));
        snprintf(server_state.modelname + length, sizeof server_state.modelname - size_t(length),
                 ".bsp");
        Console_Printf("Couldn't spawn server %s\n", server_state.modelname);
        server_state.active = 0;
        return;
    }
    server_state.worldmodel = world;
    // Model slots 2 .. 255 hold the inline models "*1" onward.
    if (world->numsubmodels > SV_MAX_MODELS - 1)
        Host_Error("SpawnServer: %s has %i inline models, more than %i", server_state.modelname,
                   world->numsubmodels - 1, SV_MAX_MODELS - 2);

    SV_ResetAreaTree();

    int32_t model_offset = 0;
    server_state.sound_precache[0] = "";
    server_state.model_precache[0] = "";
    server_state.model_precache[1] = LevelString(server_state.modelname, &model_offset);
    server_state.models[1] = world;
    for (int i = 1; i < world->numsubmodels; i++) {
        server_state.model_precache[1 + i] = SV_InlineModelName(i);
        server_state.models[1 + i] = Mod_FindOrLoad(SV_InlineModelName(i), 0);
    }

    Edict* world_edict = EDICT_NUM(0);
    ED_ClearFields(world_edict);
    EntityFields* fields = ED_Fields(world_edict);
    fields->model = model_offset;
    fields->modelindex = 1;
    fields->solid = SOLID_BSP;
    fields->movetype = MOVETYPE_PUSH;

    if (coop.value)
        pr_global_struct->coop = coop.value;
    else
        pr_global_struct->deathmatch = deathmatch.value;
    int32_t name_offset = 0;
    LevelString(server_state.name, &name_offset);
    pr_global_struct->mapname = name_offset;
    pr_global_struct->serverflags = float(server_persistent.server_flags);

    ED_LoadFromFile(world->entities ? world->entities : "");
    fields = ED_Fields(EDICT_NUM(0));
    fields->angles = {0, 0, 0};

    server_state.active = 1;
    server_state.state = SERVER_STATE_ACTIVE;
    // Two frames with a fixed step let doors, items and monsters settle before anyone looks.
    host_delta = 0.1;
    pr_global_struct->frametime = 0.1f;
    SV_Physics();
    SV_Physics();

    SV_WriteBaselines();
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (client->active)
            SV_SendLevelInfo(client);
    }
    Console_DevPrintf("Server spawned.\n");
}

void SV_WriteBaselines()
{
    const int max_clients = server_persistent.max_clients;
    for (int e = 0; e < server_state.num_edicts; e++) {
        Edict* edict = EDICT_NUM(e);
        if (edict->free)
            continue;
        EntityFields* fields = ED_Fields(edict);
        if (e > max_clients && !fields->modelindex)
            continue;
        EntityBaseline& base = edict->baseline;
        base.origin = fields->origin;
        base.angles = fields->angles;
        // Only the low byte of the frame travels in a baseline; the high byte of a frame is
        // always sent as a difference from 0, so both ends keep the same baseline.
        base.frame = int(fields->frame) & 0xFF;
        base.skin = int(fields->skin);
        const bool player = e >= 1 && e <= max_clients;
        base.colormap = player ? e : 0;
        base.modelindex = player ? SV_ModelIndex("progs/player.mdl")
                                 : SV_ModelIndex(PR_GetString(fields->model));
        EntityBaselineMsg message = {base.modelindex, base.frame, base.colormap, base.skin,
                                     base.origin, base.angles};
        Proto_WriteSpawnBaseline(&server_state.signon, e, message);
    }
}

int SV_ModelIndex(const char* name)
{
    if (!name || !name[0])
        return 0;
    for (int i = 0; i < SV_MAX_MODELS && server_state.model_precache[i]; i++)
        if (!strcmp(server_state.model_precache[i], name))
            return i;
    Host_Error("SV_ModelIndex: model %s not precached", name);
}

// ---------------------------------------------------------------------------------------------
// Sounds and particles of the level's unreliable datagram.

void SV_StartSound(Edict* entity, int channel, const char* sample, int volume, float attenuation)
{
    if (volume < 0 || volume > 255)
        Host_Error("SV_StartSound: volume = %i", volume);
    if (!(attenuation >= 0.0f && attenuation <= 4.0f))
        Host_Error("SV_StartSound: attenuation = %f", attenuation);
    if (channel < 0 || channel > 7)
        Host_Error("SV_StartSound: channel = %i", channel);
    if (server_state.datagram.cursize > SV_DATAGRAM_ROOM)
        return;

    int index = 1;
    for (; index < SV_MAX_SOUNDS && server_state.sound_precache[index]; index++)
        if (sample && !strcmp(sample, server_state.sound_precache[index]))
            break;
    if (index >= SV_MAX_SOUNDS || !server_state.sound_precache[index]) {
        Console_Printf("SV_StartSound: %s not precacheed\n", sample ? sample : "");
        return;
    }

    const EntityFields* fields = ED_Fields(entity);
    SoundMsg sound = {};
    sound.entity = NUM_FOR_EDICT(entity);
    sound.channel = channel;
    sound.sound_index = index;
    sound.volume = volume;
    sound.attenuation = attenuation;
    for (int i = 0; i < 3; i++)
        sound.origin[i] = fields->origin[i] + 0.5f * (fields->mins[i] + fields->maxs[i]);
    Proto_WriteSound(&server_state.datagram, sound);
}

void SV_WriteParticleEffect(const Vector3& origin, const Vector3& direction, int colour, int count)
{
    if (server_state.datagram.cursize > SV_DATAGRAM_ROOM)
        return;
    ParticleMsg particle = {origin, direction, count, colour};
    Proto_WriteParticle(&server_state.datagram, particle);
}

// ---------------------------------------------------------------------------------------------
// Connections and the level information.

void Host_CheckForNewClients()
{
    while (ksocket* connection = NET_PollNewConnection()) {
        int slot = 0;
        while (slot < server_persistent.max_clients && server_persistent.slots[slot].active)
            slot++;
        // The net layer offers no more connections than there are slots; should one still
        // come, it is turned away rather than ending the server.
        if (slot >= server_persistent.max_clients) {
            Console_Printf("Host_CheckForNewClients: no free clients\n");
            NET_CloseConnection(connection);
            continue;
        }
        server_persistent.slots[slot].connection = connection;
        SV_AttachClient(slot);
        net_activeconnections++;
    }
}

void SV_AttachClient(int slot_number)
{
    ClientSlot* client = &server_persistent.slots[slot_number];
    ksocket* connection = client->connection;
    Console_DevPrintf("Client %s connected\n", connection ? connection->address_text : "");

    float saved_parms[SV_SPAWN_PARMS];
    if (server_state.loadgame)
        memcpy(saved_parms, client->spawn_parms, sizeof saved_parms);
    memset(client, 0, sizeof *client);
    client->connection = connection;
    snprintf(client->name, sizeof client->name, "%s", "unconnected");
    client->active = 1;
    client->spawned = 0;
    client->player_edict = EDICT_NUM(slot_number + 1);
    client->message = {1, 0, client->message_data, MAX_MSGLEN, 0};

    if (server_state.loadgame) {
        memcpy(client->spawn_parms, saved_parms, sizeof saved_parms);
    } else {
        PR_ExecuteProgram(pr_global_struct->SetNewParms);
        memcpy(client->spawn_parms, pr_global_struct->spawn_parms, sizeof client->spawn_parms);
    }
    SV_SendLevelInfo(client);
}

void SV_SendLevelInfo(ClientSlot* client)
{
    MessageBuffer* message = &client->message;
    char banner[64];
    snprintf(banner, sizeof banner, "%c\nVERSION %4.2f SERVER (%i CRC)\n", 2, SV_VERSION,
             int(pr_progcrc));
    Proto_WriteStringMessage(message, svc_print, banner);

    const EntityFields* world = ED_Fields(EDICT_NUM(0));
    const char* title = PR_GetStringOrNull(world->message);
    const int game_type = (!coop.value && deathmatch.value) ? 1 : 0;
    Proto_WriteServerInfo(message, server_persistent.max_clients, game_type, title ? title : "",
                          server_state.model_precache, SV_MAX_MODELS, server_state.sound_precache,
                          SV_MAX_SOUNDS);
    const int track = int(world->sounds);
    Proto_WriteCdTrack(message, track, track);
    Proto_WriteSetView(message, NUM_FOR_EDICT(client->player_edict));
    Proto_WriteSignonNum(message, SIGNON_LEVELINFO);
    client->send_signon = 1;
    client->spawned = 0;
}

void SV_QueueSignon(ClientSlot* client)
{
    SZ_PutBytes(&client->message, server_state.signon.data, server_state.signon.cursize);
    Proto_WriteSignonNum(&client->message, SIGNON_PRESPAWN);
    client->send_signon = 1;
}

// ---------------------------------------------------------------------------------------------
// Cutting a reliable message at command boundaries.

// Bytes of the first piece of a reliable message: whole commands, at most SV_RELIABLE_CHUNK
// bytes when they can be told apart, else what is left in one piece (the net layer refuses a
// piece it cannot carry, and the client is then dropped).
static int ReliablePieceLength(const uint8_t* data, int size)
{
    if (size <= SV_RELIABLE_CHUNK)
        return size;
    int used = 0;
    while (used < size) {
        const int n = ServerCommandLength(data + used, size - used);
        if (n <= 0)
            break;
        if (used + n > SV_RELIABLE_CHUNK && used > 0)
            break;
        used += n;
    }
    return used > 0 ? used : size;
}

int SV_SendReliablePiece(ClientSlot* client)
{
    MessageBuffer* message = &client->message;
    const int piece = ReliablePieceLength(message->data, message->cursize);
    if (piece >= message->cursize) {
        const int result = NET_SendMessage(client->connection, message);
        SZ_Reset(message);
        return result;
    }
    MessageBuffer part = {0, 0, message->data, piece, piece};
    const int result = NET_SendMessage(client->connection, &part);
    memmove(message->data, message->data + piece, size_t(message->cursize - piece));
    message->cursize -= piece;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The send phase.

void SV_ResetDatagram()
{
    SZ_Reset(&server_state.datagram);
}

void SV_BroadcastFragChanges()
{
    const int max_clients = server_persistent.max_clients;
    for (int i = 0; i < max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (!client->player_edict)
            continue;
        const int frags = int(ED_Fields(client->player_edict)->frags);
        if (client->old_frags == frags)
            continue;
        for (int j = 0; j < max_clients; j++) {
            ClientSlot* other = &server_persistent.slots[j];
            if (other->active)
                Proto_WriteUpdateFrags(&other->message, i, frags);
        }
        client->old_frags = frags;
    }
    for (int j = 0; j < max_clients; j++) {
        ClientSlot* other = &server_persistent.slots[j];
        if (other->active)
            SZ_PutBytes(&other->message, server_state.reliable_datagram.data,
                        server_state.reliable_datagram.cursize);
    }
    SZ_Reset(&server_state.reliable_datagram);
}

void SV_SendKeepAlive(ClientSlot* client)
{
    if (host_clock - client->last_message_time <= SV_KEEPALIVE_SECONDS)
        return;
    uint8_t data[4];
    MessageBuffer message = {0, 0, data, sizeof data, 0};
    Proto_WriteNop(&message);
    if (NET_SendUnreliable(client->connection, &message) == -1) {
        host_client = client;
        Host_RemoveClient(1);
    }
    client->last_message_time = host_clock;
}

int SV_SendFrameDatagram(ClientSlot* client)
{
    uint8_t data[SV_DATAGRAM_SIZE];
    MessageBuffer message = {0, 0, data, sizeof data, 0};
    Proto_WriteTime(&message, float(server_state.time));
    SV_WritePlayerData(client->player_edict, &message);
    SV_WriteEntityUpdates(client->player_edict, &message);
    // The level's sounds and particles of this frame go along only when they fit whole.
    if (message.cursize + server_state.datagram.cursize < SV_DATAGRAM_SIZE)
        SZ_PutBytes(&message, server_state.datagram.data, server_state.datagram.cursize);
    if (NET_SendUnreliable(client->connection, &message) == -1) {
        host_client = client;
        Host_RemoveClient(1);
        return 0;
    }
    return 1;
}

void SV_SendFrameMessages()
{
    SV_BroadcastFragChanges();

    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (!client->active)
            continue;
        host_client = client;
        if (client->spawned) {
            if (!SV_SendFrameDatagram(client))
                continue;
        } else if (!client->send_signon) {
            SV_SendKeepAlive(client);
            continue;
        }

        if (client->message.overflowed) {
            Host_RemoveClient(1);
            client->message.overflowed = 0;
            continue;
        }
        if (!client->message.cursize && !client->drop_asap)
            continue;
        if (!NET_ReliableReady(client->connection))
            continue;
        if (client->drop_asap) {
            Host_RemoveClient(0);
            continue;
        }
        if (SV_SendReliablePiece(client) == -1) {
            Host_RemoveClient(1);
            continue;
        }
        client->last_message_time = host_clock;
        // The sign-on stays due until its last piece is out.
        if (!client->message.cursize)
            client->send_signon = 0;
    }

    SV_EndFrameEntities();
}

void SV_StoreSpawnParms()
{
    server_persistent.server_flags = int(pr_global_struct->serverflags);
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* client = &server_persistent.slots[i];
        if (!client->active)
            continue;
        pr_global_struct->self = EDICT_TO_PROG(client->player_edict);
        PR_ExecuteProgram(pr_global_struct->SetChangeParms);
        memcpy(client->spawn_parms, pr_global_struct->spawn_parms, sizeof client->spawn_parms);
    }
}
