// Transport drivers: the table of socket operations the datagram driver moves packets
// through, one entry per address family ("Winsock TCPIP" for UDP over IPv4, "Winsock IPX").
// Depends on: nothing beyond the net layer's address record.
#pragma once

#include "net/net.h"

constexpr int NET_TRANSPORT_DRIVERS = 2;
constexpr int NET_TRANSPORT_UDP = 0;
constexpr int NET_TRANSPORT_IPX = 1;

// Socket operations; results as each line says.
struct TransportDriver {
    const char* name;
    int initialised;
    int control_socket;
    int (*init)();                        // -> control socket or -1
    void (*shutdown)();
    void (*listen)(int state);
    int (*open_socket)(int port);         // port 0: any -> socket or -1
    int (*close_socket)(int socket);
    int (*connect)(int socket, NetAddress* address);  // -> 0
    int (*check_new_connection)();        // the accept socket when it has data pending, else -1
    // -> bytes, 0 none, -1 error
    int (*read)(int socket, uint8_t* buffer, int length, NetAddress* from);
    // -> bytes, 0 would block, -1 error
    int (*write)(int socket, const uint8_t* buffer, int length, NetAddress* to);
    int (*broadcast)(int socket, const uint8_t* buffer, int length);
    const char* (*address_to_string)(NetAddress* address);  // static text
    int (*string_to_address)(const char* text, NetAddress* address);  // 0 or -1
    int (*get_socket_address)(int socket, NetAddress* address);  // 0
    int (*name_from_address)(NetAddress* address, char* text);  // 0; text of NET_ADDRESS_TEXT_SIZE
    int (*address_from_name)(const char* text, NetAddress* address);  // 0 or -1
    int (*address_compare)(NetAddress* a, NetAddress* b);  // 0 same, 1 other port, -1 other host
    int (*get_port)(NetAddress* address);
    int (*set_port)(NetAddress* address, int port);  // 0
};

extern TransportDriver net_transport_drivers[NET_TRANSPORT_DRIVERS];
extern int net_numtransports;
// Set by the transports when they start (the menus read them).
extern int net_udp_available;
extern int net_ipx_available;
