// Loopback driver: joins the client and the server of one process through two connections
// whose receive buffers are each other's mailboxes. Sending appends a record to the peer's
// buffer, reading takes the oldest record from one's own; nothing goes through the system.
// Depends on: the net layer (pool, server list), the server's state, the system layer.
#pragma once

#include "net/net.h"

// A record: byte type, uint16 length little-endian, one byte of padding, the message, then
// padding up to a multiple of 4 bytes.
constexpr int LOOP_RECORD_HEADER = 4;
constexpr int LOOP_RECORD_RELIABLE = 1;
constexpr int LOOP_RECORD_UNRELIABLE = 2;

int Loop_Startup();
void Loop_SetListen(int state);
void Loop_FindHosts(int broadcast);
ksocket* Loop_Connect(const char* host);
ksocket* Loop_AcceptPending();
int Loop_ReadMessage(ksocket* sock);
int Loop_SendMessage(ksocket* sock, MessageBuffer* message);
int Loop_SendUnreliable(ksocket* sock, MessageBuffer* message);
int Loop_ReliableReady(ksocket* sock);
int Loop_UnreliableReady(ksocket* sock);
void Loop_CloseConnection(ksocket* sock);
void Loop_Stop();
