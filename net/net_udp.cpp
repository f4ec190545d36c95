// UDP transport: sockets, addresses and their text forms over platform/sockets.
#include "net/net_udp.h"

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/sys.h"
#include "platform/sockets.h"

#include <cstdio>
#include <cstring>

// Carries datagrams over IPv4 UDP and converts addresses between sockets, text and the net layer's
// record. WINS_Init comes first: it settles the bind address, opens the control socket and
// prepares the broadcast address, after which WINS_Listen can open the accept socket on
// net_hostport. Reads pack the sender into a NetAddress and writes unpack one again. The host's
// own address may be learned late through a name look-up and only fills in text and partial
// addresses, while the bind address decides where sockets open.
uint32_t wins_own_address = 0;
uint32_t wins_bind_address = 0;
int wins_accept_socket = -1;
int wins_bind_failure_fatal = 0;

static int wins_control_socket = -1;
// The one socket already made broadcast-capable, or -1. WINS_BroadcastPacket compares against it
// so that the socket option is set once and not on each send.
static int wins_broadcast_socket = -1;
static NetAddress wins_broadcast_address;
static constexpr int HOST_NAME_SIZE = 256;
static constexpr uint32_t LOOPBACK_ADDRESS = 0x7f000001;  // 127.0.0.1
static constexpr uint32_t BROADCAST_ADDRESS = 0xffffffff;

void WINS_MakeAddress(NetAddress* address, uint32_t ip, int port)
{
    memset(address, 0, sizeof *address);
    address->family = NET_FAMILY_INET;
    address->data[0] = static_cast<uint8_t>((port >> 8) & 0xff);
    address->data[1] = static_cast<uint8_t>(port & 0xff);
    address->data[2] = static_cast<uint8_t>(ip >> 24);
    address->data[3] = static_cast<uint8_t>(ip >> 16);
    address->data[4] = static_cast<uint8_t>(ip >> 8);
    address->data[5] = static_cast<uint8_t>(ip);
}

uint32_t WINS_AddressIp(const NetAddress* address)
{
    // The casts come before the shifts because a plain byte is promoted to signed int, and 192 <<
    // 24 does not fit there.
    return (uint32_t(address->data[2]) << 24) | (uint32_t(address->data[3]) << 16) |
           (uint32_t(address->data[4]) << 8) | uint32_t(address->data[5]);
}

static void FormatDotted(char* out, int size, uint32_t ip)
{
    snprintf(out, size, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xff, (ip >> 8) & 0xff, ip & 0xff);
}

void WINS_ServerNameOfHost(const char* host_name, char* out, int size)
{
    constexpr int NAME_LIMIT = 15;
    int numeric = 1;
    for (const char* c = host_name; *c; c++)
        if ((*c < '0' || *c > '9') && *c != '.')
            numeric = 0;
    int length = 0;
    while (host_name[length] && length < NAME_LIMIT && length < size - 1 && (numeric || host_name[length] != '.'))
        length++;
    memcpy(out, host_name, length);
    out[length] = 0;
}

int WINS_Init()
{
    if (Args_Find("-noudp"))
        return -1;

    char host_name[HOST_NAME_SIZE];
    if (Plat_HostName(host_name, sizeof host_name) != 0) {
        Console_DevPrintf("Winsock TCP/IP Initialization failed.\n");
        return -1;
    }
    // Only the placeholder name is replaced, so a name the user has set survives.
    if (COM_CompareStrings(hostname.text, "UNNAMED") == 0) {
        char name[16];
        WINS_ServerNameOfHost(host_name, name, sizeof name);
        Cvar_Set("hostname", name);
    }

    const int ip_index = Args_Find("-ip");
    if (ip_index) {
        // Index 0 means the option is absent; if -ip is the last argument there is no value to
        // read after it.
        if (ip_index + 1 >= args_count)
            SysWin_FatalError("NET_Init: you must specify an IP address after -ip");
        uint32_t ip;
        if (Plat_ParseIpv4(args_values[ip_index + 1], &ip) != 0)
            SysWin_FatalError("%s is not a valid IP address", args_values[ip_index + 1]);
        // Setting the own address here also keeps WINS_FindLocalAddress from looking it up later,
        // so the address given with -ip stands.
        wins_own_address = ip;
        wins_bind_address = ip;
        FormatDotted(net_tcpip_address_text, sizeof net_tcpip_address_text, ip);
    } else {
        wins_own_address = 0;
        wins_bind_address = 0;
        snprintf(net_tcpip_address_text, sizeof net_tcpip_address_text, "%s", "INADDR_ANY");
    }

    // The bind address must be settled by now, because WINS_CreateSocket reads it.
    wins_control_socket = WINS_CreateSocket(0);
    if (wins_control_socket == -1) {
        Console_Printf("WINS_Init: Unable to open control socket\n");
        return -1;
    }
    WINS_MakeAddress(&wins_broadcast_address, BROADCAST_ADDRESS, net_hostport);
    Console_Printf("Winsock TCP/IP Initialized\n");
    net_udp_available = 1;
    return wins_control_socket;
}

void WINS_Stop()
{
    WINS_Listen(0);
    WINS_DestroySocket(wins_control_socket);
    wins_control_socket = -1;
    // The broadcast mark names a socket its opener closes; only the mark is dropped.
    wins_broadcast_socket = -1;
    wins_own_address = 0;
    wins_bind_address = 0;
}

// Repeated calls with the same state change nothing. An open accept socket stays on the port it
// was bound to even if net_hostport has changed since, so moving it takes a call with 0 and then
// one with 1.
void WINS_Listen(int state)
{
    if (!state) {
        if (wins_accept_socket != -1) {
            WINS_DestroySocket(wins_accept_socket);
            wins_accept_socket = -1;
        }
        return;
    }
    if (wins_accept_socket != -1)
        return;
    WINS_FindLocalAddress();
    int in_use = 0;
    const int socket = Plat_UdpOpen(wins_bind_address, net_hostport, &in_use);
    if (socket == -1) {
        // The reason is filled in only for a port in use; after any other failure it is empty text
        // and the message simply ends there.
        const char* reason = in_use ? COM_TempFormat(": UDP port %d is in use", net_hostport) : "";
        // Only a server the user started is stopped by it; a later "listen" or "port" leaves
        // the program running with no accept socket.
        if (wins_bind_failure_fatal)
            SysWin_FatalError("WINS_Listen: Unable to open accept socket%s\n", reason);
        Console_Printf("WINS_Listen: Unable to open accept socket%s\n", reason);
        return;
    }
    wins_accept_socket = socket;
}

void WINS_FindLocalAddress()
{
    // A found address is kept until WINS_Stop. A failed look-up leaves 0, so the next call tries
    // again and may wait again.
    if (wins_own_address != 0)
        return;
    char host_name[HOST_NAME_SIZE];
    if (Plat_HostName(host_name, sizeof host_name) != 0)
        return;
    uint32_t ip;
    if (Plat_LookupHostName(host_name, &ip, WINS_LOOKUP_SECONDS) != 0)
        return;
    // Text and address completion only: sockets keep binding to wins_bind_address.
    wins_own_address = ip;
    FormatDotted(net_tcpip_address_text, sizeof net_tcpip_address_text, ip);
}

int WINS_CreateSocket(int port)
{
    const int socket = Plat_UdpOpen(wins_bind_address, port, nullptr);
    if (socket == -1) {
        char text[32];
        FormatDotted(text, sizeof text, wins_bind_address);
        Console_Printf("Unable to bind to %s:%d\n", text, port);
        return -1;
    }
    return socket;
}

int WINS_DestroySocket(int socket)
{
    if (socket == -1)
        return 0;
    // The mark goes before the close because a later socket may be given the same number and would
    // then pass for broadcast-capable without having been set up.
    if (socket == wins_broadcast_socket)
        wins_broadcast_socket = -1;
    Plat_UdpClose(socket);
    return 0;
}

// UDP has no connection to set up: each send names its destination, so there is nothing to do
// here.
int WINS_ConnectSocket(int, NetAddress*)
{
    return 0;
}

// Returns the shared accept socket itself, not a new one per client. The waiting datagram is only
// peeked at, so the caller still has to read it.
int WINS_AcceptSocket()
{
    if (wins_accept_socket == -1)
        return -1;
    // An empty datagram at the head of the queue would look like "nothing pending" forever
    // and hide every request behind it, so empty ones are taken off and dropped here.
    for (int skipped = 0; skipped < WINS_EMPTY_DATAGRAMS_SKIPPED; skipped++) {
        const int pending = Plat_UdpPeek(wins_accept_socket);
        if (pending > 0)
            return wins_accept_socket;
        if (pending != 0)
            return -1;
        // The datagram is empty, so one byte is room enough; the call is made only to take it off
        // the queue.
        uint8_t byte;
        Plat_UdpReceive(wins_accept_socket, &byte, 1, nullptr, nullptr);
    }
    return -1;
}

// The sender is written only when the result is positive; on 0 or -1 the caller must not use it.
int WINS_ReadPacket(int socket, uint8_t* buffer, int length, NetAddress* from)
{
    for (int skipped = 0; skipped < WINS_EMPTY_DATAGRAMS_SKIPPED; skipped++) {
        uint32_t ip = 0;
        int port = 0;
        const int got = Plat_UdpReceive(socket, buffer, length, &ip, &port);
        // Tested before the general error check so that an idle socket gives 0 and not -1.
        if (got == PLAT_SOCKET_NONE)
            return 0;
        if (got < 0)
            return -1;
        if (got == 0)
            continue;  // an empty datagram carries nothing: read on
        WINS_MakeAddress(from, ip, port);
        return got;
    }
    return 0;
}

int WINS_WritePacket(int socket, const uint8_t* buffer, int length, NetAddress* to)
{
    // The bytes of another address family would be misread as an IPv4 address and port.
    if (to->family != NET_FAMILY_INET)
        return -1;
    const int sent = Plat_UdpSend(socket, buffer, length, WINS_AddressIp(to), WINS_GetPort(to));
    if (sent == PLAT_SOCKET_NONE)
        return 0;
    return sent;
}

// The first send marks the socket, and the mark is set only once the option has succeeded, so a
// failed attempt is repeated next time. A second socket is fatal while the first holds the mark;
// WINS_DestroySocket on the first releases it.
int WINS_BroadcastPacket(int socket, const uint8_t* buffer, int length)
{
    if (socket != wins_broadcast_socket) {
        if (wins_broadcast_socket != -1)
            SysWin_FatalError("Attempted to use multiple broadcasts sockets\n");
        WINS_FindLocalAddress();
        if (Plat_UdpSetBroadcast(socket) != 0) {
            Console_Printf("Unable to make socket broadcast capable\n");
            return -1;
        }
        wins_broadcast_socket = socket;
    }
    // Refreshed on each send because net_hostport can change after WINS_Init filled in the record.
    WINS_SetPort(&wins_broadcast_address, net_hostport);
    return WINS_WritePacket(socket, buffer, length, &wins_broadcast_address);
}

const char* WINS_AddressText(NetAddress* address)
{
    // Shared by all calls: the next one overwrites the text, so copy it before formatting a second
    // address.
    static char text[NET_ADDRESS_TEXT_SIZE];
    char dotted[32];
    FormatDotted(dotted, sizeof dotted, WINS_AddressIp(address));
    snprintf(text, sizeof text, "%s:%d", dotted, WINS_GetPort(address));
    return text;
}

int WINS_ParseAddress(const char* text, NetAddress* address)
{
    unsigned a, b, c, d, port;
    if (sscanf(text, "%u.%u.%u.%u:%u", &a, &b, &c, &d, &port) != 5)
        return -1;
    if (a > 255 || b > 255 || c > 255 || d > 255 || port > 65535)
        return -1;
    WINS_MakeAddress(address, (a << 24) | (b << 16) | (c << 8) | d, static_cast<int>(port));
    return 0;
}

int WINS_SocketAddress(int socket, NetAddress* address)
{
    uint32_t ip = 0;
    int port = 0;
    Plat_UdpLocalAddress(socket, &ip, &port);
    // A socket bound to every address reports 0, which is no use to another host, so the host's
    // own address stands in. The result is still 0 while that is unknown.
    if (ip == 0 || ip == LOOPBACK_ADDRESS)
        ip = wins_own_address;
    WINS_MakeAddress(address, ip, port);
    return 0;
}

// Falls back to the dotted form when the look-up fails. Only that form includes the port; a
// looked-up name comes without one.
int WINS_NameOfAddress(NetAddress* address, char* text)
{
    char name[NET_ADDRESS_TEXT_SIZE];
    if (Plat_LookupAddressName(WINS_AddressIp(address), name, sizeof name, WINS_LOOKUP_SECONDS) == 0) {
        snprintf(text, NET_ADDRESS_TEXT_SIZE, "%s", name);
        return 0;
    }
    snprintf(text, NET_ADDRESS_TEXT_SIZE, "%s", WINS_AddressText(address));
    return 0;
}

// The first character decides: text starting with a digit or dot is parsed and never looked up, so
// a host called "2nd-box" is refused here.
int WINS_AddressOfName(const char* text, NetAddress* address)
{
    // A leading dot starts a partial address too (".1.10" on the host's own network).
    if ((text[0] >= '0' && text[0] <= '9') || text[0] == '.')
        return WINS_CompleteAddress(text, address);
    uint32_t ip;
    if (Plat_LookupHostName(text, &ip, WINS_LOOKUP_SECONDS) != 0)
        return -1;
    WINS_MakeAddress(address, ip, net_hostport);
    return 0;
}

int WINS_CompleteAddress(const char* text, NetAddress* address)
{
    static constexpr int MAX_TEXT = 255;
    static constexpr int MAX_PART_DIGITS = 3;
    uint32_t parts = 0;
    uint32_t mask = 0xffffffff;
    int port = net_hostport;
    static constexpr int MAX_PARTS = 4;
    int part_count = 0;
    const char* c = text;
    if (COM_StringLength(text) > MAX_TEXT)
        return -1;
    if (*c == '.')
        c++;
    while (*c && *c != ':') {
        int value = 0;
        int digits = 0;
        while (*c >= '0' && *c <= '9') {
            value = value * 10 + (*c - '0');
            c++;
            // Counting digits inside the loop stops a long run of them before the value can
            // overflow.
            if (++digits > MAX_PART_DIGITS)
                return -1;
        }
        if (digits == 0 || value > 255 || ++part_count > MAX_PARTS)
            return -1;
        parts = (parts << 8) | static_cast<uint32_t>(value);
        mask <<= 8;
        if (*c == '.') {
            c++;
            if (!*c || *c == ':')
                return -1;  // a dot needs a part after it
            continue;
        }
        // After a part only a dot, a colon or the end may follow.
        if (*c && *c != ':')
            return -1;
    }
    if (*c == ':') {
        c++;
        int value = 0;
        int digits = 0;
        while (*c >= '0' && *c <= '9') {
            value = value * 10 + (*c - '0');
            c++;
            if (++digits > 5)
                return -1;
        }
        if (digits == 0 || *c || value > 65535)
            return -1;
        port = value;
    }
    WINS_MakeAddress(address, (wins_own_address & mask) | parts, port);
    return 0;
}

// The host bytes are compared before the port bytes, so 1 always means the same host on another
// port.
int WINS_CompareAddress(NetAddress* a, NetAddress* b)
{
    if (a->family != b->family)
        return -1;
    if (memcmp(a->data + 2, b->data + 2, 4) != 0)
        return -1;
    if (a->data[0] != b->data[0] || a->data[1] != b->data[1])
        return 1;
    return 0;
}

int WINS_GetPort(NetAddress* address)
{
    return (address->data[0] << 8) | address->data[1];
}

// Keeps the low 16 bits of the port and leaves family and IP bytes alone.
int WINS_SetPort(NetAddress* address, int port)
{
    address->data[0] = static_cast<uint8_t>((port >> 8) & 0xff);
    address->data[1] = static_cast<uint8_t>(port & 0xff);
    return 0;
}
