// Server level and client slots (placeholder header: holds only what other modules need so
// far; the level record and the slot record grow with the server).
#pragma once

#include "foundation/msg.h"
#include "net/net.h"

struct Edict;

// One client slot; the array lives across levels.
struct ClientSlot {
    int active;      // a connection is attached
    int spawned;     // the client sent "begin"
    int drop_asap;
    int send_signon;
    double last_message_time;
    ksocket* connection;
    MessageBuffer message;  // the reliable message, over message_data
    uint8_t message_data[MAX_MSGLEN];
    Edict* player_edict;
    char name[32];
    int colours;
    int old_frags;  // -999999 after the client left
};

// The running level (zeroed whole when a level starts and when the server shuts down).
struct ServerState {
    int active;
    int paused;
    int loadgame;
    double time;
    // The edict array (max_edicts records of pr_edictbytes on the hunk) and the count in use.
    int num_edicts;
    int max_edicts;
    Edict* edicts;
    int state;  // SERVER_STATE_LOADING while spawn functions run, then SERVER_STATE_ACTIVE
};
enum { SERVER_STATE_LOADING = 0, SERVER_STATE_ACTIVE = 1 };

struct ServerPersistent {
    int max_clients;   // 1..16
    int slot_limit;    // the larger of max_clients and 8
    ClientSlot* slots; // slot_limit records on the hunk ("clients")
    int server_flags;
    int changelevel_issued;
};

extern ServerState server_state;
extern ServerPersistent server_persistent;
// The client being processed.
extern ClientSlot* host_client;

void SV_RegisterCvars();
void SV_ResetDatagram();
void Host_CheckForNewClients();
void SV_ProcessClients();
void SV_Physics();
void SV_SendFrameMessages();
// The host console commands and their cvars.
void Host_RegisterCommands();
