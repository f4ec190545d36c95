// Net layer: connections over the table of connection drivers (placeholder header: holds
// only what other modules need so far).
#pragma once

struct MessageBuffer;

// Largest message, bytes.
constexpr int MAX_MSGLEN = 64000;

// One network connection; its fields belong to the net layer.
struct ksocket;

// Connections in use by clients of the local server.
extern int net_activeconnections;

void NET_Init();
void NET_RunPollProcedures();
// 1 sent, -1 failed.
int NET_SendMessage(ksocket* sock, MessageBuffer* message);
// 1 when NET_SendMessage may be called now.
int NET_ReliableReady(ksocket* sock);
// The number of client connections still unsent when the time ran out.
int NET_SendToAll(MessageBuffer* message, int block_seconds);
void NET_CloseConnection(ksocket* sock);
// 0 nothing, 1 reliable, 2 unreliable, -1 failed; the message is in net_inmessage.
int NET_GetMessage(ksocket* sock);
void NET_ShutdownDrivers();

// Every incoming message (network, loopback or demo) is read into this buffer.
extern MessageBuffer net_inmessage;
