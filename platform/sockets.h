// Sockets: stands in for the Winsock 1.1 library the UDP transport loads at run time.
// On Linux these are POSIX IPv4 datagram sockets, always non-blocking; addresses cross this
// interface as an IPv4 address and a port in host order. Host-name look-ups run on a helper
// thread and are given up after the caller's time limit (the thread finishes on its own).
// Cannot do here: IPX (Linux has no IPX stack); the library's blocking hook is not needed,
// since nothing here blocks beyond the bounded look-ups.
#pragma once

#include <cstdint>

// Results of the receive and send calls besides a byte count.
constexpr int PLAT_SOCKET_ERROR = -1;
constexpr int PLAT_SOCKET_NONE = -2;  // would block, or a refused earlier send was reported

// A non-blocking UDP socket bound to the address and port (0: any); -1 on failure, with
// *address_in_use set when the port is taken.
int Plat_UdpOpen(uint32_t bind_ip, int port, int* address_in_use);
void Plat_UdpClose(int socket);
int Plat_UdpSetBroadcast(int socket);
// One datagram: its length (an empty datagram gives 0), PLAT_SOCKET_NONE or PLAT_SOCKET_ERROR.
// A datagram longer than length is cut to length.
int Plat_UdpReceive(int socket, uint8_t* buffer, int length, uint32_t* from_ip, int* from_port);
// The length of the datagram at the head of the queue without taking it, PLAT_SOCKET_NONE or
// PLAT_SOCKET_ERROR.
int Plat_UdpPeek(int socket);
// Bytes sent, PLAT_SOCKET_NONE or PLAT_SOCKET_ERROR.
int Plat_UdpSend(int socket, const uint8_t* data, int length, uint32_t to_ip, int to_port);
// The bound address and port; -1 on failure.
int Plat_UdpLocalAddress(int socket, uint32_t* ip, int* port);

// The host's name; -1 on failure.
int Plat_HostName(char* out, int size);
// The first IPv4 address of a host name; -1 when not found within the time.
int Plat_LookupHostName(const char* name, uint32_t* ip, double timeout_seconds);
// The name of an IPv4 address by a reverse look-up; -1 when none within the time.
int Plat_LookupAddressName(uint32_t ip, char* out, int size, double timeout_seconds);
// Reads a dotted IPv4 address ("a.b.c.d"); -1 when the text is not one.
int Plat_ParseIpv4(const char* text, uint32_t* ip);
