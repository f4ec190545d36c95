// Server-message parsing: reads one whole server message from net_inmessage, through the
// protocol codec's readers, and applies every command in it to the client's records. The
// entity lookup, the server-info handler with its precaching, the keep-alive while loading,
// and the colour translation of player slots live here too.
// Every index a message carries (entity, stat, light style, player slot, model, sound) is
// checked before it touches a table; a bad value ends the game (Host_Error), and so does a
// read past the end of the message.
// Depends on: the protocol codec, the net layer, the model table, sound, the renderer and
// effects placeholders, the command buffer, the host.
#include "client/client.h"

#include <cstring>

#include "client/cl_tent.h"
#include "client/hudpic.h"
#include "client/view.h"
#include "common/model_table.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "fx/haze.h"
#include "net/net.h"
#include "render/gl_screen.h"
#include "render/gl_sky.h"
#include "render/render.h"
#include "render/vid_state.h"
#include "server/server.h"
#include "sound/cdaudio.h"
#include "sound/sound.h"

// Alias and sprite frames that start at a random point of their cycle.
static constexpr int MODEL_SYNC_RANDOM = 1;
// The model-script effect kind of statics that get a random yaw.
static constexpr int EFFECT_KIND_RANDOM_YAW = 24;
// A precache name as the client keeps it: at most 254 characters, longer names are cut.
static constexpr int PRECACHE_NAME_SIZE = 255;
// System seconds between two keep-alives while loading.
static constexpr double KEEPALIVE_INTERVAL = 5.0;

// A read past the end of the message: the values just read are not to be used.
static void CL_CheckRead()
{
    if (netmsg_bad_read)
        Host_Error("CL_ParseServerMessage: Bad server message");
}

// The plain colour map, used wherever no player translation applies; CL_NewTranslation allows for
// it being null.
static uint8_t* CL_HostColormap()
{
    return host_colormap_data;
}

// ---------------------------------------------------------------------------------------------
// Entities.

RenderEntity* CL_EntityNum(int number)
{
    // Tested before the growth loop below, which writes to the table up to and including this
    // number.
    if (number < 0 || number >= MAX_CLIENT_ENTITIES)
        Host_Error("CL_EntityNum: %i is an invalid number", number);
    // num_entities is one past the highest number seen so far. With a count of 5, asking for
    // entity 8 gives entities 5 to 8 the host colour map and raises the count to 9; asking for
    // entity 3 changes nothing.
    if (number >= cl.num_entities) {
        for (int i = cl.num_entities; i <= number; i++)
            client_entities[i].colormap = CL_HostColormap();
        cl.num_entities = number + 1;
    }
    return &client_entities[number];
}

// Reads into a local message first, so a truncated one ends the game before the entity is touched.
// The model index is stored unchecked: CL_ParseModel and CL_ReadStaticCommon test it when they use
// it. baseline.effects is not written here and keeps its earlier value.
void CL_ReadBaseline(RenderEntity* ent)
{
    EntityBaselineMsg msg;
    Proto_ReadBaselineFields(&msg);
    CL_CheckRead();
    ent->baseline.modelindex = msg.modelindex;
    ent->baseline.frame = msg.frame;
    ent->baseline.colormap = msg.colormap;
    ent->baseline.skin = msg.skin;
    ent->baseline.origin = msg.origin;
    ent->baseline.angles = msg.angles;
}

// Entity numbers 1 to maxclients belong to the players, so entity 1 is score slot 0. Other numbers
// are ignored, which lets callers pass whatever entity they have.
static void CL_TranslatePlayerSkin(int number)
{
    if (number >= 1 && number <= cl.maxclients)
        R_TranslateSkin(number - 1);
}

// Applies one entity update. The low bits of the command byte lead to the full update bits, those
// to the entity number, and the number to the baseline that fills in for fields not sent, so the
// reads must stay in this order.
void CL_ParseModel(int command_bits)
{
    // The first entity update that arrives in the spawn stage is itself the sign that signon is
    // over; the server sends no separate number for this last step.
    if (client_conn.signon == SIGNON_SPAWN) {
        client_conn.signon = SIGNON_COMPLETE;
        CL_AnswerSignon();
    }

    const uint32_t bits = Proto_ReadEntityUpdateBits(command_bits);
    const int number = Proto_ReadEntityNumber(bits);
    CL_CheckRead();
    RenderEntity* ent = CL_EntityNum(number);

    // An entity missing from the previous message jumps to its new place.
    int forcelink = ent->msgtime != cl.mtime[1];
    // mtime[1] is the time of the previous message, so an entity stamped with anything else was
    // not in it. With mtime at 10.2 and 10.1, a stamp of 10.1 continues the motion and a stamp of
    // 10.0 forces a jump. This relies on svc_time coming before the entity updates of a message.
    if (forcelink) {
        ent->trail_strength = 9;
        ent->trail_time = 0;
    }
    ent->msgtime = cl.mtime[0];

    // The update starts from the baseline, not from the entity's last state, so a field the codec
    // leaves alone falls back to its baseline value. Alpha, scale and the glow fields have no
    // baseline here and start at zero.
    EntityUpdate update = {};
    update.number = number;
    update.modelindex = ent->baseline.modelindex;
    update.frame = ent->baseline.frame;
    update.colormap = ent->baseline.colormap;
    update.skin = ent->baseline.skin;
    update.effects = ent->baseline.effects;
    update.origin = ent->baseline.origin;
    update.angles = ent->baseline.angles;
    Proto_ReadEntityUpdateFields(bits, &update);
    CL_CheckRead();

    // The index may come from the message or from the unchecked baseline, so the test stands after
    // both have been merged.
    if (update.modelindex < 0 || update.modelindex >= MAX_MODELS)
        Host_Error("CL_ParseModel: bad modnum");
    ModelRecord* model = cl.model_precache[update.modelindex];
    if (model != ent->model) {
        ent->model = model;
        // Slot 0 of the precache table holds no model, so index 0 takes the entity's model away.
        // The two stored positions are then made equal instead of being left as a path to move
        // along.
        if (!model) {
            forcelink = 1;
        } else {
            // The random fraction shifts the animation cycle of this entity, so that several
            // entities with the same model need not move in step. Models of other sync types start
            // at 0.
            ent->syncbase = model->synctype == MODEL_SYNC_RANDOM ? static_cast<float>(Rng_Next()) / RNG_MAX : 0.0f;
            CL_TranslatePlayerSkin(number);
        }
    }

    ent->frame = update.frame;

    // Zero means the plain colour map, and 1 to maxclients a player's own: value 3 points into the
    // translations of slot 2. The pointer leads straight into cl.scores, so a later
    // CL_NewTranslation for that slot shows without another update.
    if (update.colormap == 0)
        ent->colormap = CL_HostColormap();
    else if (update.colormap > 0 && update.colormap <= cl.maxclients && cl.scores)
        ent->colormap = &cl.scores[update.colormap - 1].translations[0][0];
    else
        Host_Error("i >= cl.maxclients");

    // A player's translated skin is built from the skin number as well as the colours, so a new
    // number needs a new translation.
    if (update.skin != ent->skin) {
        ent->skin = update.skin;
        CL_TranslatePlayerSkin(number);
    }
    ent->effects = update.effects;

    // Index 0 is the newest position and index 1 the one before it; the older pair has to be saved
    // before the new values overwrite it.
    ent->msg_origins[1] = ent->msg_origins[0];
    ent->msg_angles[1] = ent->msg_angles[0];
    ent->msg_origins[0] = update.origin;
    ent->msg_angles[0] = update.angles;

    ent->alpha = update.alpha;
    ent->scale = update.scale;
    ent->glow_size = update.glow_size;
    ent->glow_red = update.glow_red;
    ent->glow_green = update.glow_green;
    ent->glow_blue = update.glow_blue;

    // This flag marks the entity but leaves the two stored positions different, whereas the local
    // forcelink below also makes them equal and moves the entity at once.
    if (bits & UPD_NOINTERP)
        ent->forcelink = 1;

    if (forcelink) {
        ent->msg_origins[1] = ent->msg_origins[0];
        ent->origin = ent->msg_origins[0];
        ent->msg_angles[1] = ent->msg_angles[0];
        ent->angles = ent->msg_angles[0];
        ent->forcelink = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Client data and colour translation.

void CL_ReadClientData()
{
    // Everything is read and checked before the first field of cl changes, so a truncated message
    // leaves no half-updated state.
    ClientDataMsg data;
    Proto_ReadClientData(&data, com_standard_game);
    CL_CheckRead();

    cl.viewheight = data.view_height;
    cl.idealpitch = data.ideal_pitch;
    // The older velocity is saved first; the new one replaces mvelocity[0] two lines down.
    cl.mvelocity[1] = cl.mvelocity[0];
    cl.punchangle = data.punch;
    cl.mvelocity[0] = data.velocity;

    if (cl.items != data.items) {
        // Only bits that are newly set get a time. Going from items 5 to items 6 stamps bit 1,
        // leaves bit 2 with its old time and does nothing for the lost bit 0. The unsigned casts
        // keep the test of bit 31 well defined.
        for (int bit = 0; bit < 32; bit++) {
            const uint32_t mask = 1u << bit;
            if ((uint32_t(data.items) & mask) && !(uint32_t(cl.items) & mask))
                cl.item_gettime[bit] = static_cast<float>(cl.time);
        }
        cl.items = data.items;
    }
    cl.onground = data.on_ground;
    cl.inwater = data.in_water;
    cl.stats[STAT_WEAPONFRAME] = data.weapon_frame;
    cl.stats[STAT_ARMOR] = data.armor;
    cl.stats[STAT_WEAPON] = data.weapon_model;
    cl.stats[STAT_HEALTH] = data.health;
    cl.stats[STAT_AMMO] = data.current_ammo;
    for (int i = 0; i < 4; i++)
        cl.stats[STAT_AMMO1 + i] = data.ammo[i];
    cl.stats[STAT_ACTIVEWEAPON] = data.active_weapon;
}

// Sixteen entries of a colour-map row from start, reversed for the colour ranges at 128 and
// above (they run from bright to dark in the palette).
static void CL_CopyColourRange(uint8_t* dest, const uint8_t* source_row, int start)
{
    // A start of 64 copies entries 64 to 79 in order; a start of 128 gives dest[0] entry 143 and
    // dest[15] entry 128.
    for (int k = 0; k < 16; k++)
        dest[k] = start < 128 ? source_row[start + k] : source_row[start + 15 - k];
}

// Rebuilds the 64 rows of a player's colour map from score->colors, so the colours must be stored
// before the call, as svc_updatecolors does.
void CL_NewTranslation(int slot)
{
    // The callers test the slot against maxclients; a slot outside the table still only ends
    // the game.
    if (slot < 0 || slot >= cl.maxclients || !cl.scores)
        Host_Error("CL_NewTranslation: slot > cl.maxclients");
    PlayerScore* score = &cl.scores[slot];
    const uint8_t* source = CL_HostColormap();
    if (source)
        memcpy(score->translations, source, sizeof score->translations);
    else
        memset(score->translations, 0, sizeof score->translations);
    R_TranslateSkin(slot);

    // The high four bits choose the shirt and the low four the trousers, each a range of 16
    // palette entries. Colours 0x4D give a shirt start of 4 * 16 = 64 and a trousers start of 13 *
    // 16 = 208, the second of which is copied in reverse.
    const int shirt = ((score->colors >> 4) & 15) * 16;
    const int pants = (score->colors & 15) * 16;
    for (int row = 0; row < 64; row++) {
        const uint8_t* source_row = source ? source + row * 256 : score->translations[row];
        // Without a host colour map, source_row is the very row being written. The copy keeps the
        // first range written from changing what the second one reads.
        uint8_t copy[256];
        memcpy(copy, source_row, sizeof copy);
        // Entries 16 to 31 of a row carry the shirt and 96 to 111 the trousers; the rest of the
        // row stays as in the host colour map.
        CL_CopyColourRange(&score->translations[row][16], copy, shirt);
        CL_CopyColourRange(&score->translations[row][96], copy, pants);
    }
}

// ---------------------------------------------------------------------------------------------
// Static entities and sounds.

static RenderEntity* CL_NextStaticEntity()
{
    if (cl.num_statics >= MAX_STATIC_ENTITIES)
        Host_Error("Too many static entities");
    // The slot counts as used from here on, before the caller has filled it.
    return &static_entities[cl.num_statics++];
}

// The baseline and the fields both kinds of static share.
static void CL_ReadStaticCommon(RenderEntity* ent)
{
    // The caller must have cleared the entity: CL_ReadBaseline does not set baseline.effects, so
    // the effects copied below are zero only because of that memset.
    CL_ReadBaseline(ent);
    const int index = ent->baseline.modelindex;
    if (index < 0 || index >= MAX_MODELS)
        Host_Error("CL_ParseModel: bad modnum");
    ent->model = cl.model_precache[index];
    ent->frame = ent->baseline.frame;
    ent->colormap = CL_HostColormap();
    ent->skin = ent->baseline.skin;
    ent->effects = ent->baseline.effects;
}

void CL_ReadStaticEntity()
{
    // Statics live in a table of their own and have no entity number, so no later update from
    // CL_ParseModel reaches them; all they need must be set here.
    RenderEntity* ent = CL_NextStaticEntity();
    memset(ent, 0, sizeof *ent);
    CL_ReadStaticCommon(ent);
    ent->origin = ent->baseline.origin;
    ent->angles = ent->baseline.angles;
    // The random value replaces the yaw from the baseline; a draw of 10000, for instance, gives
    // about 30.5 degrees.
    if (ent->model && ent->model->effect_kind == EFFECT_KIND_RANDOM_YAW)
        ent->angles.y = static_cast<float>(Rng_Next() * 0.0030518509);
    // The memset left both at zero, and this message carries neither.
    ent->alpha = 1;
    ent->scale = 1;
    // Placed last, once the model, origin and angles have their final values.
    R_PlaceEfrags(ent);
}

void CL_ReadStaticEntityAlpha()
{
    RenderEntity* ent = CL_NextStaticEntity();
    // Taken before the memset wipes the slot, because trail_point gets it further down.
    const Vector3 previous_origin = ent->origin;
    memset(ent, 0, sizeof *ent);
    CL_ReadStaticCommon(ent);
    // The alpha follows the baseline in the message, so it can only be read after
    // CL_ReadStaticCommon.
    ent->alpha = Proto_ReadStaticAlpha();
    CL_CheckRead();
    ent->scale = 1;
    if (!old_progsdat.value) {
        ent->effects2 = ent->baseline_effects2;
        ent->effectnum = ent->baseline_effectnum;
    }
    ent->trail_point = previous_origin;
    ent->origin = ent->baseline.origin;
    ent->angles = ent->baseline.angles;
    R_PlaceEfrags(ent);
}

void CL_ReadStaticSound()
{
    StaticSoundMsg msg;
    Proto_ReadStaticSound(&msg);
    CL_CheckRead();
    if (msg.sound_index < 0 || msg.sound_index >= MAX_SOUNDS)
        Host_Error("CL_ReadStaticSound: bad sound index %i", msg.sound_index);
    S_StartStaticSound(cl.sound_precache[msg.sound_index], msg.origin, static_cast<float>(msg.volume),
                       static_cast<float>(msg.attenuation));
}

void CL_ParseStartSoundPacket()
{
    SoundMsg msg;
    Proto_ReadSound(&msg);
    CL_CheckRead();
    // Entity numbers index the client's entity table: 2048 and above are refused like any
    // other number outside it.
    if (msg.entity < 0 || msg.entity >= MAX_CLIENT_ENTITIES)
        Host_Error("CL_ParseStartSoundPacket: ent = %i", msg.entity);
    if (msg.sound_index < 0 || msg.sound_index >= MAX_SOUNDS)
        Host_Error("CL_ParseStartSoundPacket: bad sound index %i", msg.sound_index);
    // The volume arrives as a number up to 255 and is scaled to a fraction: 255 becomes 1.0 and 51
    // becomes 0.2. CL_ReadStaticSound passes its volume on unscaled.
    S_StartSound(msg.entity, msg.channel, cl.sound_precache[msg.sound_index], msg.origin, msg.volume / 255.0f,
                 msg.attenuation);
}

// ---------------------------------------------------------------------------------------------
// Level information.

// The names of the last server-info message (index 1 upward).
static char model_names[MAX_MODELS][PRECACHE_NAME_SIZE];
static char sound_names[MAX_SOUNDS][PRECACHE_NAME_SIZE];

// Reads a closed list of precache names; the count of names, or -1 when there were too many.
static int CL_ReadPrecacheList(char (*names)[PRECACHE_NAME_SIZE], int slots, const char* too_many)
{
    // Clears the whole table, so no name from an earlier level remains behind a shorter list.
    memset(names, 0, sizeof(names[0]) * slots);
    char name[PRECACHE_NAME_SIZE];
    // Slot 0 stays empty because index 0 stands for nothing. The result is therefore one past the
    // last used index: three names fill slots 1 to 3 and return 4, and callers loop from 1 while
    // below it.
    int count = 1;
    for (;;) {
        const int more = Proto_ReadPrecacheName(name, sizeof name);
        CL_CheckRead();
        if (!more)
            break;
        // Tested after the end of the list has been ruled out, so a list that fills the table
        // exactly, with slots - 1 names, is still accepted.
        if (count == slots) {
            Console_Printf("%s", too_many);
            return -1;
        }
        COM_CopyStringMax(names[count], name, PRECACHE_NAME_SIZE);
        count++;
    }
    return count;
}

// Sets up a new level: header, score table, both name lists, then the loading itself. The two
// lists are read completely before anything is loaded, since they follow each other in the message
// and the touch loops need all the names first.
void CL_ReadServerInfo()
{
    Console_DevPrintf("Serverinfo packet received.\n");
    CL_ResetLevelState();

    ServerInfoHeader header;
    // A false result can mean a truncated header or a different protocol. CL_CheckRead settles the
    // first case, so the version text is printed only for a header that was really read.
    if (!Proto_ReadServerInfoHeader(&header)) {
        CL_CheckRead();
        Console_Printf("Server returned version %i, not %i\n", header.protocol, PROTOCOL_VERSION);
        return;
    }
    CL_CheckRead();
    // Checked before anything is stored: the count sizes the score table and bounds every
    // player slot the server names later.
    if (header.max_clients < 1 || header.max_clients > PLAYER_MAX_SLOTS) {
        Console_Printf("Bad maxclients (%u) from server\n", static_cast<unsigned>(header.max_clients));
        return;
    }
    cl.maxclients = header.max_clients;
    // Entity colour maps set by CL_ParseModel point into this block, so they are good only as long
    // as it is.
    cl.scores = static_cast<PlayerScore*>(Hunk_AllocName(int64_t(cl.maxclients) * sizeof(PlayerScore), "scores"));

    cl.gametype = header.game_type;
    COM_CopyStringMax(cl.levelname, header.level_name, CLIENT_LEVEL_NAME);
    cl.levelname[CLIENT_LEVEL_NAME - 1] = 0;

    // Builds a bar for the console: 41 characters and the closing zero, which fit the 44 bytes.
    // Check the size again when changing the loop count.
    char rule[44];
    int length = 0;
    rule[length++] = '\n';
    rule[length++] = '\n';
    rule[length++] = 29;
    for (int i = 0; i < 35; i++)
        rule[length++] = 30;
    rule[length++] = 31;
    rule[length++] = '\n';
    rule[length++] = '\n';
    rule[length] = 0;
    Console_Printf("%s", rule);
    Console_Printf("%c%s\n", 2, cl.levelname);

    memset(cl.model_precache, 0, sizeof cl.model_precache);
    const int num_models = CL_ReadPrecacheList(model_names, MAX_MODELS, "Server sent too many model precaches\n");
    if (num_models < 0)
        return;
    // All names are touched before the first load, so that models already in memory are known to
    // be wanted before new ones take up room. The sounds below are handled the same way.
    for (int i = 1; i < num_models; i++)
        Mod_TouchByName(model_names[i]);

    memset(cl.sound_precache, 0, sizeof cl.sound_precache);
    const int num_sounds = CL_ReadPrecacheList(sound_names, MAX_SOUNDS, "Server sent too many sound precaches\n");
    if (num_sounds < 0)
        return;
    for (int i = 1; i < num_sounds; i++)
        S_RefreshCached(sound_names[i]);

    for (int i = 1; i < num_models; i++) {
        cl.model_precache[i] = Mod_FindOrLoad(model_names[i], 0);
        // A missing model stops the setup here: no sounds are loaded and cl.worldmodel is not set.
        if (!cl.model_precache[i]) {
            Console_Printf("Model %s not found\n", model_names[i]);
            return;
        }
        // Loading can take long enough for the server to drop a silent client, so each model and
        // each sound gives the keep-alive a turn.
        CL_KeepaliveMessage();
    }

    S_PrecacheBegin();
    for (int i = 1; i < num_sounds; i++) {
        cl.sound_precache[i] = S_PreloadSound(sound_names[i]);
        CL_KeepaliveMessage();
    }
    S_PrecacheEnd();

    // The first name in the model list is the map itself. Entity 0 is the world, and asking for it
    // through CL_EntityNum also makes the entity count at least 1.
    cl.worldmodel = cl.model_precache[1];
    CL_EntityNum(0)->model = cl.worldmodel;
    R_PrepareMap();
    Hunk_Check();
    noclip_view = 0;
}

// ---------------------------------------------------------------------------------------------
// Keep-alive while loading.

void CL_KeepaliveMessage()
{
    // Kept between calls, so the interval holds across all models and sounds of a load and not for
    // each one separately.
    static double last_keepalive;
    // There is only one copy, so this function must not be entered again before it has restored
    // the message.
    static uint8_t saved_data[NET_MAXMESSAGE];

    // With a server in this process or a demo playing, there is no remote side that could time
    // out.
    if (server_state.active || client_conn.playback)
        return;

    // The parse that called this goes on afterwards: the message, its bytes and the read
    // position are kept aside while the waiting datagrams are drained.
    const MessageBuffer saved = net_inmessage;
    const int saved_pos = netmsg_read_pos;
    const int saved_bad = netmsg_bad_read;
    int saved_size = net_inmessage.cursize;
    if (saved_size > int(sizeof saved_data))
        saved_size = sizeof saved_data;
    // The saved structure holds only a pointer to the bytes, and CL_GetMessage reuses that memory,
    // so the contents need their own copy.
    if (saved_size > 0 && net_inmessage.data)
        memcpy(saved_data, net_inmessage.data, size_t(saved_size));

    for (;;) {
        // Zero means nothing is waiting. Any result other than 0, -1 or 1 is taken as an
        // unreliable datagram, which must begin with a nop; a real message cannot be handled here
        // because another one is still being parsed.
        const int result = CL_GetMessage();
        if (result == 0)
            break;
        if (result == -1)
            Host_Error("CL_KeepaliveMessage: CL_GetMessage failed");
        if (result == 1)
            Host_Error("CL_KeepaliveMessage: received a message");
        NetMsg_ReadStart();
        if (NetMsg_ReadByte() != svc_nop)
            Host_Error("CL_KeepaliveMessage: datagram wasn't a nop");
    }

    // The structure goes back first, so that the bytes are copied to where the original message
    // lay. The read position comes last, as NetMsg_ReadStart has reset it in the loop.
    net_inmessage = saved;
    if (saved_size > 0 && net_inmessage.data)
        memcpy(net_inmessage.data, saved_data, size_t(saved_size));
    net_inmessage.cursize = saved_size;
    netmsg_read_pos = saved_pos;
    netmsg_bad_read = saved_bad;

    const double now = SysWin_ClockSeconds();
    // Waiting datagrams are drained on every call; only the sending is limited. After a keep-alive
    // at 100.0, a call at 103.0 stops here and one at 105.2 goes on.
    if (now - last_keepalive < KEEPALIVE_INTERVAL)
        return;
    // A connection still waiting for the acknowledgement of its last reliable message cannot
    // take another one: the keep-alive waits for a later turn.
    if (!client_conn.connection || !NET_ReliableReady(client_conn.connection))
        return;
    // Set only once the connection can take a message, so a postponed keep-alive is tried again on
    // the next call and not after another interval.
    last_keepalive = now;
    Console_Printf("--> client to server keepalive\n");
    SZ_PutByte(&client_conn.message, clc_nop);
    NET_SendMessage(client_conn.connection, &client_conn.message);
    // Emptied after sending, or the nop and whatever was queued before it would go out again with
    // the next message.
    SZ_Reset(&client_conn.message);
}

// ---------------------------------------------------------------------------------------------
// The dispatcher.

static void CL_SetIntermission(int kind)
{
    // The kinds are 1 for svc_intermission, 2 for svc_finale and 3 for svc_cutscene. The
    // completion time is fixed at this moment.
    cl.intermission = kind;
    cl.completed_time = Math_FloatToInt(cl.time);
    vid_recalc_refdef = 1;
}

static int CL_ReadPlayerSlot(const char* message_name)
{
    const int slot = NetMsg_ReadByte();
    CL_CheckRead();
    // Only the upper end needs a test: a byte is never negative, and the -1 of a failed read has
    // already ended the game. With four clients, slots 0 to 3 pass.
    if (slot >= cl.maxclients)
        Host_Error("CL_ParseServerMessage: %s > MAX_SCOREBOARD", message_name);
    return slot;
}

// The codec reads the fields that belong to the command, and the same number then picks the
// action. A new picture command needs a case here and in CL_ParseCommand.
static void CL_ReadHudPicMessage(int command)
{
    HudPicMsg pic;
    Proto_ReadHudPic(command, &pic);
    CL_CheckRead();
    switch (command) {
    case svc_showlmp:
    case svc_showlmp2:
        HudPic_Show(pic);
        break;
    case svc_hudpic:
        HudPic_ShowExtended(pic);
        break;
    case svc_hidelmp:
        HudPic_Hide(pic);
        break;
    case svc_movelmp:
        HudPic_Move(pic);
        break;
    case svc_updatelmp:
        HudPic_ChangePicture(pic);
        break;
    default:
        break;
    }
}

// A string of the message copied out of the reader's buffer, which the next read overwrites.
static const char* CL_ReadStringCopy()
{
    // All callers share this buffer, so a returned string lasts only until the next call; keep it
    // by copying, as the name and light style cases do.
    static char text[NETMSG_STRING_MAX + 1];
    COM_CopyStringMax(text, NetMsg_ReadString(), sizeof text);
    CL_CheckRead();
    return text;
}

// Commands carry no length, so each case must read exactly its own bytes; one too few or too many
// and the next command byte is taken from the wrong place. Cases that store values read them into
// locals and check the read first.
static void CL_ParseCommand(int command)
{
    switch (command) {
    case svc_nop:
        break;
    case svc_disconnect:
        Host_EndGame("Server disconnected\n");
    case svc_updatestat: {
        const int index = NetMsg_ReadByte();
        const int value = NetMsg_ReadLong();
        CL_CheckRead();
        if (index < 0 || index >= MAX_CL_STATS)
            Host_Error("svc_updatestat: %i is invalid", index);
        cl.stats[index] = value;
        break;
    }
    case svc_version: {
        const int version = NetMsg_ReadLong();
        CL_CheckRead();
        if (version != PROTOCOL_VERSION)
            Host_Error("CL_ParseServerMessage: Server is protocol %i instead of %i\n", version, PROTOCOL_VERSION);
        break;
    }
    case svc_setview: {
        const int entity = NetMsg_ReadShort();
        CL_CheckRead();
        if (entity < 0 || entity >= MAX_CLIENT_ENTITIES)
            Host_Error("svc_setview: %i is an invalid entity number", entity);
        cl.viewentity = entity;
        break;
    }
    case svc_sound:
        CL_ParseStartSoundPacket();
        break;
    case svc_time: {
        const float time = NetMsg_ReadFloat();
        CL_CheckRead();
        // Moves the last time down before storing the new one. CL_ParseModel compares against
        // mtime[1] to tell whether an entity was in the previous message.
        cl.mtime[1] = cl.mtime[0];
        cl.mtime[0] = time;
        break;
    }
    case svc_print:
        Console_Printf("%s", CL_ReadStringCopy());
        break;
    case svc_stufftext:
        // The text joins the command buffer and runs later, unlike svc_rexec, which runs its line
        // on the spot in the middle of the message.
        Cbuf_AddText(CL_ReadStringCopy());
        break;
    case svc_setangle: {
        Vector3 angles;
        for (int axis = 0; axis < 3; axis++)
            angles[axis] = NetMsg_ReadAngle();
        CL_CheckRead();
        cl.viewangles = angles;
        break;
    }
    case svc_serverinfo:
        CL_ReadServerInfo();
        vid_recalc_refdef = 1;
        break;
    case svc_lightstyle: {
        const int index = NetMsg_ReadByte();
        CL_CheckRead();
        if (index >= MAX_LIGHTSTYLES)
            Host_Error("svc_lightstyle > MAX_LIGHTSTYLES");
        const char* pattern = CL_ReadStringCopy();
        COM_CopyStringMax(light_styles[index].map, pattern, LIGHTSTYLE_TEXT);
        light_styles[index].map[LIGHTSTYLE_TEXT - 1] = 0;
        // Measured on the stored copy, so the length matches a pattern that was cut to fit.
        light_styles[index].length = COM_StringLength(light_styles[index].map);
        break;
    }
    case svc_updatename: {
        const int slot = CL_ReadPlayerSlot("svc_updatename");
        const char* name = CL_ReadStringCopy();
        COM_CopyStringMax(cl.scores[slot].name, name, PLAYER_NAME_SIZE);
        cl.scores[slot].name[PLAYER_NAME_SIZE - 1] = 0;
        break;
    }
    case svc_updatefrags: {
        const int slot = CL_ReadPlayerSlot("svc_updatefrags");
        const int frags = NetMsg_ReadShort();
        CL_CheckRead();
        cl.scores[slot].frags = frags;
        break;
    }
    case svc_clientdata:
        CL_ReadClientData();
        break;
    case svc_stopsound: {
        // The upper 13 bits are the entity and the lower 3 the channel. The mask undoes the sign
        // of the short: 40002 arrives as -25534, is turned back, and gives entity 5000 and channel
        // 2.
        const int packed = NetMsg_ReadShort() & 0xffff;
        CL_CheckRead();
        S_StopEntitySound(packed >> 3, packed & 7);
        break;
    }
    case svc_updatecolors: {
        const int slot = CL_ReadPlayerSlot("svc_updatecolors");
        const int colours = NetMsg_ReadByte();
        CL_CheckRead();
        // Stored before the call, because CL_NewTranslation takes the colours from the score
        // record.
        cl.scores[slot].colors = colours;
        CL_NewTranslation(slot);
        break;
    }
    case svc_particle: {
        ParticleMsg particle;
        Proto_ReadParticle(&particle);
        CL_CheckRead();
        HazeFx_ReadParticleMessage(particle);
        break;
    }
    case svc_damage: {
        DamageMsg damage;
        Proto_ReadDamage(&damage);
        CL_CheckRead();
        View_ReadDamage(damage);
        break;
    }
    case svc_spawnstatic:
        CL_ReadStaticEntity();
        break;
    case svc_spawnbaseline: {
        const int number = NetMsg_ReadShort();
        CL_CheckRead();
        CL_ReadBaseline(CL_EntityNum(number));
        break;
    }
    case svc_temp_entity:
        CL_ParseTEnt();
        break;
    case svc_setpause: {
        const int paused = NetMsg_ReadByte();
        CL_CheckRead();
        cl.paused = paused;
        break;
    }
    case svc_signonnum: {
        const int stage = NetMsg_ReadByte();
        CL_CheckRead();
        // The stage may only rise, so a repeated or late number cannot make the client answer the
        // same step twice.
        if (stage <= client_conn.signon)
            Host_Error("Received signon %i when at %i", stage, client_conn.signon);
        client_conn.signon = stage;
        CL_AnswerSignon();
        break;
    }
    case svc_centerprint:
        SCR_ShowCenterText(CL_ReadStringCopy());
        break;
    case svc_killedmonster:
        cl.stats[STAT_MONSTERS]++;
        break;
    case svc_foundsecret:
        cl.stats[STAT_SECRETS]++;
        break;
    case svc_spawnstaticsound:
        CL_ReadStaticSound();
        break;
    case svc_intermission:
        CL_SetIntermission(1);
        break;
    case svc_finale:
        CL_SetIntermission(2);
        SCR_ShowCenterText(CL_ReadStringCopy());
        break;
    case svc_cdtrack: {
        const int track = NetMsg_ReadByte();
        const int loop = NetMsg_ReadByte();
        CL_CheckRead();
        cl.cdtrack = track;
        cl.looptrack = loop;
        // A forced track counts only while a demo is played or recorded, and -1 means none. The
        // server's own choice stays in cl.cdtrack either way.
        if ((client_conn.playback || client_conn.recording) && client_conn.forcetrack != -1)
            CDAudio_PlayTrack(client_conn.forcetrack, 1);
        else
            CDAudio_PlayTrack(cl.cdtrack, 1);
        break;
    }
    case svc_sellscreen:
        Cmd_RunLine("help", CMDORIGIN_LOCAL);
        break;
    case svc_cutscene:
        CL_SetIntermission(3);
        SCR_ShowCenterText(CL_ReadStringCopy());
        break;
    case svc_showlmp:
    case svc_hidelmp:
    case svc_showlmp2:
    case svc_hudpic:
    case svc_movelmp:
    case svc_updatelmp:
        CL_ReadHudPicMessage(command);
        break;
    case svc_skybox:
        R_ChangeSkybox(CL_ReadStringCopy());
        break;
    case svc_changefov: {
        const int fov = NetMsg_ReadByte();
        CL_CheckRead();
        // The number changes, not the text: the configuration keeps the player's own value.
        scr_fov.value = static_cast<float>(fov);
        break;
    }
    case svc_rexec:
        Cmd_RunLine(CL_ReadStringCopy(), CMDORIGIN_LOCAL);
        break;
    case svc_spawnstatic2:
        CL_ReadStaticEntityAlpha();
        break;
    default:
        // The length of an unknown command cannot be known, so there is no way to skip it and go
        // on.
        Host_Error("CL_ParseServerMessage: Illegible server message\n");
    }
}

void CL_ParseServerMessage()
{
    if (cl_shownet.value == 1)
        Console_Printf("%i ", net_inmessage.cursize);
    else if (cl_shownet.value == 2)
        Console_Printf("------------------\n");

    // Only client data sets this again, so after a message without any the player counts as off
    // the ground.
    cl.onground = 0;
    NetMsg_ReadStart();
    for (;;) {
        // Catches a command that ran past the end without checking for itself. It must come before
        // the next read, whose -1 would otherwise look like the normal end of the message.
        if (netmsg_bad_read)
            Host_Error("CL_ParseServerMessage: Bad server message");
        const int command = NetMsg_ReadByte();
        if (command == -1)
            break;
        // Entity updates are marked by a flag in the command byte and the remaining bits are
        // already the first update bits: 0x91 hands 0x11 to CL_ParseModel.
        if (command & UPD_COMMAND) {
            CL_ParseModel(command & 0x7f);
            continue;
        }
        CL_ParseCommand(command);
    }
}
