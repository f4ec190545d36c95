// The client's state, with no code: the connection record `client_conn`, the per-level record
// `cl`, the entity arrays the renderer draws from (`client_entities`, `static_entities`,
// `visible_entities`), the dynamic-light pool, the light-style table, the efrag pool, the
// view's blend, the pointer state (mouse buttons, cursor and capture) and the key layer's
// last key, the client's table sizes and its cvars. The renderer and the effects read (and the
// relink and the parser write) these records; the menus and the listen server read the
// pointer. Reading them needs none of the client's code, so this header includes only
// foundation/ and common/ headers, and client/client_state.cpp defines the data.
// Depends on: the protocol's table limits, the cvar record, the vector type, the message buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/protocol.h"  // table limits, stat slots, baselines, moves
#include "common/shared_cvars.h"  // the cvars the server reads too
#include "foundation/cvar.h"
#include "foundation/mathlib.h"
#include "foundation/msg.h"

struct ModelRecord;
struct sfx_t;
struct ksocket;
struct BrushLeaf;
struct BrushNode;
struct ConsoleVar;

enum ClientConnState {
    CONN_DEDICATED = 0,     // a dedicated server: no client at all
    CONN_DISCONNECTED = 1,
    CONN_CONNECTED = 2,     // also demo playback
};

// Table sizes of the client.
constexpr int MAX_CLIENT_ENTITIES = MAX_EDICTS;  // client_entities, by entity number
constexpr int MAX_STATIC_ENTITIES = 8192;
constexpr int MAX_VISIBLE_ENTITIES = 1024;
constexpr int MAX_EFFECT_ENTITIES = 1024;
constexpr int MAX_DLIGHTS = 256;
constexpr int LIGHTSTYLE_TEXT = 64;  // a pattern of at most 63 letters and its zero
constexpr int MAX_EFRAGS = 640;
constexpr int MAX_DEMOS = 8;
constexpr int MAX_DEMONAME = 16;
constexpr int CLIENT_RELIABLE_SIZE = 1024;
constexpr int CLIENT_MAP_TEXT = 255;
constexpr int CLIENT_SPAWN_PARMS = 2048;
constexpr int CLIENT_LEVEL_NAME = 40;   // at most 39 characters kept
constexpr int PLAYER_NAME_SIZE = 32;    // at most 31 characters kept
constexpr int PLAYER_MAX_SLOTS = 16;    // maxclients 1..16

// A screen tint (view effects): colour 0..255 per channel and its strength 0..255.
struct ColourShift {
    int destcolor[3];
    int percent;
};
enum { CSHIFT_CONTENTS = 0, CSHIFT_DAMAGE = 1, CSHIFT_BONUS = 2, CSHIFT_POWERUP = 3, NUM_CSHIFTS = 4 };

struct RenderEntity;

// One piece of an entity's presence in a map leaf (the renderer walks leaf lists of them).
struct Efrag {
    BrushLeaf* leaf;
    Efrag* leafnext;
    RenderEntity* entity;
    Efrag* entnext;
};

// Network entities, static entities, effect entities and the view model.
struct RenderEntity {
    int forcelink;  // jump to the newest position instead of interpolating
    EntityBaseline baseline;
    int baseline_effects2;    // the baseline's two further words (never sent: 0)
    int baseline_effectnum;
    double msgtime;           // server time of the last update that named the entity
    Vector3 msg_origins[2];   // 0 newest
    Vector3 origin;
    Vector3 msg_angles[2];
    Vector3 angles;
    ModelRecord* model;       // null: not drawn
    Efrag* efrag;
    int frame;                // 16 bits used
    float syncbase;
    uint8_t* colormap;        // 64 x 256 translation table
    int effects;              // first effect word
    int skin;
    BrushNode* topnode;       // renderer bookkeeping
    int visframe;
    int dlightframe;
    int dlightbits;
    float alpha, scale;
    float glow_size, glow_red, glow_green, glow_blue;
    // The renderer's interpolation state.
    float translate_start_time;
    Vector3 origin1, origin2;
    float rotate_start_time;
    Vector3 angles1, angles2;
    float trail_time, trail_strength;
    Vector3 light_offset;
    int effects2;    // second effect word
    int effectnum;   // effect number
    Vector3 trail_point;       // the origin before this frame's relink
    Vector3 prev_trail_point;  // the one before that
    // Client trace: the absolute box of a brush entity (origin plus the model's box).
    Vector3 abs_min, abs_max;
};

struct DynamicLight {
    int unused;
    Vector3 origin;
    float radius;
    float die;        // client time
    float decay;      // radius lost per second
    float minlight;
    int key;          // owner, 0 none
    float colour[3];
};

struct LightStyle {
    int length;
    char map[LIGHTSTYLE_TEXT];  // 'a' darkest .. 'z' brightest
};

struct PlayerScore {
    char name[PLAYER_NAME_SIZE];
    float entertime;
    int frags;
    int colors;  // shirt in the high nibble, pants in the low one
    uint8_t translations[64][256];
};

struct ClientConnection {
    ClientConnState state{};
    char map_text[CLIENT_MAP_TEXT]{};        // the arguments of the last "map" command
    char spawn_parms[CLIENT_SPAWN_PARMS]{};  // sent with the "spawn" reply
    int demo_loop_index = 0;                 // -1: the demo loop is off
    char demos[MAX_DEMOS][MAX_DEMONAME]{};   // the startdemos list
    int recording = 0;
    int playback = 0;
    int timedemo = 0;
    int forcetrack = 0;                      // -1 none
    FILE* demofile = nullptr;
    int td_lastframe = 0, td_startframe = 0;
    float td_starttime = 0;
    int signon = 0;                          // 0..4
    ksocket* connection = nullptr;           // null when not connected over the network
    MessageBuffer message{};                 // reliable text to the server
};

// The per-level record (zeroed at every level: plain data only).
struct ClientLevelState {
    int movemessages;
    MoveCommand cmd;
    int stats[MAX_CL_STATS];
    int items;
    float item_gettime[32];
    float faceanimtime;
    ColourShift cshifts[NUM_CSHIFTS];
    ColourShift prev_cshifts[NUM_CSHIFTS];
    Vector3 mviewangles[2];  // 0 newest
    Vector3 viewangles;
    Vector3 mvelocity[2];
    Vector3 velocity;
    Vector3 punchangle;
    float idealpitch;
    float pitchvel;
    int nodrift;
    float driftmove;
    double laststop;
    float viewheight;
    float crouch;
    int paused;
    int onground;
    int inwater;
    int intermission;   // 0 none, 1 intermission, 2 finale, 3 cut scene
    int completed_time;
    double mtime[2];    // server time of the latest and the previous message
    double time;
    double oldtime;
    float last_received_message;
    ModelRecord* model_precache[MAX_MODELS];
    sfx_t* sound_precache[MAX_SOUNDS];
    char levelname[CLIENT_LEVEL_NAME];
    int viewentity;
    int maxclients;
    int gametype;
    ModelRecord* worldmodel;
    Efrag* free_efrags;
    int num_entities;
    int num_statics;
    RenderEntity viewent;
    int cdtrack, looptrack;
    PlayerScore* scores;
};

extern ClientConnection client_conn;
extern ClientLevelState cl;

extern RenderEntity client_entities[MAX_CLIENT_ENTITIES];
extern RenderEntity static_entities[MAX_STATIC_ENTITIES];
extern RenderEntity* visible_entities[MAX_VISIBLE_ENTITIES];
extern int num_visible_entities;
extern DynamicLight dynamic_lights[MAX_DLIGHTS];
extern LightStyle light_styles[MAX_LIGHTSTYLES];
extern Efrag cl_efrags[MAX_EFRAGS];
// Set by the "noclip" command, cleared by every server-info message.
extern int noclip_view;

// The view's and the input's state the renderer reads: the colour drawn over the scene (red,
// green, blue and alpha, 0..1, mixed by the view), whether the mouse is captured, and the key
// layer's last pressed key with its event gate (the modal question waits on them).
extern float screen_blend[4];
extern int input_mouse_grabbed;  // 1 while the mouse is captured
extern int key_last_pressed;
extern int key_event_gate;

// The pointer as the input modules leave it, read by the menus and by the listen server's
// picking of HUD pictures: the three mouse buttons (MOUSE1..MOUSE3) as the key layer holds
// them, and the last cursor position the mouse code read, in desktop pixels.
extern int key_mouse_buttons[3];
struct MouseCursorPos {
    int x, y;
};
extern MouseCursorPos mouse_cursor_pos;

// Client cvars (registered by CL_Startup in this order).
extern ConsoleVar cl_name;
extern ConsoleVar cl_color;
extern ConsoleVar cl_upspeed;
extern ConsoleVar cl_forwardspeed;
extern ConsoleVar cl_backspeed;
extern ConsoleVar cl_sidespeed;
extern ConsoleVar cl_movespeedkey;
extern ConsoleVar cl_yawspeed;
extern ConsoleVar cl_pitchspeed;
extern ConsoleVar cl_anglespeedkey;
extern ConsoleVar cl_shownet;
extern ConsoleVar cl_nolerp;
extern ConsoleVar cl_grenclassic;
extern ConsoleVar lookspring;
extern ConsoleVar lookstrafe;
extern ConsoleVar sensitivity;
extern ConsoleVar in_mlook;
extern ConsoleVar m_pitch;
extern ConsoleVar m_yaw;
extern ConsoleVar m_forward;
extern ConsoleVar m_side;
extern ConsoleVar autofovmax;
extern ConsoleVar mod_predator;
extern ConsoleVar mod_hdigits;
extern ConsoleVar mod_kiu;
extern ConsoleVar mod_prydon;
extern ConsoleVar mod_lsig;
extern ConsoleVar mod_showspeed;
extern ConsoleVar mousehud;
extern ConsoleVar centerprint_blend;
extern ConsoleVar r_aspect;
extern ConsoleVar r_cloudplane;
extern ConsoleVar r_cloudimage;
extern ConsoleVar r_cloudz;
extern ConsoleVar r_cloudscale;
extern ConsoleVar mod_focus;
extern ConsoleVar mod_extendedparticle;
extern ConsoleVar r_autofluor;
extern ConsoleVar timedemo_profile;
// The view's cvars the renderer reads (registered by the view with the rest of its own).
extern ConsoleVar crosshair;
extern ConsoleVar gl_fademodels;
