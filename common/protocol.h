// Game protocol, version 15: the vocabulary of the messages between server and clients (server
// messages, client messages, the entity-update and client-data bit sets, temporary-entity
// types, sign-on stages, stat slots, buffer sizes) and the one codec that writes and reads
// every structured message. The server, the client's parser and the demo code all go through
// these functions, so both ends lay out and take apart the same bytes.
// Writers append to a MessageBuffer (foundation/msg.h); readers take the message from the
// incoming message (net_inmessage) through the NetMsg_Read* readers, starting just after the
// command byte. A read past the end sets netmsg_bad_read and yields the readers' -1 values;
// the readers never index outside their own records, and copy names into bounded fields.
// Depends on: message buffers and readers (foundation/msg.h), vector math.
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

struct MessageBuffer;

constexpr int PROTOCOL_VERSION = 15;

// --- Buffers of the server ------------------------------------------------------------------

// The level's unreliable datagram, the reliable broadcast and each frame datagram.
constexpr int MAX_DATAGRAM = 8000;
// Writers of the level's unreliable datagram skip their message above this fill.
constexpr int DATAGRAM_WRITE_LIMIT = MAX_DATAGRAM - 16;
// The sign-on buffer of the level (baselines, statics, static sounds).
constexpr int SIGNON_BUFFER_SIZE = 32768;

// --- Table limits both ends keep ------------------------------------------------------------

constexpr int MAX_MODELS = 256;        // model precache entries, 0 the empty name
constexpr int MAX_SOUNDS = 256;        // sound precache entries, 0 the empty name
constexpr int MAX_LIGHTSTYLES = 64;
constexpr int MAX_CL_STATS = 32;
constexpr int PROTO_MAX_ENTITY_NUMBER = 2047;  // entity numbers a client can hold
constexpr int PROTO_NAME_SIZE = 256;   // a precache or picture name as a reader keeps it
constexpr int PROTO_LEVEL_NAME_SIZE = 64;

// Entity numbers a server holds (and a client keeps records for).
constexpr int MAX_EDICTS = 2048;

// What a client was last told an entity looks like (written once per level: the baselines of
// the sign-on buffer and of svc_spawnbaseline).
struct EntityBaseline {
    Vector3 origin;
    Vector3 angles;
    int modelindex;
    int frame;
    int colormap;
    int skin;
    int effects;
};

// The movement a client sends in each clc_move, as the server keeps the last one.
struct MoveCommand {
    Vector3 viewangles;
    float forwardmove;
    float sidemove;
    float upmove;
};

// Sign-on stages carried by svc_signonnum (stage 4 is reached by the first entity update).
enum SignonStage {
    SIGNON_LEVELINFO = 1,
    SIGNON_PRESPAWN = 2,
    SIGNON_SPAWN = 3,
    SIGNON_COMPLETE = 4,  // fully signed on (the host keeps its own SIGNON_DONE of the same value)
};

// Client stat slots (svc_updatestat and the client data fill them).
enum ClientStat {
    STAT_HEALTH = 0,
    STAT_WEAPON = 2,  // weapon model precache index
    STAT_AMMO = 3,
    STAT_ARMOR = 4,
    STAT_WEAPONFRAME = 5,
    STAT_AMMO1 = 6,   // ammunition counts 1..4 in 6..9
    STAT_ACTIVEWEAPON = 10,
    STAT_TOTALSECRETS = 11,
    STAT_TOTALMONSTERS = 12,
    STAT_SECRETS = 13,
    STAT_MONSTERS = 14,
};

// --- Server messages --------------------------------------------------------------------------

enum ServerMessage {
    svc_bad = 0,
    svc_nop = 1,
    svc_disconnect = 2,
    svc_updatestat = 3,
    svc_version = 4,
    svc_setview = 5,
    svc_sound = 6,
    svc_time = 7,
    svc_print = 8,
    svc_stufftext = 9,
    svc_setangle = 10,
    svc_serverinfo = 11,
    svc_lightstyle = 12,
    svc_updatename = 13,
    svc_updatefrags = 14,
    svc_clientdata = 15,
    svc_stopsound = 16,
    svc_updatecolors = 17,
    svc_particle = 18,
    svc_damage = 19,
    svc_spawnstatic = 20,
    // 21: obsolete, illegible
    svc_spawnbaseline = 22,
    svc_temp_entity = 23,
    svc_setpause = 24,
    svc_signonnum = 25,
    svc_centerprint = 26,
    svc_killedmonster = 27,
    svc_foundsecret = 28,
    svc_spawnstaticsound = 29,
    svc_intermission = 30,
    svc_finale = 31,
    svc_cdtrack = 32,
    svc_sellscreen = 33,
    svc_cutscene = 34,
    svc_showlmp = 35,
    svc_hidelmp = 36,
    svc_skybox = 37,
    svc_changefov = 38,
    svc_rexec = 39,
    // 40: none, illegible
    svc_showlmp2 = 41,
    svc_hudpic = 42,
    svc_movelmp = 43,
    svc_updatelmp = 44,
    svc_spawnstatic2 = 45,
};
constexpr int SVC_COUNT = 46;
// 1 for a number the client's parser accepts as a server message (1..45 but 21 and 40).
int Proto_IsServerMessage(int number);

// --- Client messages --------------------------------------------------------------------------

enum ClientMessage {
    clc_nop = 1,
    clc_disconnect = 2,
    clc_movement = 3,
    clc_command = 4,
};

// Buttons byte of clc_movement.
constexpr int MOVE_BUTTON_ATTACK = 1;
constexpr int MOVE_BUTTON_JUMP = 2;

// --- Entity updates ---------------------------------------------------------------------------

enum EntityUpdateBits : uint32_t {
    UPD_MOREBYTE1 = 0x1,
    UPD_ORIGIN_X = 0x2,
    UPD_ORIGIN_Y = 0x4,
    UPD_ORIGIN_Z = 0x8,
    UPD_ANGLE_YAW = 0x10,
    UPD_NOINTERP = 0x20,
    UPD_FRAME = 0x40,
    UPD_COMMAND = 0x80,  // always set in the command byte
    UPD_ANGLE_PITCH = 0x100,
    UPD_ANGLE_ROLL = 0x200,
    UPD_MODEL = 0x400,
    UPD_COLORMAP = 0x800,
    UPD_SKIN = 0x1000,
    UPD_EFFECTS = 0x2000,
    UPD_LONGNUMBER = 0x4000,
    UPD_MOREBYTE2 = 0x8000,
    UPD_SCALE = 0x10000,
    UPD_ALPHA = 0x20000,
    UPD_GLOWSIZE = 0x40000,
    UPD_GLOWRED = 0x80000,
    UPD_GLOWGREEN = 0x100000,
    UPD_GLOWBLUE = 0x200000,
    UPD_FRAMEHIGH = 0x400000,
    UPD_MOREBYTE3 = 0x800000,
};
// The four glow bits always travel together.
constexpr uint32_t UPD_GLOW = UPD_GLOWSIZE | UPD_GLOWRED | UPD_GLOWGREEN | UPD_GLOWBLUE;

// What one entity update carries. `bits` names the fields present; on the reading side a
// field that is absent holds the baseline's value (alpha and scale 1, glow 0).
struct EntityUpdate {
    int number;
    uint32_t bits;
    int modelindex;
    int frame;  // 16 bits: the low byte with UPD_FRAME, the high byte with UPD_FRAMEHIGH
    int colormap;
    int skin;
    int effects;
    Vector3 origin;
    Vector3 angles;
    float alpha;
    float scale;
    float glow_size;
    float glow_red, glow_green, glow_blue;
};

// The bits as they go on the wire: the given field bits plus UPD_LONGNUMBER for a number of
// 256 or more and the UPD_MOREBYTE bits that the higher bytes need.
uint32_t Proto_EntityUpdateWireBits(uint32_t field_bits, int number);
// Bytes the update takes (for the room check before it is written).
int Proto_EntityUpdateSize(const EntityUpdate& update);
void Proto_WriteEntityUpdate(MessageBuffer* buf, const EntityUpdate& update);

// Reading, in two steps so the client can find the entity's baseline in between:
// the command byte (bit 0x80 set or not) plus the further bits bytes -> the whole bit set;
uint32_t Proto_ReadEntityUpdateBits(int command_byte);
// the entity number (a short with UPD_LONGNUMBER, else a byte);
int Proto_ReadEntityNumber(uint32_t bits);
// the fields: `update` comes in holding the baseline and goes out holding the new state.
void Proto_ReadEntityUpdateFields(uint32_t bits, EntityUpdate* update);

// --- Baselines and static entities ------------------------------------------------------------

// The payload of svc_spawnstatic (and of svc_spawnbaseline after its number).
struct EntityBaselineMsg {
    int modelindex;
    int frame;
    int colormap;
    int skin;
    Vector3 origin;
    Vector3 angles;
};

void Proto_WriteSpawnBaseline(MessageBuffer* buf, int number, const EntityBaselineMsg& baseline);
void Proto_WriteSpawnStatic(MessageBuffer* buf, const EntityBaselineMsg& baseline);
// alpha 0..1; 1 (fully opaque) is sent as 0.
void Proto_WriteSpawnStatic2(MessageBuffer* buf, const EntityBaselineMsg& baseline, float alpha);
// The shared payload (model, frame, colormap, skin, then origin and angle per axis).
void Proto_WriteBaselineFields(MessageBuffer* buf, const EntityBaselineMsg& baseline);
void Proto_ReadBaselineFields(EntityBaselineMsg* baseline);
// The alpha byte of svc_spawnstatic2 as the client takes it: 0 gives 1, n gives n / 255.
float Proto_ReadStaticAlpha();

// --- Client data ------------------------------------------------------------------------------

enum ClientDataBits {
    CDB_VIEWHEIGHT = 0x1,
    CDB_IDEALPITCH = 0x2,
    CDB_PUNCH_X = 0x4,
    CDB_PUNCH_Y = 0x8,
    CDB_PUNCH_Z = 0x10,
    CDB_VELOCITY_X = 0x20,
    CDB_VELOCITY_Y = 0x40,
    CDB_VELOCITY_Z = 0x80,
    CDB_ITEMS = 0x200,
    CDB_ONGROUND = 0x400,
    CDB_INWATER = 0x800,
    CDB_WEAPONFRAME = 0x1000,
    CDB_ARMOR = 0x2000,
    CDB_WEAPON = 0x4000,
};
constexpr int DEFAULT_VIEWHEIGHT = 22;
// The active-weapon byte of an expansion game when no weapon bit is set.
constexpr int ACTIVE_WEAPON_NONE = 255;

struct ClientDataMsg {
    float view_height;   // sent as a char when not 22
    float ideal_pitch;   // char when not 0
    Vector3 punch;       // chars, each when not 0
    Vector3 velocity;    // chars of velocity / 16, each when not 0
    int items;           // the whole items word (second items or server flags already in it)
    int on_ground;
    int in_water;
    int weapon_frame;
    int armor;
    int weapon_model;    // precache index
    int health;
    int current_ammo;
    int ammo[4];
    // The weapon field: in the standard game the byte itself; in an expansion game a single
    // weapon bit, sent as the index of its lowest set bit (255 for none).
    int active_weapon;
};

// Writes svc_clientdata (command byte included) and returns the bits it chose.
int Proto_WriteClientData(MessageBuffer* buf, const ClientDataMsg& data, int standard_game);
// Reads the message after its command byte (the bits short first) and returns the bits;
// absent fields take the client's defaults (view height 22, everything else 0).
int Proto_ReadClientData(ClientDataMsg* data, int standard_game);

// --- Sounds ----------------------------------------------------------------------------------

constexpr int SND_FIELD_VOLUME = 1;
constexpr int SND_FIELD_ATTENUATION = 2;
constexpr int DEFAULT_SOUND_VOLUME = 255;
constexpr float DEFAULT_SOUND_ATTENUATION = 1.0f;

struct SoundMsg {
    int entity;        // 0..8191 on the wire (times 8 plus the channel in a short)
    int channel;       // 0..7
    int sound_index;   // precache index
    int volume;        // 0..255
    float attenuation; // 0..4, in 1/64 steps
    Vector3 origin;
};
void Proto_WriteSound(MessageBuffer* buf, const SoundMsg& sound);
void Proto_ReadSound(SoundMsg* sound);
// svc_stopsound.
void Proto_WriteStopSound(MessageBuffer* buf, int entity, int channel);

struct StaticSoundMsg {
    Vector3 origin;
    int sound_index;
    int volume;        // 0..255 (volume times 255 on the sending side)
    int attenuation;   // attenuation times 64
};
void Proto_WriteStaticSound(MessageBuffer* buf, const StaticSoundMsg& sound);
void Proto_ReadStaticSound(StaticSoundMsg* sound);

// --- Level information and sign-on ------------------------------------------------------------

// svc_serverinfo: the names from index 1 on, up to the first null or empty one (each list is
// closed by an empty string even when it holds nothing).
void Proto_WriteServerInfo(MessageBuffer* buf, int max_clients, int game_type,
                           const char* level_name, const char* const* model_names,
                           int model_slots, const char* const* sound_names, int sound_slots);
struct ServerInfoHeader {
    int protocol;
    int max_clients;
    int game_type;
    char level_name[PROTO_LEVEL_NAME_SIZE];  // cut to fit
};
// Reads the protocol; when it is PROTOCOL_VERSION, also the maximum clients, the game type and
// the level name, and returns 1. Another protocol returns 0 with only that long read.
int Proto_ReadServerInfoHeader(ServerInfoHeader* header);
// Reads one precache name into name (cut to size - 1); returns 0 at the closing empty name.
int Proto_ReadPrecacheName(char* name, int size);

void Proto_WriteSignonNum(MessageBuffer* buf, int stage);
void Proto_WriteCdTrack(MessageBuffer* buf, int track, int loop_track);
void Proto_WriteSetView(MessageBuffer* buf, int entity);
void Proto_WriteVersion(MessageBuffer* buf, int protocol);

// --- Simple server messages -----------------------------------------------------------------

void Proto_WriteNop(MessageBuffer* buf);
void Proto_WriteDisconnect(MessageBuffer* buf);
void Proto_WriteTime(MessageBuffer* buf, float time);
// svc_print, svc_stufftext, svc_centerprint, svc_finale, svc_cutscene, svc_skybox, svc_rexec,
// svc_hidelmp: the command and one string.
void Proto_WriteStringMessage(MessageBuffer* buf, int command, const char* text);
void Proto_WriteUpdateStat(MessageBuffer* buf, int stat, int value);
void Proto_WriteSetAngle(MessageBuffer* buf, const Vector3& angles);
void Proto_WriteLightStyle(MessageBuffer* buf, int style, const char* pattern);
void Proto_WriteUpdateName(MessageBuffer* buf, int slot, const char* name);
void Proto_WriteUpdateFrags(MessageBuffer* buf, int slot, int frags);
void Proto_WriteUpdateColors(MessageBuffer* buf, int slot, int colours);
void Proto_WriteSetPause(MessageBuffer* buf, int paused);
void Proto_WriteChangeFov(MessageBuffer* buf, int fov);
// A message of the command byte alone (svc_killedmonster, svc_intermission ...).
void Proto_WriteCommandOnly(MessageBuffer* buf, int command);

// --- Particles and damage ---------------------------------------------------------------------

struct ParticleMsg {
    Vector3 origin;
    Vector3 direction;  // the reader gives the chars / 16
    int count;
    int colour;
};
// Each direction component times 16, clamped to -128..127.
void Proto_WriteParticle(MessageBuffer* buf, const ParticleMsg& particle);
void Proto_ReadParticle(ParticleMsg* particle);

struct DamageMsg {
    int armor;
    int blood;
    Vector3 from;
};
void Proto_WriteDamage(MessageBuffer* buf, const DamageMsg& damage);
void Proto_ReadDamage(DamageMsg* damage);

// --- HUD pictures -----------------------------------------------------------------------------

// Anchors 4, 5 and 6 carry x biased by 8000, anchors 4, 7 and 8 y biased by 8000.
constexpr int HUD_CENTRE_BIAS = 8000;
int Proto_HudBiasX(int anchor);
int Proto_HudBiasY(int anchor);

struct HudPicMsg {
    int anchor;
    char slot[PROTO_NAME_SIZE];
    char picture[PROTO_NAME_SIZE];
    int x, y;  // as sent (biased)
    // svc_hudpic only.
    int mode;
    int count;
    int step_x, step_y;
};
// svc_showlmp (anchor 0 implied), svc_showlmp2, svc_hudpic, svc_movelmp, svc_updatelmp and
// svc_hidelmp: the writer lays out the fields of the command given; the reader reads the
// payload of that command after its command byte (fields the command lacks are left 0/empty).
void Proto_WriteHudPic(MessageBuffer* buf, int command, const HudPicMsg& pic);
void Proto_ReadHudPic(int command, HudPicMsg* pic);

// --- Temporary entities -------------------------------------------------------------------------

enum TempEntityType {
    TE_NAILHIT = 0,
    TE_BIGNAILHIT = 1,
    TE_BULLETHIT = 2,
    TE_BIGBLAST = 3,
    TE_PURPLEBLAST = 4,
    TE_BOLT1 = 5,
    TE_BOLT2 = 6,
    TE_MAGICHIT = 7,
    TE_KNIGHTHIT = 8,
    TE_BOLT3 = 9,
    TE_LAVABURST = 10,
    TE_TELEBURST = 11,
    TE_COLORBLAST = 12,
    TE_BEAMMDL = 13,
    TE_WEATHERBOX = 14,
    TE_RAINBOX = 15,
    TE_IMPACTSOUND = 16,
    TE_SPIRALLINE = 17,
    TE_PARTSPRAY = 18,
    TE_SMOKEBLAST = 19,
    TE_DEBRISBLAST = 20,
    TE_SPARKBLAST = 21,
    TE_GREENBLAST = 22,
    TE_SPIRALFLAME = 46,
    TE_STARBEAM = 47,
    TE_MODELBEAM = 48,
    TE_STATICFX = 49,
    TE_CONVERGE = 50,
    TE_FOGPUFFS = 51,
    TE_PARTBURST = 52,
};
// The payload shape of a type; TE_LAYOUT_BAD for 23..45 and above 52.
enum TempEntityLayout {
    TE_LAYOUT_BAD = 0,
    TE_LAYOUT_POINT,          // point
    TE_LAYOUT_BEAM,           // short entity, point start, point end
    TE_LAYOUT_COLOURS,        // point, byte colour start, byte colour count
    TE_LAYOUT_BOX,            // point mins, point maxs, short count
    TE_LAYOUT_THREE_POINTS,   // point start, point end, point angles
    TE_LAYOUT_SPRAY,          // point origin, colour, velocity; bytes count, texture, bounce, size, life, flags
    TE_LAYOUT_NAMED_BEAM,     // short entity, point start, point end, byte style, string model
    TE_LAYOUT_STATICFX,       // byte version, point a, point b, bytes type, die, duration, intensity, extra
    TE_LAYOUT_PUFFS,          // point origin, point velocity, point, bytes count, spread
};
TempEntityLayout Proto_TempEntityLayout(int type);
constexpr int STATICFX_PROTOCOL_VERSION = 1;

struct TempEntityMsg {
    int type;
    int entity;             // beams
    Vector3 points[3];      // in payload order
    int bytes[6];           // byte fields in payload order (the StaticFX version excluded)
    int count;              // the short count of the boxes
    int version;            // StaticFX
    char model[PROTO_NAME_SIZE];  // named beam
};
// Writes svc_temp_entity, the type and its payload (nothing for a bad type).
void Proto_WriteTempEntity(MessageBuffer* buf, const TempEntityMsg& te);
// Reads the type and its payload after the command byte; returns 0 for a bad type (nothing
// more is read).
int Proto_ReadTempEntity(TempEntityMsg* te);

// --- Client to server -------------------------------------------------------------------------

struct MoveMsg {
    float time;
    Vector3 angles;
    int forward, side, up;  // shorts
    int buttons;
    int impulse;
};
// clc_movement with its command byte; the angles as floats when float_angles is non-zero
// (the cvar impaim; both ends must agree).
void Proto_WriteMove(MessageBuffer* buf, const MoveMsg& move, int float_angles);
void Proto_ReadMove(MoveMsg* move, int float_angles);

// --- Lengths of written commands --------------------------------------------------------------

// Bytes of the server command that begins at data, as the writers above lay it out, or -1
// when it is not one whose length can be told (or it runs past left). The server cuts a long
// reliable message into pieces at these boundaries.
int ServerCommandLength(const uint8_t* data, int left);
