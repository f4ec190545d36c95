// IPX transport ("Winsock IPX"). Linux has no IPX stack, so WIPX_Init reports the transport
// unavailable and it stays uninitialised; the address text forms are still read and written
// here, as the datagram driver and the commands know them.
// Depends on: the net layer (ports, address text), the command line (-ipx).
#pragma once

#include "net/net_transport.h"

int WIPX_Init();
void WIPX_Stop();
void WIPX_Listen(int state);
int WIPX_CreateSocket(int port);
int WIPX_DestroySocket(int socket);
int WIPX_ConnectSocket(int socket, NetAddress* address);
int WIPX_AcceptSocket();
int WIPX_ReadPacket(int socket, uint8_t* buffer, int length, NetAddress* from);
int WIPX_WritePacket(int socket, const uint8_t* buffer, int length, NetAddress* to);
int WIPX_BroadcastPacket(int socket, const uint8_t* buffer, int length);
const char* WIPX_AddressText(NetAddress* address);
int WIPX_ParseAddress(const char* text, NetAddress* address);
int WIPX_SocketAddress(int socket, NetAddress* address);
int WIPX_NameOfAddress(NetAddress* address, char* text);
int WIPX_AddressOfName(const char* text, NetAddress* address);
int WIPX_CompareAddress(NetAddress* a, NetAddress* b);
int WIPX_GetPort(NetAddress* address);
int WIPX_SetPort(NetAddress* address, int port);
