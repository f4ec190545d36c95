// IPX transport: unavailable on Linux, which has no IPX stack. The socket operations refuse
// everything; the address forms are the ones the datagram driver and the commands know.
#include "net/net_ipx.h"

#include "foundation/common.h"
#include "foundation/console.h"

#include <cstdio>
#include <cstring>

// Layout of an IPX address record: network number (4 bytes), node (6), socket number (2,
// network order).
static constexpr int IPX_NETWORK = 0;
static constexpr int IPX_NODE = 4;
static constexpr int IPX_SOCKET = 10;

// Returns -1 on both paths, so the transport never starts. The -ipx switch only decides whether
// the user is told why.
int WIPX_Init()
{
    if (!Args_Find("-ipx"))
        return -1;
    Console_Printf("IPX is not available on this system\n");
    return -1;
}

void WIPX_Stop() {}
void WIPX_Listen(int) {}
int WIPX_CreateSocket(int) { return -1; }
int WIPX_DestroySocket(int) { return 0; }
int WIPX_ConnectSocket(int, NetAddress*) { return 0; }
int WIPX_AcceptSocket() { return -1; }
int WIPX_ReadPacket(int, uint8_t*, int, NetAddress*) { return -1; }
int WIPX_WritePacket(int, const uint8_t*, int, NetAddress*) { return -1; }
int WIPX_BroadcastPacket(int, const uint8_t*, int) { return -1; }

// The text lives in one static buffer, so the next call overwrites it; copy it to keep it. The
// longest form is 8 + 1 + 12 + 1 + 5 = 27 characters.
const char* WIPX_AddressText(NetAddress* address)
{
    static char text[NET_ADDRESS_TEXT_SIZE];
    const uint8_t* d = address->data;
    snprintf(text, sizeof text, "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x:%u", d[IPX_NETWORK], d[IPX_NETWORK + 1],
             d[IPX_NETWORK + 2], d[IPX_NETWORK + 3], d[IPX_NODE], d[IPX_NODE + 1], d[IPX_NODE + 2], d[IPX_NODE + 3],
             d[IPX_NODE + 4], d[IPX_NODE + 5], static_cast<unsigned>(WIPX_GetPort(address)));
    return text;
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// count hexadecimal pairs from text into out; -1 when one is not hexadecimal.
static int ReadHexPairs(const char* text, uint8_t* out, int count)
{
    for (int i = 0; i < count; i++) {
        const int high = HexDigit(text[2 * i]);
        // When the first digit is bad the second is not read, so a text that ends early is never
        // read past its terminator.
        const int low = high < 0 ? -1 : HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return -1;
        // For the pair "7f" this gives 7 * 16 + 15 = 127.
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return 0;
}

int WIPX_ParseAddress(const char* text, NetAddress* address)
{
    // "nnnnnnnn:hhhhhhhhhhhh:port": the network at 0-7, the node at 9-20, the port from 22.
    const int length = COM_StringLength(text);
    if (length < 22)
        return -1;
    // The record is cleared before parsing, so a failed parse leaves it partly filled; use it only
    // when the result is 0.
    memset(address, 0, sizeof *address);
    address->family = NET_FAMILY_IPX;
    if (ReadHexPairs(text, address->data + IPX_NETWORK, 4) != 0)
        return -1;
    if (ReadHexPairs(text + 9, address->data + IPX_NODE, 6) != 0)
        return -1;
    unsigned port = 0;
    // A text of exactly 22 characters has nothing after the second separator, so sscanf finds no
    // number and the parse fails. Values above 65535 are refused because WIPX_SetPort keeps only
    // 16 bits: 65536 would become 0.
    if (sscanf(text + 22, "%u", &port) != 1 || port > 65535)
        return -1;
    WIPX_SetPort(address, static_cast<int>(port));
    return 0;
}

int WIPX_SocketAddress(int, NetAddress* address)
{
    memset(address, 0, sizeof *address);
    address->family = NET_FAMILY_IPX;
    return 0;
}

// The caller's text must have room for NET_ADDRESS_TEXT_SIZE bytes.
int WIPX_NameOfAddress(NetAddress* address, char* text)
{
    snprintf(text, NET_ADDRESS_TEXT_SIZE, "%s", WIPX_AddressText(address));
    return 0;
}

// Picks the form by length and fills in what is left out: 12 characters are a node alone, 21 a
// network and node, 22 to 27 a full address with its port. The missing port is net_hostport, the
// missing network zero.
int WIPX_AddressOfName(const char* text, NetAddress* address)
{
    char full[32];
    const int length = COM_StringLength(text);
    if (length == 12)
        snprintf(full, sizeof full, "00000000:%s:%d", text, net_hostport);
    else if (length == 21)
        snprintf(full, sizeof full, "%s:%d", text, net_hostport);
    else if (length >= 22 && length <= 27)
        snprintf(full, sizeof full, "%s", text);
    else
        return -1;
    return WIPX_ParseAddress(full, address);
}

// Returns 0 for the same address and port, 1 for the same host with another port, and -1 for a
// different host or family.
int WIPX_CompareAddress(NetAddress* a, NetAddress* b)
{
    if (a->family != b->family)
        return -1;
    // Networks are compared only when the first byte of both is nonzero, so an address made from a
    // node alone, with network 00000000, matches that node on any network.
    if (a->data[IPX_NETWORK] && b->data[IPX_NETWORK] && memcmp(a->data + IPX_NETWORK, b->data + IPX_NETWORK, 4) != 0)
        return -1;
    if (memcmp(a->data + IPX_NODE, b->data + IPX_NODE, 6) != 0)
        return -1;
    if (a->data[IPX_SOCKET] != b->data[IPX_SOCKET] || a->data[IPX_SOCKET + 1] != b->data[IPX_SOCKET + 1])
        return 1;
    return 0;
}

int WIPX_GetPort(NetAddress* address)
{
    // High byte first: bytes 0x65 and 0x90 give 101 * 256 + 144 = 26000.
    return (address->data[IPX_SOCKET] << 8) | address->data[IPX_SOCKET + 1];
}

int WIPX_SetPort(NetAddress* address, int port)
{
    address->data[IPX_SOCKET] = static_cast<uint8_t>((port >> 8) & 0xff);
    address->data[IPX_SOCKET + 1] = static_cast<uint8_t>(port & 0xff);
    return 0;
}
