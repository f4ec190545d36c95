// Net layer: one interface for connections whatever carries them. A connection (`ksocket`)
// comes from a fixed pool and belongs to one of two message-level drivers: loopback (the local
// client and the local server of one process) and datagram (the reliable datagram protocol
// over the LAN transports). The layer opens and accepts connections, moves reliable messages
// and unreliable datagrams, drops silent connections, sends one message to every client, runs
// the scheduled poll procedures of searches and queries, and owns the net commands and cvars.
// Everything runs on the main thread; nothing waits except the bounded loops of a search, of
// NET_SendToAll and of the transports' name look-ups.
// Depends on: the system layer (clock, fatal errors), memory (hunk), messages, commands,
// cvars, the console, the server's client slots, the drivers in this folder.
#pragma once

#include "foundation/msg.h"
#include "net/net_limits.h"  // MAX_MSGLEN, NET_MAXMESSAGE

#include <cstdint>

constexpr int NET_ADDRESS_TEXT_SIZE = 64;
constexpr int NET_DEFAULT_PORT = 26000;
// Entries of the server list a search fills.
constexpr int NET_SERVERLIST_SIZE = 8;
constexpr int NET_CONNECTION_DRIVERS = 2;
constexpr int NET_DRIVER_LOOPBACK = 0;
constexpr int NET_DRIVER_DATAGRAM = 1;
// A remote connection whose peer sent nothing since it was accepted is dropped after this
// many seconds instead of net_messagetimeout: a bare connect request must not hold a client
// slot for minutes. A real client acknowledges the server's first message at once.
constexpr double NET_UNHEARD_TIMEOUT_SECONDS = 5.0;

// A transport address: 16 bytes, the family and 14 bytes whose layout the family gives
// (UDP: port in network order, then the IPv4 address; IPX: network, node, socket number).
struct NetAddress {
    uint16_t family;
    uint8_t data[14];
};
constexpr uint16_t NET_FAMILY_INET = 2;
constexpr uint16_t NET_FAMILY_IPX = 6;

// One network connection.
struct ksocket {
    ksocket* next;  // in-use list or free pool
    double connect_time;
    double last_message_time;
    double last_send_time;
    int disconnected;  // 1 while in the free pool
    int can_send;      // 1 when no reliable message waits for its acknowledgement
    int send_next;     // a further fragment of the reliable message is due
    int driver;        // connection driver index
    int transport;     // transport driver index
    int socket;        // transport socket or table entry
    void* driver_data; // the loopback driver keeps the peer here
    uint32_t ack_sequence;
    uint32_t send_sequence;
    uint32_t unreliable_send_sequence;
    int send_length;
    uint8_t send_buffer[NET_MAXMESSAGE];
    uint32_t receive_sequence;
    uint32_t unreliable_receive_sequence;
    int receive_length;
    uint8_t receive_buffer[NET_MAXMESSAGE];
    NetAddress address;  // the peer
    char address_text[NET_ADDRESS_TEXT_SIZE];
    // net_clock when the last unreliable datagram was taken: how far its sequence may have
    // moved on since is bounded by the time that passed.
    double unreliable_receive_time;
    // 1 once the peer was heard on this connection (any packet of the protocol, an
    // acknowledgement included); a connection never heard from is dropped early.
    int peer_heard;
};

// One message-level driver. Results: 1 done, 0 nothing now, -1 the connection failed and is to
// be closed; a read gives 1 for a reliable message and 2 for an unreliable one.
struct ConnectionDriver {
    const char* name;
    int initialised;
    int (*init)();
    void (*listen)(int state);
    void (*search)(int broadcast);
    ksocket* (*connect)(const char* host);
    ksocket* (*check_new_connection)();
    int (*get_message)(ksocket* sock);
    int (*send_message)(ksocket* sock, MessageBuffer* message);
    int (*send_unreliable)(ksocket* sock, MessageBuffer* message);
    int (*can_send)(ksocket* sock);
    int (*can_send_unreliable)(ksocket* sock);
    void (*close)(ksocket* sock);
    void (*shutdown)();
    int control_socket;
};

// One scheduled call; the list is kept sorted by due time (seconds of the system clock).
struct PollProcedure {
    PollProcedure* next;
    double due_time;
    void (*procedure)(void* argument);
    void* argument;
};

// One server found by a LAN search.
struct ServerListEntry {
    char name[16];
    char map[16];
    char address_text[32];
    int users;
    int max_users;
    int driver;
    int transport;
    NetAddress address;
};

extern ConnectionDriver net_connection_drivers[NET_CONNECTION_DRIVERS];
extern int net_numdrivers;
extern int net_currentdriver;

extern ServerListEntry net_serverlist[NET_SERVERLIST_SIZE];
extern int net_serverlistcount;

extern double net_clock;
// Every incoming message (network, loopback or demo) is read into net_inmessage (msg.h).
extern ksocket* net_socketsinuse;
extern ksocket* net_socketpool;
// Connections held by server clients: raised when the server attaches a client, lowered when
// it drops one.
extern int net_connectioncount;
// The host's name for the same counter.
inline int& net_activeconnections = net_connectioncount;
extern int net_listening;
extern int net_hostport;
extern int net_default_port;

extern int net_searching;
extern int net_search_silent;
extern int net_search_local;
extern double net_search_start_time;
extern int net_search_shown;

// Statistics counters are 64-bit unsigned: whatever a peer sends, they cannot overflow.
extern uint64_t net_messages_sent;
extern uint64_t net_messages_received;
extern uint64_t net_unreliable_sent;
extern uint64_t net_unreliable_received;

extern char net_tcpip_address_text[NET_ADDRESS_TEXT_SIZE];
extern char net_ipx_address_text[NET_ADDRESS_TEXT_SIZE];

struct ConsoleVar;
extern ConsoleVar net_messagetimeout;
extern ConsoleVar hostname;

void NET_Init();
void NET_ShutdownDrivers();
// The drivers shut down, then every table, counter and setting of the net layer as it was
// before NET_Init (the connection pool lived in the memory block and is forgotten).
void NET_Shutdown();
// The client's connect; an empty or null host runs a search first.
ksocket* NET_OpenConnection(const char* host);
// One pending incoming connection for the server, or none.
ksocket* NET_PollNewConnection();
void NET_CloseConnection(ksocket* sock);
// 0 nothing, 1 reliable, 2 unreliable, -1 failed; the message is in net_inmessage.
int NET_GetMessage(ksocket* sock);
// 1 sent or queued, -1 failed. A message longer than NET_MAXMESSAGE is refused with -1: the
// caller drops the connection or splits the message.
int NET_SendMessage(ksocket* sock, MessageBuffer* message);
// 1 sent, 0 dropped or not now, -1 failed.
int NET_SendUnreliable(ksocket* sock, MessageBuffer* message);
// 1 when NET_SendMessage may be called now.
int NET_ReliableReady(ksocket* sock);
// The number of client connections still unsent when the time ran out.
int NET_SendToAll(MessageBuffer* message, int block_seconds);
void NET_RunPollProcedures();
void NET_QueuePollProcedure(PollProcedure* proc, double delay_seconds);
ksocket* NET_AllocKSocket();
void NET_FreeKSocket(ksocket* sock);
double NET_RefreshClock();

// Console commands.
void NET_ServerSearch_f();
void NET_Listen_f();
void NET_MaxPlayers_f();
void NET_Port_f();

// The list header and the entries not yet printed, and the trailer of a search.
void NET_PrintServerListHeader();
void NET_PrintNewServerListEntries();
void NET_PrintServerListTrailer();
