// Client connection, signon and frame (placeholder header: holds only what other modules
// need so far; the records grow with the client).
#pragma once

enum ClientConnState {
    CONN_DEDICATED = 0,     // a dedicated server: no client at all
    CONN_DISCONNECTED = 1,
    CONN_CONNECTED = 2,     // also demo playback
};

struct ClientConnection {
    ClientConnState state;
    int demo_loop_index;  // -1: the demo loop is off
    int recording;
    int playback;
    int timedemo;
    int signon;           // 0..4
};

// The per-level record (zeroed at every level).
struct ClientLevelState {
    int paused;
};

extern ClientConnection client_conn;
extern ClientLevelState cl;

void CL_Startup();
void CL_WriteToServer();
int CL_ReadFromServer();
void CL_CloseConnection();
void CL_PlayNextDemo();
void CL_FadeDynamicLights();

struct MessageBuffer;
// The reliable message to the server (forwarded console commands); null while there is none.
MessageBuffer* CL_ReliableMessage();
