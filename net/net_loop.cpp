// Loopback driver: the two mailboxes of a local client and server.
#include "net/net_loop.h"

#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/sys.h"
#include "server/server_state.h"

#include <cstdio>
#include <cstring>

static int loop_connect_pending = 0;
static ksocket* loop_client = nullptr;
static ksocket* loop_server = nullptr;

static int RoundedRecordLength(int message_length)
{
    return (LOOP_RECORD_HEADER + message_length + 3) & ~3;
}

int Loop_Startup()
{
    return sys_dedicated ? -1 : 0;
}

void Loop_SetListen(int) {}

void Loop_FindHosts(int)
{
    if (!server_state.active)
        return;
    ServerListEntry* entry = &net_serverlist[0];
    memset(entry, 0, sizeof *entry);
    net_serverlistcount = 1;
    const char* name = COM_CompareStrings(hostname.text, "UNNAMED") == 0 ? "local" : hostname.text;
    snprintf(entry->name, sizeof entry->name, "%.15s", name);
    snprintf(entry->map, sizeof entry->map, "%.15s", server_state.name);
    entry->users = net_connectioncount;
    entry->max_users = server_persistent.max_clients;
    entry->driver = net_currentdriver;
    snprintf(entry->address_text, sizeof entry->address_text, "%s", "local");
}

static void ResetMailbox(ksocket* sock)
{
    sock->receive_length = 0;
    sock->send_length = 0;
    sock->can_send = 1;
}

// Takes the object for one side when there is none yet; false when the pool is empty.
static bool TakeSide(ksocket** side, const char* address_text)
{
    if (!*side) {
        *side = NET_AllocKSocket();
        if (!*side) {
            Console_Printf("Loop_Connect: no ksocket available\n");
            return false;
        }
        snprintf((*side)->address_text, sizeof (*side)->address_text, "%s", address_text);
    }
    ResetMailbox(*side);
    return true;
}

ksocket* Loop_Connect(const char* host)
{
    if (COM_CompareStrings(host, "local") != 0)
        return nullptr;
    loop_connect_pending = 1;
    if (!TakeSide(&loop_client, "localhost"))
        return nullptr;
    if (!TakeSide(&loop_server, "LOCAL"))
        return nullptr;
    loop_client->driver_data = loop_server;
    loop_server->driver_data = loop_client;
    return loop_client;
}

ksocket* Loop_AcceptPending()
{
    if (!loop_connect_pending)
        return nullptr;
    loop_connect_pending = 0;
    // Both sides exist whenever the flag is set: Loop_Connect sets it only on its way to
    // making them, and a failed connect leaves the flag for nothing if a side is missing.
    if (!loop_client || !loop_server)
        return nullptr;
    ResetMailbox(loop_client);
    ResetMailbox(loop_server);
    return loop_server;
}

int Loop_ReadMessage(ksocket* sock)
{
    if (sock->receive_length == 0)
        return 0;
    // The records are written only by this driver, but their lengths are still checked
    // against the bytes in use before anything is copied.
    if (sock->receive_length < LOOP_RECORD_HEADER) {
        sock->receive_length = 0;
        return 0;
    }
    const int type = sock->receive_buffer[0];
    const int length = sock->receive_buffer[1] | (sock->receive_buffer[2] << 8);
    const int rounded = RoundedRecordLength(length);
    if (LOOP_RECORD_HEADER + length > sock->receive_length || length > net_inmessage.maxsize) {
        sock->receive_length = 0;
        return 0;
    }
    SZ_Reset(&net_inmessage);
    SZ_PutBytes(&net_inmessage, sock->receive_buffer + LOOP_RECORD_HEADER, length);
    const int consumed = rounded < sock->receive_length ? rounded : sock->receive_length;
    sock->receive_length -= consumed;
    if (sock->receive_length)
        memmove(sock->receive_buffer, sock->receive_buffer + consumed, sock->receive_length);
    ksocket* peer = static_cast<ksocket*>(sock->driver_data);
    if (type == LOOP_RECORD_RELIABLE && peer)
        peer->can_send = 1;  // the message counts as acknowledged once read
    return type;
}

static void AppendRecord(ksocket* peer, int type, const MessageBuffer* message)
{
    uint8_t* record = peer->receive_buffer + peer->receive_length;
    record[0] = static_cast<uint8_t>(type);
    record[1] = static_cast<uint8_t>(message->cursize & 0xff);
    record[2] = static_cast<uint8_t>((message->cursize >> 8) & 0xff);
    record[3] = 0;
    if (message->cursize > 0)
        memcpy(record + LOOP_RECORD_HEADER, message->data, message->cursize);
    const int end = peer->receive_length + RoundedRecordLength(message->cursize);
    peer->receive_length = end < NET_MAXMESSAGE ? end : NET_MAXMESSAGE;
}

// Removes the unreliable records from a mailbox, keeping the reliable ones in order: an
// unreliable datagram may be lost, a reliable message may not.
static void DropUnreliableRecords(ksocket* sock)
{
    int read = 0;
    int kept = 0;
    while (read + LOOP_RECORD_HEADER <= sock->receive_length) {
        const uint8_t* record = sock->receive_buffer + read;
        const int length = record[1] | (record[2] << 8);
        int rounded = RoundedRecordLength(length);
        if (read + rounded > sock->receive_length)
            rounded = sock->receive_length - read;
        if (record[0] == LOOP_RECORD_RELIABLE) {
            memmove(sock->receive_buffer + kept, record, rounded);
            kept += rounded;
        }
        read += rounded;
    }
    sock->receive_length = kept;
}

int Loop_SendMessage(ksocket* sock, MessageBuffer* message)
{
    ksocket* peer = static_cast<ksocket*>(sock->driver_data);
    if (!peer)
        return -1;
    const int needed = LOOP_RECORD_HEADER + message->cursize;
    if (peer->receive_length + needed > NET_MAXMESSAGE)
        DropUnreliableRecords(peer);
    // A message that still does not fit is refused: the caller drops the connection.
    if (peer->receive_length + needed > NET_MAXMESSAGE) {
        Console_Printf("Loop_SendMessage: overflow\n");
        return -1;
    }
    AppendRecord(peer, LOOP_RECORD_RELIABLE, message);
    sock->can_send = 0;
    return 1;
}

int Loop_SendUnreliable(ksocket* sock, MessageBuffer* message)
{
    ksocket* peer = static_cast<ksocket*>(sock->driver_data);
    if (!peer)
        return -1;
    if (peer->receive_length + LOOP_RECORD_HEADER + message->cursize > NET_MAXMESSAGE)
        return 0;
    AppendRecord(peer, LOOP_RECORD_UNRELIABLE, message);
    return 1;
}

int Loop_ReliableReady(ksocket* sock)
{
    if (!sock->driver_data)
        return 0;
    return sock->can_send;
}

int Loop_UnreliableReady(ksocket*)
{
    return 1;
}

void Loop_CloseConnection(ksocket* sock)
{
    ksocket* peer = static_cast<ksocket*>(sock->driver_data);
    if (peer)
        peer->driver_data = nullptr;
    sock->driver_data = nullptr;
    ResetMailbox(sock);
    if (sock == loop_client)
        loop_client = nullptr;
    else if (sock == loop_server)
        loop_server = nullptr;
}

void Loop_Stop()
{
    loop_connect_pending = 0;
    loop_client = nullptr;
    loop_server = nullptr;
}
