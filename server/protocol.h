// Game protocol: message numbers of the server and client messages (placeholder header:
// holds only what other modules need so far).
#pragma once

enum ServerMessage {
    svc_disconnect = 2,
    svc_print = 8,
    svc_stufftext = 9,
    svc_updatename = 13,
    svc_updatefrags = 14,
    svc_updatecolors = 17,
};
