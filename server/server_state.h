// The server's records: the running level (`server_state`) and the client slots that live
// across levels (`server_persistent`), with the sizes of their tables and buffers. The net
// layer reads them too (the slot count, the map name, the slots' connections and players)
// without the rest of the server.
// Owns: the record types, `server_state`, `server_persistent`.
// Depends on: the protocol (moves, limits), message buffers, the net layer's message size.
#pragma once

#include <cstdint>

#include "common/protocol.h"
#include "foundation/msg.h"
#include "net/net_limits.h"  // MAX_MSGLEN

struct Edict;
struct ksocket;
struct ModelRecord;

// Sizes of the level's tables and buffers (the protocol's limits: sv_main.cpp checks that
// they agree).
constexpr int SV_MAX_MODELS = 256;       // model precache slots (index 0 the empty name)
constexpr int SV_MAX_SOUNDS = 256;       // sound precache slots (index 0 the empty name)
constexpr int SV_MAX_LIGHTSTYLES = 64;
constexpr int SV_DATAGRAM_SIZE = 8000;   // the level's unreliable datagram, the reliable
                                         // broadcast and each client's frame datagram
constexpr int SV_SIGNON_SIZE = 32768;
constexpr int SV_DATAGRAM_ROOM = SV_DATAGRAM_SIZE - 16;  // writers of the level's datagram
                                                       // skip their message above this
constexpr int SV_PING_SAMPLES = 16;
constexpr int SV_SPAWN_PARMS = 16;
// Names: the map name and the model file name are cut to 63 characters.
constexpr int SV_NAME_SIZE = 64;
constexpr int SV_CLIENT_NAME_SIZE = 32;
// The frags value a slot gets when its client leaves.
constexpr int SV_NO_FRAGS = -999999;
// The largest reliable message handed to the net layer at once: the sign-on data goes out in
// pieces of at most this many bytes (the net layer's buffers hold 16384).
constexpr int SV_RELIABLE_CHUNK = 8192;

// One client slot; the array lives across levels.
struct ClientSlot {
    int active;       // a connection is attached
    int spawned;      // the client sent "begin"
    int drop_asap;
    int send_signon;  // a reliable message is due even though the client is not spawned
    double last_message_time;  // host_clock of the last message sent
    ksocket* connection;
    MoveCommand cmd;
    float wishdir[3];
    MessageBuffer message;  // the reliable message, over message_data (overflow allowed)
    uint8_t message_data[MAX_MSGLEN];
    Edict* player_edict;  // edict slot + 1
    char name[SV_CLIENT_NAME_SIZE];
    int colours;  // top colour times 16 plus bottom colour
    float ping_times[SV_PING_SAMPLES];
    int num_pings;  // the next sample goes to num_pings % SV_PING_SAMPLES
    float spawn_parms[SV_SPAWN_PARMS];
    int old_frags;  // the frags value last sent; SV_NO_FRAGS after the client left
};

enum { SERVER_STATE_LOADING = 0, SERVER_STATE_ACTIVE = 1 };

// The running level (zeroed whole when a level starts and when the server shuts down).
struct ServerState {
    int active;
    int paused;
    int loadgame;  // a saved game is loading: slots keep their spawn parameters
    double time;   // level time in seconds
    int lastcheck;  // check-client index and time of the visible-client built-in
    double lastchecktime;
    char name[SV_NAME_SIZE];       // map name
    char modelname[SV_NAME_SIZE];  // path of the map file that was found
    ModelRecord* worldmodel;
    const char* model_precache[SV_MAX_MODELS];
    ModelRecord* models[SV_MAX_MODELS];
    const char* sound_precache[SV_MAX_SOUNDS];
    const char* lightstyles[SV_MAX_LIGHTSTYLES];
    int num_edicts;  // highest edict number in use plus one
    int max_edicts;  // MAX_EDICTS
    Edict* edicts;
    int state;  // SERVER_STATE_LOADING while spawn functions run, then SERVER_STATE_ACTIVE
    MessageBuffer datagram;  // unreliable: sounds, particles, temporary entities of the frame
    uint8_t datagram_data[SV_DATAGRAM_SIZE];
    MessageBuffer reliable_datagram;  // reliable broadcast, appended to every client's message
    uint8_t reliable_datagram_data[SV_DATAGRAM_SIZE];
    MessageBuffer signon;  // baselines, static entities and sounds: the answer to "prespawn"
    uint8_t signon_data[SV_SIGNON_SIZE];
};

struct ServerPersistent {
    int max_clients;    // 1..16
    int slot_limit;     // the larger of max_clients and 8
    ClientSlot* slots;  // slot_limit records on the hunk ("clients")
    int server_flags;   // kept across levels for the program's server-flags global
    int changelevel_issued;  // at most one level change per frame
};

extern ServerState server_state;
extern ServerPersistent server_persistent;
