// Datagram driver: the program's own protocol over the LAN transports. Reliable messages go
// out in fragments of at most 8000 bytes, one in flight at a time, each acknowledged and
// resent after a second of silence; unreliable datagrams carry a sequence number so stale ones
// are dropped. Before a connection exists, control packets ask to connect (accept with the
// port of a socket made for the client, or reject), ask for the server's description, its
// players and its server cvars, and a LAN search lists the replies. Owns "net_stats", "test"
// and "test2".
// Depends on: the net layer, the transports (net_udp, net_ipx), the server's client slots and
// cvars, the screen (refresh while connecting), the menus (the reason of a failed connect).
#pragma once

#include "net/net.h"

// Packet header: word 0 big-endian holds the flags in the high 16 bits and the packet length
// (header included) in the low 16; word 1 the sequence number.
constexpr int DGRAM_HEADER_SIZE = 8;
constexpr int DGRAM_MAX_DATA = 8000;
constexpr int DGRAM_MAX_PACKET = DGRAM_HEADER_SIZE + DGRAM_MAX_DATA;
constexpr uint32_t DGF_LENGTH_MASK = 0x0000ffff;
constexpr uint32_t DGF_FLAGS_MASK = 0xffff0000;
constexpr uint32_t DGF_RELIABLE = 0x00010000;
constexpr uint32_t DGF_ACK = 0x00020000;
constexpr uint32_t DGF_END = 0x00080000;
constexpr uint32_t DGF_UNRELIABLE = 0x00100000;
constexpr uint32_t DGF_CONTROL = 0x80000000;

constexpr int CTL_REQ_CONNECT = 1;
constexpr int CTL_REQ_SERVERINFO = 2;
constexpr int CTL_REQ_PLAYERINFO = 3;
constexpr int CTL_REQ_RULEINFO = 4;
constexpr int CTL_REP_ACCEPT = 0x81;
constexpr int CTL_REP_REJECT = 0x82;
constexpr int CTL_REP_SERVERINFO = 0x83;
constexpr int CTL_REP_PLAYERINFO = 0x84;
constexpr int CTL_REP_RULEINFO = 0x85;

constexpr int NET_CONTROL_VERSION = 3;
#define NET_GAME_NAME "KELVO"
// A connect request repeated within this time gets the same accept again.
constexpr double DGRAM_DUPLICATE_CONNECT_SECONDS = 2.0;
// An unacknowledged fragment is sent again after this much silence.
constexpr double DGRAM_RESEND_SECONDS = 1.0;
// A client's connect: rounds of one request and this long a wait for the reply.
constexpr int DGRAM_CONNECT_ROUNDS = 3;
constexpr double DGRAM_CONNECT_WAIT_SECONDS = 2.5;

// Control packets handled in one check for new connections (or read in one poll of a search
// or a query), at most: a flood of them is worked off in one server frame instead of one
// packet a frame, and still cannot hold the frame for long.
constexpr int DGRAM_CONTROL_PACKETS_PER_CHECK = 16384;
// Packets read in one get-message call, at most: a flood on a connection's socket cannot keep
// the caller reading for ever; what is left is read on the next call.
constexpr int DGRAM_PACKETS_PER_READ = 4096;
// An unreliable datagram may jump ahead of the expected sequence by this many, plus
// DGRAM_UNRELIABLE_RATE for every second since the last one was taken (a rate no sender
// reaches). A larger jump cannot come from the peer's own count: it is dropped, not adopted,
// so one forged datagram cannot make the peer's real ones stale.
constexpr uint32_t DGRAM_UNRELIABLE_JUMP = 256;
constexpr double DGRAM_UNRELIABLE_RATE = 10000.0;

// Driver-wide counters ("net_stats"); 64-bit unsigned, so no peer can overflow them.
extern uint64_t packetsSent;
extern uint64_t packetsReSent;
extern uint64_t packetsReceived;
extern uint64_t receivedDuplicateCount;
extern uint64_t shortPacketCount;
extern uint64_t droppedDatagrams;

int Dgram_Startup();
void Dgram_SetListen(int state);
void Dgram_FindHosts(int broadcast);
ksocket* Dgram_Connect(const char* host);
ksocket* Dgram_AcceptPending();
int Dgram_ReadMessage(ksocket* sock);
int Dgram_SendMessage(ksocket* sock, MessageBuffer* message);
int Dgram_SendUnreliable(ksocket* sock, MessageBuffer* message);
int Dgram_ReliableReady(ksocket* sock);
int Dgram_UnreliableReady(ksocket* sock);
void Dgram_CloseConnection(ksocket* sock);
void Dgram_Stop();

void Dgram_NetStats_f();
void Dgram_Test_f();
void Dgram_Test2_f();
