// The net layer's message sizes, with no code, for records that hold a message buffer without
// using the net layer (the server's client slots): the largest message a server keeps for one
// client and the size of the net buffers.
// Depends on: nothing.
#pragma once

// Largest message a server keeps for one client, bytes.
constexpr int MAX_MSGLEN = 64000;
// The net buffers: a reliable message, the incoming message and a control packet are at most
// this long.
constexpr int NET_MAXMESSAGE = 16384;
