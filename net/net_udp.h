// UDP transport ("Winsock TCPIP"): non-blocking IPv4 datagram sockets through platform/sockets.
// Sockets bind to every local address unless -ip names one; the host's looked-up address is
// kept as text and for completing partial addresses, never bound to (on many Linux hosts the
// host name resolves to a loopback alias that would cut the server off from the network).
// Keeps a control socket for searches, queries and outgoing connects, and while listening an
// accept socket on the host port. Host-name look-ups wait at most 2 s.
// Depends on: platform/sockets, the net layer (ports, address texts), cvars (hostname), the
// command line (-noudp, -ip), the system layer (fatal errors).
#pragma once

#include "net/net_transport.h"

// How long a host-name look-up may take.
constexpr double WINS_LOOKUP_SECONDS = 2.0;
// Empty datagrams skipped in one read or accept check, at most: a stream of them counts as
// nothing pending for now instead of holding the caller.
constexpr int WINS_EMPTY_DATAGRAMS_SKIPPED = 1024;

int WINS_Init();
void WINS_Stop();
void WINS_Listen(int state);
int WINS_CreateSocket(int port);
int WINS_DestroySocket(int socket);
int WINS_ConnectSocket(int socket, NetAddress* address);
int WINS_AcceptSocket();
int WINS_ReadPacket(int socket, uint8_t* buffer, int length, NetAddress* from);
int WINS_WritePacket(int socket, const uint8_t* buffer, int length, NetAddress* to);
int WINS_BroadcastPacket(int socket, const uint8_t* buffer, int length);
const char* WINS_AddressText(NetAddress* address);
int WINS_ParseAddress(const char* text, NetAddress* address);
int WINS_SocketAddress(int socket, NetAddress* address);
int WINS_NameOfAddress(NetAddress* address, char* text);
int WINS_AddressOfName(const char* text, NetAddress* address);
int WINS_CompareAddress(NetAddress* a, NetAddress* b);
int WINS_GetPort(NetAddress* address);
int WINS_SetPort(NetAddress* address, int port);

void WINS_FindLocalAddress();
// The server name a host name gives: one made of digits and dots stays whole, any other is cut
// at its first '.'; at most 15 characters either way.
void WINS_ServerNameOfHost(const char* host_name, char* out, int size);
int WINS_CompleteAddress(const char* text, NetAddress* address);

// The address record of an IPv4 address and port, both in host order, and back.
void WINS_MakeAddress(NetAddress* address, uint32_t ip, int port);
uint32_t WINS_AddressIp(const NetAddress* address);

// The host's own IPv4 address in host order (0 until known) and the address sockets bind to
// (0: every address).
extern uint32_t wins_own_address;
extern uint32_t wins_bind_address;
// The accept socket (-1 when not listening).
extern int wins_accept_socket;
// A failed bind of the accept socket is fatal only at start-up of a server the user asked
// for; later (the "listen" and "port" commands) it is reported and the server stays closed.
extern int wins_bind_failure_fatal;
