// Datagram driver: reliable fragments with acknowledgement and resend, unreliable sequences,
// the control packets of connecting, querying and searching, and the net_stats, test and test2
// commands.
#include "net/net_dgrm.h"

#include "common/local_client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/mathlib.h"
#include "foundation/sys.h"
#include "net/net_ipx.h"
#include "net/net_udp.h"
#include "server/progs/edict_record.h"
#include "server/server_state.h"

#include <cstdio>
#include <cstring>


// Moves messages between machines as datagrams: a reliable message goes out one fragment at a
// time, each held until its acknowledgement arrives, while unreliable datagrams carry only a
// rising sequence. Sending and reading meet in the ksocket fields: Dgram_ReadMessage takes
// acknowledgements, resends what stayed unanswered and pushes the next fragment. Control packets
// share the header word but have no sequence; they are built in control_message and read through
// net_inmessage, so one must be finished with before the next is begun or read. A connect starts
// on the server's control port and moves to a port of its own once accepted. Each transport is
// reached through this table, whose index is stored in ksocket, QueryState and ServerListEntry.
TransportDriver net_transport_drivers[NET_TRANSPORT_DRIVERS] = {
    {"Winsock TCPIP", 0, 0, WINS_Init, WINS_Stop, WINS_Listen, WINS_CreateSocket, WINS_DestroySocket,
     WINS_ConnectSocket, WINS_AcceptSocket, WINS_ReadPacket, WINS_WritePacket, WINS_BroadcastPacket,
     WINS_AddressText, WINS_ParseAddress, WINS_SocketAddress, WINS_NameOfAddress, WINS_AddressOfName,
     WINS_CompareAddress, WINS_GetPort, WINS_SetPort},
    {"Winsock IPX", 0, 0, WIPX_Init, WIPX_Stop, WIPX_Listen, WIPX_CreateSocket, WIPX_DestroySocket,
     WIPX_ConnectSocket, WIPX_AcceptSocket, WIPX_ReadPacket, WIPX_WritePacket, WIPX_BroadcastPacket,
     WIPX_AddressText, WIPX_ParseAddress, WIPX_SocketAddress, WIPX_NameOfAddress, WIPX_AddressOfName,
     WIPX_CompareAddress, WIPX_GetPort, WIPX_SetPort},
};
int net_numtransports = NET_TRANSPORT_DRIVERS;
int net_udp_available = 0;
int net_ipx_available = 0;

uint64_t packetsSent = 0;
uint64_t packetsReSent = 0;
uint64_t packetsReceived = 0;
uint64_t receivedDuplicateCount = 0;
uint64_t shortPacketCount = 0;
uint64_t droppedDatagrams = 0;

// Shared by SendFragment, Dgram_SendUnreliable and Dgram_ReadMessage: a send overwrites whatever
// packet was read last, so a received payload must be copied out before anything is sent from
// here.
static uint8_t packet_buffer[DGRAM_MAX_PACKET];
// Control packets are built here; a reply that does not fit is not sent.
static uint8_t control_data[NET_MAXMESSAGE];
// One buffer serves every control packet. BeginControl empties it and clears its overflow mark,
// and the packet has to be sent before another is begun.
static MessageBuffer control_message = {1, 0, control_data, NET_MAXMESSAGE, 0};

// Most significant byte first, whatever the machine's own order: 0x01020304 is stored as 01 02 03
// 04. The header words use this, whereas control payloads go through the SZ_ functions.
static void PutBigLong(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Each byte is widened to uint32_t before the shift; a top byte of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
static uint32_t GetBigLong(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

// The index is not checked here: AcceptConnect and Dgram_ConnectVia set it before the connection
// is handed out.
static TransportDriver* TransportOf(const ksocket* sock)
{
    return &net_transport_drivers[sock->transport];
}

// ---------------------------------------------------------------------------------------------
// Data packets.

static int SendFragment(ksocket* sock, uint32_t sequence)
{
    // The piece sent is the front of send_buffer, and send_length counts what is still
    // unacknowledged, this piece included. DGF_END marks the piece that empties the buffer: a
    // message of DGRAM_MAX_DATA + 10 bytes goes as one full fragment without the flag, then 10
    // bytes with it, while one of exactly DGRAM_MAX_DATA bytes is a single fragment with it.
    const int length = sock->send_length < DGRAM_MAX_DATA ? sock->send_length : DGRAM_MAX_DATA;
    uint32_t flags = DGF_RELIABLE;
    if (length == sock->send_length)
        flags |= DGF_END;
    PutBigLong(packet_buffer, flags | static_cast<uint32_t>(length + DGRAM_HEADER_SIZE));
    PutBigLong(packet_buffer + 4, sequence);
    memcpy(packet_buffer + DGRAM_HEADER_SIZE, sock->send_buffer, length);
    // Cleared before the write, so no new message may replace send_buffer while this fragment
    // waits for its acknowledgement. HandleAck sets it again after the last fragment.
    sock->can_send = 0;
    // Only -1 counts as a failure. A write that got nothing out still starts the resend timer
    // below, and Dgram_ReadMessage sends the fragment again once DGRAM_RESEND_SECONDS have passed.
    if (TransportOf(sock)->write(sock->socket, packet_buffer, length + DGRAM_HEADER_SIZE, &sock->address) == -1)
        return -1;
    sock->last_send_time = net_clock;
    return 1;
}

// Copies the whole message into the connection, so the caller may reuse its buffer at once, and
// sends the first fragment; the others follow as acknowledgements come in. Call it only when
// Dgram_ReliableReady gives 1, because the copy replaces whatever is still in flight. An empty
// message is valid and travels as a bare header with DGF_END.
int Dgram_SendMessage(ksocket* sock, MessageBuffer* message)
{
    if (message->cursize < 0 || message->cursize > NET_MAXMESSAGE) {
        Console_Printf("Dgram_SendMessage: message of %i bytes is longer than %i\n", message->cursize, NET_MAXMESSAGE);
        return -1;
    }
    if (message->cursize > 0)
        memcpy(sock->send_buffer, message->data, message->cursize);
    sock->send_length = message->cursize;
    if (SendFragment(sock, sock->send_sequence++) == -1)
        return -1;
    packetsSent++;
    return 1;
}

// Runs after HandleAck has moved the remaining bytes to the front of send_buffer, so SendFragment
// finds the next piece there; it takes a new sequence number because it is new data.
static int Dgram_SendNextFragment(ksocket* sock)
{
    sock->send_next = 0;
    if (SendFragment(sock, sock->send_sequence++) == -1)
        return -1;
    packetsSent++;
    return 1;
}

// Repeats the fragment in flight under its old number, send_sequence - 1. The front of send_buffer
// has not moved since, so the bytes are the same, and a receiver that already has them recognises
// the number, acknowledges again and discards the copy.
static int Dgram_ResendFragment(ksocket* sock)
{
    sock->send_next = 0;
    if (SendFragment(sock, sock->send_sequence - 1) == -1)
        return -1;
    packetsReSent++;
    return 1;
}

int Dgram_SendUnreliable(ksocket* sock, MessageBuffer* message)
{
    // Unreliable data is not split, so it must fit one packet. One that is too long is dropped
    // with 0, which leaves the connection alive, while Dgram_SendMessage answers an oversized
    // message with -1.
    if (message->cursize < 0 || message->cursize > DGRAM_MAX_DATA) {
        Console_DevPrintf("Dgram_SendUnreliable: datagram of %i bytes dropped\n", message->cursize);
        return 0;
    }
    PutBigLong(packet_buffer, DGF_UNRELIABLE | static_cast<uint32_t>(message->cursize + DGRAM_HEADER_SIZE));
    // A separate count from send_sequence: the receiver measures loss by the gaps in it, and
    // reliable traffic in between must not look like lost datagrams.
    PutBigLong(packet_buffer + 4, sock->unreliable_send_sequence++);
    if (message->cursize > 0)
        memcpy(packet_buffer + DGRAM_HEADER_SIZE, message->data, message->cursize);
    if (TransportOf(sock)->write(sock->socket, packet_buffer, message->cursize + DGRAM_HEADER_SIZE,
                                 &sock->address) == -1)
        return -1;
    packetsSent++;
    return 1;
}

int Dgram_ReliableReady(ksocket* sock)
{
    // A fragment that is due goes out first. can_send remains 0 until the last fragment of the
    // message is acknowledged, so the caller is held off for the whole message and not just for
    // one piece.
    if (sock->send_next)
        Dgram_SendNextFragment(sock);
    return sock->can_send;
}

// Nothing waits for an acknowledgement here, so there is no state that could hold a datagram back.
int Dgram_UnreliableReady(ksocket*)
{
    return 1;
}

// An acknowledgement of the fragment in flight moves the rest of the message up.
static void HandleAck(ksocket* sock, uint32_t sequence)
{
    // send_sequence is the number the next fragment will get, so the one in flight is one less.
    // With fragment 7 out, send_sequence is 8 and ack_sequence 7; an acknowledgement of 6 stops
    // here.
    if (sequence != sock->send_sequence - 1) {
        Console_DevPrintf("Stale ACK received\n");
        return;
    }
    // A second acknowledgement of 7 passes the test above until fragment 8 is sent, but
    // ack_sequence is already 8, so it stops here. Without this test the buffer would move up
    // twice and a piece of the message would be lost.
    if (sequence != sock->ack_sequence) {
        Console_DevPrintf("Duplicate ACK received\n");
        return;
    }
    sock->ack_sequence++;
    if (sock->ack_sequence != sock->send_sequence)
        Console_DevPrintf("ack sequencing error\n");
    // Takes off a full fragment even when the last one was shorter, so the result can be negative:
    // 10 bytes left give 10 - DGRAM_MAX_DATA. Zero or less means the message is finished, and the
    // length is put back to 0.
    sock->send_length -= DGRAM_MAX_DATA;
    if (sock->send_length > 0) {
        // The ranges overlap when more than one further fragment is left, hence memmove. The send
        // itself is only marked as due; Dgram_ReadMessage does it after its read loop, or
        // Dgram_ReliableReady if that is called first.
        memmove(sock->send_buffer, sock->send_buffer + DGRAM_MAX_DATA, sock->send_length);
        sock->send_next = 1;
    } else {
        sock->send_length = 0;
        sock->can_send = 1;
    }
}

// 0 read on, 1 a message is complete, -1 the connection is to be dropped.
static int HandleReliable(ksocket* sock, uint32_t flags, uint32_t sequence, const uint8_t* data, int length,
                          NetAddress* from)
{
    // Built in its own array because data still points into packet_buffer, which has not been
    // copied yet.
    uint8_t ack[DGRAM_HEADER_SIZE];
    PutBigLong(ack, DGF_ACK | DGRAM_HEADER_SIZE);
    PutBigLong(ack + 4, sequence);
    // Acknowledged before the sequence is looked at, so duplicates are answered too. A duplicate
    // usually means the first acknowledgement was lost, and a silent receiver would leave the
    // sender resending the same fragment for good.
    TransportOf(sock)->write(sock->socket, ack, DGRAM_HEADER_SIZE, from);

    // One fragment is in flight at a time, so there is nothing to reorder: only the expected
    // number is taken, and any other is counted as a duplicate.
    if (sequence != sock->receive_sequence) {
        receivedDuplicateCount++;
        return 0;
    }
    sock->receive_sequence++;
    // The fragments of one message fill at most the receive buffer; a peer that sends more
    // cannot be followed any further.
    if (sock->receive_length + length > NET_MAXMESSAGE) {
        Console_Printf("Dgram_ReadMessage: reliable message from %s longer than %i bytes\n", sock->address_text,
                       NET_MAXMESSAGE);
        sock->receive_length = 0;
        return -1;
    }
    // The last fragment does not pass through receive_buffer: the stored pieces and then this
    // payload go straight into net_inmessage. Resetting receive_length makes the next fragment the
    // start of a new message.
    if (flags & DGF_END) {
        SZ_Reset(&net_inmessage);
        SZ_PutBytes(&net_inmessage, sock->receive_buffer, sock->receive_length);
        SZ_PutBytes(&net_inmessage, data, length);
        sock->receive_length = 0;
        return 1;
    }
    memcpy(sock->receive_buffer + sock->receive_length, data, length);
    sock->receive_length += length;
    return 0;
}

// How far ahead of the expected sequence an unreliable datagram may be now.
static double UnreliableJumpAllowed(const ksocket* sock)
{
    // The time runs from the last datagram that was taken, not the last that arrived, so the
    // allowance keeps growing while datagrams are refused and a connection can recover after a
    // long loss. Two seconds of waiting allow DGRAM_UNRELIABLE_JUMP plus twice
    // DGRAM_UNRELIABLE_RATE; a clock that has not advanced adds nothing.
    const double waited = net_clock - sock->unreliable_receive_time;
    return DGRAM_UNRELIABLE_JUMP + (waited > 0 ? waited * DGRAM_UNRELIABLE_RATE : 0);
}

// 1 when the datagram is taken into net_inmessage, 0 when it is dropped (stale, or a jump no
// sender of this connection could have made).
static int HandleUnreliable(ksocket* sock, uint32_t sequence, const uint8_t* data, int length)
{
    // Late and repeated datagrams both end here, as newer data has already been delivered.
    if (sequence < sock->unreliable_receive_sequence) {
        Console_DevPrintf("Got a stale datagram\n");
        return 0;
    }
    // The number of datagrams skipped. With 10 expected and 13 arriving the gap is 3:
    // droppedDatagrams grows by 3 and 14 is expected next, so a late 11 is then stale. The
    // subtraction cannot wrap, because smaller sequences were turned away above.
    const uint32_t gap = sequence - sock->unreliable_receive_sequence;
    if (gap > UnreliableJumpAllowed(sock)) {
        Console_DevPrintf("Dropped a datagram %u ahead of its sequence\n", gap);
        return 0;
    }
    if (gap) {
        droppedDatagrams += gap;
        Console_DevPrintf("Dropped %u datagram(s)\n", gap);
    }
    // Moved on only for a datagram that is taken. If a refused jump changed it, one forged or
    // damaged number would make all the genuine ones after it stale.
    sock->unreliable_receive_sequence = sequence + 1;
    sock->unreliable_receive_time = net_clock;
    SZ_Reset(&net_inmessage);
    SZ_PutBytes(&net_inmessage, data, length);
    return 1;
}

// Delivers at most one message per call, in net_inmessage: 1 for a reliable one, 2 for an
// unreliable one, 0 for none. Acknowledgements and fragments are handled on the way, so a
// connection has to be read regularly for its own sends to progress. -1 means the caller has to
// close it.
int Dgram_ReadMessage(ksocket* sock)
{
    if (!sock->can_send && net_clock - sock->last_send_time > DGRAM_RESEND_SECONDS)
        Dgram_ResendFragment(sock);

    TransportDriver* transport = TransportOf(sock);
    int result = 0;
    // Every packet read counts towards the cap, including those skipped, so a flood on one
    // connection cannot hold the frame. What is left over waits for the next call.
    for (int packets = 0; packets < DGRAM_PACKETS_PER_READ; packets++) {
        NetAddress from;
        int length = transport->read(sock->socket, packet_buffer, DGRAM_MAX_PACKET, &from);
        if (length == 0)
            break;
        if (length < 0) {
            Console_Printf("Read error\n");
            return -1;
        }
        // Packets from another address are passed over before anything in them is looked at, so
        // they change neither the sequences nor peer_heard.
        if (transport->address_compare(&from, &sock->address) != 0)
            continue;
        if (length < DGRAM_HEADER_SIZE) {
            shortPacketCount++;
            continue;
        }
        // The first word holds the flags and the packet's length together, header included; the
        // second is the sequence.
        const uint32_t word = GetBigLong(packet_buffer);
        const uint32_t flags = word & DGF_FLAGS_MASK;
        const int declared = static_cast<int>(word & DGF_LENGTH_MASK);
        // Control packets have no sequence word, so they must leave the loop before the second
        // word is read as one.
        if (flags & DGF_CONTROL)
            continue;
        // The header's length must cover the header and lie within what arrived.
        if (declared < DGRAM_HEADER_SIZE || declared > length) {
            shortPacketCount++;
            continue;
        }
        // Only the declared bytes count: if 20 arrive and the header says 18, the last two are
        // ignored. If it says 24, the packet was refused above, since the payload would reach into
        // what an earlier packet left in the buffer.
        length = declared;
        const uint32_t sequence = GetBigLong(packet_buffer + 4);
        packetsReceived++;
        // Any well-formed data packet is enough, an acknowledgement included; it lifts the short
        // NET_UNHEARD_TIMEOUT_SECONDS limit on a connection that was only just accepted.
        sock->peer_heard = 1;

        if (flags & DGF_UNRELIABLE) {
            // A stale or implausible datagram is dropped and reading goes on: what follows it
            // may well be current.
            if (HandleUnreliable(sock, sequence, packet_buffer + DGRAM_HEADER_SIZE, length - DGRAM_HEADER_SIZE)) {
                result = 2;
                break;
            }
            continue;
        }
        if (flags & DGF_ACK) {
            HandleAck(sock, sequence);
            continue;
        }
        if (flags & DGF_RELIABLE) {
            const int state = HandleReliable(sock, flags, sequence, packet_buffer + DGRAM_HEADER_SIZE,
                                             length - DGRAM_HEADER_SIZE, &from);
            if (state < 0)
                return -1;
            if (state == 1) {
                result = 1;
                break;
            }
        }
    }
    // Sent after the loop, when the delivered payload is already in net_inmessage and
    // packet_buffer may be overwritten.
    if (sock->send_next)
        Dgram_SendNextFragment(sock);
    return result;
}

void Dgram_CloseConnection(ksocket* sock)
{
    TransportOf(sock)->close_socket(sock->socket);
}

// ---------------------------------------------------------------------------------------------
// Control packets.

static void BeginControl(int code)
{
    // The zero long keeps the first four bytes free for the header that SendControl writes over
    // it, so the code byte is at offset 4.
    SZ_Reset(&control_message);
    control_message.overflowed = 0;
    SZ_PutLong(&control_message, 0);
    SZ_PutByte(&control_message, code);
}

// The header goes in last, once the payload's length is known. 0 when nothing was sent.
static int SendControl(TransportDriver* transport, int socket, NetAddress* to)
{
    // An overflowed packet is held back whole, because a cut one would be read as a complete
    // answer with fields missing.
    if (control_message.overflowed)
        return 0;
    PutBigLong(control_data, DGF_CONTROL | static_cast<uint32_t>(control_message.cursize & DGF_LENGTH_MASK));
    return transport->write(socket, control_data, control_message.cursize, to) > 0;
}

// Reads one packet into net_inmessage; its length, or 0 for none and -1 for a read error.
static int ReadIntoInMessage(TransportDriver* transport, int socket, NetAddress* from)
{
    // Control packets are parsed with the message reader, so they land in net_inmessage and
    // replace any message still there.
    SZ_Reset(&net_inmessage);
    const int length = transport->read(socket, net_inmessage.data, net_inmessage.maxsize, from);
    if (length > 0)
        net_inmessage.cursize = length;
    return length;
}

// A control packet is at least its 4-byte header, whose length is the bytes that arrived.
// On success the reader stands after the header.
static int ValidControlHeader(int length)
{
    // Also turns away 0 and -1, so the result of ReadIntoInMessage can be passed in unchecked, as
    // Dgram_TestPoll does. The length must match exactly here, unlike in data packets, where spare
    // bytes at the end are allowed.
    if (length < 4)
        return 0;
    const uint32_t word = GetBigLong(net_inmessage.data);
    if ((word & DGF_FLAGS_MASK) != DGF_CONTROL || static_cast<int>(word & DGF_LENGTH_MASK) != length)
        return 0;
    NetMsg_ReadStart();
    NetMsg_ReadLong();
    return 1;
}

// Answers a search. The order of the fields is the wire format and must stay the same as the reads
// in ReadSearchReply. A request for another game gets no answer at all.
static void ReplyServerInfo(TransportDriver* transport, int accept_socket, NetAddress* from)
{
    if (COM_CompareStrings(NetMsg_ReadString(), NET_GAME_NAME) != 0)
        return;
    NetAddress own;
    transport->get_socket_address(accept_socket, &own);
    BeginControl(CTL_REP_SERVERINFO);
    SZ_PutString(&control_message, transport->address_to_string(&own));
    SZ_PutString(&control_message, hostname.text);
    SZ_PutString(&control_message, server_state.name);
    SZ_PutByte(&control_message, net_connectioncount);
    SZ_PutByte(&control_message, server_persistent.max_clients);
    SZ_PutByte(&control_message, NET_CONTROL_VERSION);
    SendControl(transport, accept_socket, from);
}

static void ReplyPlayerInfo(TransportDriver* transport, int accept_socket, NetAddress* from)
{
    // The number counts active clients, not slots. With slots 0 and 2 active and 1 free, a request
    // for 1 gives slot 2, and a request for 2 gets no reply.
    const int wanted = NetMsg_ReadByte();
    if (netmsg_bad_read || !server_persistent.slots)
        return;
    ClientSlot* client = nullptr;
    int active_index = 0;
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* slot = &server_persistent.slots[i];
        if (!slot->active)
            continue;
        if (active_index == wanted) {
            client = slot;
            break;
        }
        active_index++;
    }
    if (!client || !client->connection)
        return;
    // The game program's float: any value, so it is converted without overflow.
    const int frags = client->player_edict ? Math_FloatToInt(ED_Fields(client->player_edict)->frags) : 0;
    // Dgram_TestPoll reads these fields in this order; a change here needs the same change there.
    BeginControl(CTL_REP_PLAYERINFO);
    SZ_PutByte(&control_message, wanted);
    SZ_PutString(&control_message, client->name);
    SZ_PutLong(&control_message, client->colours);
    SZ_PutLong(&control_message, frags);
    SZ_PutLong(&control_message, static_cast<int>(net_clock - client->connection->connect_time));
    SZ_PutString(&control_message, client->connection->address_text);
    SendControl(transport, accept_socket, from);
}

static void ReplyRuleInfo(TransportDriver* transport, int accept_socket, NetAddress* from)
{
    // Hands out the server rules one per request without keeping any state for the peer: each
    // request carries the name it got last, and an empty name asks for the first. An unknown name
    // gets no reply.
    const char* previous = NetMsg_ReadString();
    ConsoleVar* var;
    if (previous[0]) {
        // The request names the last rule the peer was given: a lookup by name.
        var = Cvar_Lookup(previous);
        if (!var)
            return;
        var = var->next;
    } else {
        var = Cvar_First();
    }
    // Variables without the server mark are stepped over. If A and C are marked and B between them
    // is not, a request naming A is answered with C.
    while (var && !var->server)
        var = var->next;
    BeginControl(CTL_REP_RULEINFO);
    // Past the last rule the reply holds nothing but its code. Dgram_Test2Poll reads an empty name
    // from it and ends the query.
    if (var) {
        SZ_PutString(&control_message, var->name);
        SZ_PutString(&control_message, var->text);
    }
    SendControl(transport, accept_socket, from);
}

static void ReplyReject(TransportDriver* transport, int accept_socket, NetAddress* from, const char* reason)
{
    BeginControl(CTL_REP_REJECT);
    SZ_PutString(&control_message, reason);
    SendControl(transport, accept_socket, from);
}

static void ReplyAccept(TransportDriver* transport, int accept_socket, NetAddress* from, int client_socket)
{
    NetAddress own;
    transport->get_socket_address(client_socket, &own);
    BeginControl(CTL_REP_ACCEPT);
    // The port is that of the new connection's own socket, not of the accept socket the reply
    // leaves from; the client sends its game traffic there from now on.
    SZ_PutLong(&control_message, transport->get_port(&own));
    SendControl(transport, accept_socket, from);
}

// Turns a connect request into a connection, or returns null when it was refused, repeated or
// failed. A wrong game name is ignored, while a wrong version gets a reason, as that peer does
// speak this protocol. The connection returned belongs to the caller.
static ksocket* AcceptConnect(int transport_index, int accept_socket, NetAddress* from)
{
    TransportDriver* transport = &net_transport_drivers[transport_index];
    if (COM_CompareStrings(NetMsg_ReadString(), NET_GAME_NAME) != 0)
        return nullptr;
    const int version = NetMsg_ReadByte();
    if (version != NET_CONTROL_VERSION) {
        ReplyReject(transport, accept_socket, from, "Incompatible version.\n");
        return nullptr;
    }

    // A request repeated soon after (its accept was lost) gets the same answer again.
    for (ksocket* sock = net_socketsinuse; sock; sock = sock->next) {
        if (sock->driver != NET_DRIVER_DATAGRAM || sock->transport != transport_index)
            continue;
        if (transport->address_compare(from, &sock->address) != 0)
            continue;
        if (net_clock - sock->connect_time >= DGRAM_DUPLICATE_CONNECT_SECONDS)
            continue;
        ReplyAccept(transport, accept_socket, from, sock->socket);
        return nullptr;
    }

    ksocket* sock = NET_AllocKSocket();
    if (!sock) {
        ReplyReject(transport, accept_socket, from, "Server is full.\n");
        return nullptr;
    }
    // From here each failure returns the connection to the pool and closes the socket if it was
    // opened. No reject is sent, so the client just asks again in its next round.
    const int client_socket = transport->open_socket(0);
    if (client_socket == -1) {
        NET_FreeKSocket(sock);
        return nullptr;
    }
    if (transport->connect(client_socket, from) == -1) {
        transport->close_socket(client_socket);
        NET_FreeKSocket(sock);
        return nullptr;
    }
    sock->driver = NET_DRIVER_DATAGRAM;
    sock->socket = client_socket;
    sock->transport = transport_index;
    sock->address = *from;
    snprintf(sock->address_text, sizeof sock->address_text, "%s", transport->address_to_string(from));
    ReplyAccept(transport, accept_socket, from, client_socket);
    return sock;
}

// Handles one control packet waiting at the transport's accept socket: a new connection, or
// none. *handled tells whether there was a packet at all.
static ksocket* Dgram_HandleControlPacket(int transport_index, bool* handled)
{
    TransportDriver* transport = &net_transport_drivers[transport_index];
    *handled = false;
    const int accept_socket = transport->check_new_connection();
    if (accept_socket == -1)
        return nullptr;
    NetAddress from;
    // A read error is treated like an empty socket, which ends this transport's turn. A packet
    // with a bad header does count as handled, so the caller goes on to those behind it.
    const int length = ReadIntoInMessage(transport, accept_socket, &from);
    if (length <= 0)
        return nullptr;
    *handled = true;
    if (!ValidControlHeader(length))
        return nullptr;
    switch (NetMsg_ReadByte()) {
    case CTL_REQ_SERVERINFO:
        ReplyServerInfo(transport, accept_socket, &from);
        return nullptr;
    case CTL_REQ_PLAYERINFO:
        ReplyPlayerInfo(transport, accept_socket, &from);
        return nullptr;
    case CTL_REQ_RULEINFO:
        ReplyRuleInfo(transport, accept_socket, &from);
        return nullptr;
    case CTL_REQ_CONNECT:
        return AcceptConnect(transport_index, accept_socket, &from);
    default:
        return nullptr;
    }
}

// Every control packet waiting is handled, up to the cap, not one per check: queries and
// connects behind a flood of other packets are answered in the same frame. The first new
// connection ends the check; the caller asks again until none is left.
ksocket* Dgram_AcceptPending()
{
    for (int i = 0; i < net_numtransports; i++) {
        if (!net_transport_drivers[i].initialised)
            continue;
        // The cap holds for each transport separately, so a flood on one leaves the next its full
        // turn.
        for (int packets = 0; packets < DGRAM_CONTROL_PACKETS_PER_CHECK; packets++) {
            bool handled;
            ksocket* sock = Dgram_HandleControlPacket(i, &handled);
            if (sock)
                return sock;
            if (!handled)
                break;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The client's connect.

static void SendConnectRequest(TransportDriver* transport, int socket, NetAddress* server)
{
    // AcceptConnect reads the game name first and the version after it.
    BeginControl(CTL_REQ_CONNECT);
    SZ_PutString(&control_message, NET_GAME_NAME);
    SZ_PutByte(&control_message, NET_CONTROL_VERSION);
    SendControl(transport, socket, server);
}

// Waits for one valid control reply from the server: its length, 0 for none in the time, -1
// for a read error.
static int AwaitReply(TransportDriver* transport, int socket, NetAddress* server)
{
    const double start = NET_RefreshClock();
    do {
        NetAddress from;
        const int length = ReadIntoInMessage(transport, socket, &from);
        if (length < 0)
            return -1;
        // Strangers' packets and malformed replies are discarded and the wait goes on. On success
        // the reader stands at the reply code, which the caller reads next.
        if (length > 0 && transport->address_compare(&from, server) == 0 && ValidControlHeader(length))
            return length;
        // Naps only when nothing was waiting, so queued packets are worked through without delay.
        // The loop reads at least once, even if the time is already up.
        if (length == 0)
            SysWin_Nap();
    } while (NET_RefreshClock() - start < DGRAM_CONNECT_WAIT_SECONDS);
    return 0;
}

// A rejecting server's text is printed by the caller exactly as it came, since reasons such as
// "Server is full.\n" bring their own line end; print is 0 in that case. The local client is told
// either way.
static void ConnectFailed(const char* reason, int print)
{
    if (print)
        Console_Printf("%s\n", reason);
    LocalClient_ConnectFailed(reason);
}

static ksocket* Dgram_ConnectVia(const char* host, int transport_index)
{
    TransportDriver* transport = &net_transport_drivers[transport_index];
    NetAddress server;
    // A transport that cannot resolve the host gives up quietly, so that Dgram_Connect can try the
    // next one.
    if (transport->address_from_name(host, &server) == -1)
        return nullptr;
    const int socket = transport->open_socket(0);
    if (socket == -1)
        return nullptr;
    ksocket* sock = NET_AllocKSocket();
    if (!sock) {
        transport->close_socket(socket);
        return nullptr;
    }
    sock->driver = NET_DRIVER_DATAGRAM;
    sock->socket = socket;
    sock->transport = transport_index;
    // Connects to the address where the server takes requests. A second connect follows after the
    // accept, when the port for game traffic is known.
    if (transport->connect(socket, &server) == -1) {
        NET_FreeKSocket(sock);
        transport->close_socket(socket);
        return nullptr;
    }

    Console_Printf("trying...\n");
    LocalClient_RefreshScreen();
    int reply = 0;
    // Requests and replies can both be lost, so the request is repeated each round; the server
    // answers a quick repeat with the same port. A read error gives -1, which ends the rounds as
    // well.
    for (int round = 0; round < DGRAM_CONNECT_ROUNDS; round++) {
        SendConnectRequest(transport, socket, &server);
        reply = AwaitReply(transport, socket, &server);
        if (reply)
            break;
        Console_Printf("still trying...\n");
        LocalClient_RefreshScreen();
    }

    if (reply == 0) {
        ConnectFailed("No Response", 1);
    } else if (reply < 0) {
        ConnectFailed("Network Error", 1);
    } else {
        const int code = NetMsg_ReadByte();
        if (code == CTL_REP_REJECT) {
            const char* reason = NetMsg_ReadString();
            Console_Printf("%s", reason);
            ConnectFailed(reason, 0);
        } else if (code == CTL_REP_ACCEPT) {
            const int port = NetMsg_ReadLong();
            // The port comes from the network, so a truncated reply and a value outside 1 to 65535
            // are both refused before set_port sees it.
            if (netmsg_bad_read || port < 1 || port > 65535) {
                ConnectFailed("Bad Response", 1);
            } else {
                // Same host, new port: if the request went to port 26000 and the reply names
                // 26005, the connection talks to 26005. Dgram_ReadMessage compares packets with
                // this address, so it has to be the changed one.
                sock->address = server;
                transport->set_port(&sock->address, port);
                transport->name_from_address(&server, sock->address_text);
                Console_Printf("Connection accepted\n");
                // Silence is counted from the accept, not from before the rounds of waiting.
                sock->last_message_time = NET_RefreshClock();
                sock->peer_heard = 1;  // the server answered
                if (transport->connect(socket, &sock->address) == -1) {
                    ConnectFailed("Connect to Game failed", 1);
                } else {
                    LocalClient_ConnectEnded(true);
                    return sock;
                }
            }
        } else {
            ConnectFailed("Bad Response", 1);
        }
    }

    // All failures after the first connect meet here, so the connection and its socket are given
    // back in one place and the client hears that the attempt is over.
    NET_FreeKSocket(sock);
    transport->close_socket(socket);
    LocalClient_ConnectEnded(false);
    return nullptr;
}

ksocket* Dgram_Connect(const char* host)
{
    // Transports are tried in table order, TCP/IP before IPX. One that resolves the name but gets
    // no answer uses up all its rounds before the next is tried.
    for (int i = 0; i < net_numtransports; i++) {
        if (!net_transport_drivers[i].initialised)
            continue;
        ksocket* sock = Dgram_ConnectVia(host, i);
        if (sock)
            return sock;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The LAN search.

// A clashing name changes until it is unique: a short name ending above '8' (a letter, or
// '9') grows a '0', any other has its last character raised by one.
static void MakeNameUnique(ServerListEntry* entry, int entry_index)
{
    // Fits name[16]: at length 14 the added '0' goes to index 14 and the terminator to 15.
    // "SERVER" becomes "SERVER0" on a clash, then "SERVER1" and so on to "SERVER9", after which
    // comes "SERVER90".
    constexpr int NAME_LIMIT = 15;
    for (int i = 0; i < net_serverlistcount; i++) {
        if (i == entry_index || COM_CompareNoCase(entry->name, net_serverlist[i].name) != 0)
            continue;
        const int length = COM_StringLength(entry->name);
        // An empty name has no last character: it becomes "0".
        if (length == 0) {
            entry->name[0] = '0';
            entry->name[1] = 0;
        } else if (length < NAME_LIMIT && entry->name[length - 1] > '8') {
            entry->name[length] = '0';
            entry->name[length + 1] = 0;
        } else {
            entry->name[length - 1]++;
        }
        // The changed name may now match an entry already passed, so the comparison starts over;
        // the loop's increment makes this 0.
        i = -1;  // compare again from the first entry
    }
}

// Adds one server to the list. The caller has made sure there is a free entry and has read the
// packet up to its code.
static void ReadSearchReply(int transport_index, NetAddress* from)
{
    TransportDriver* transport = &net_transport_drivers[transport_index];
    // The reply names the server's address as the server sees it; the address the reply came
    // from is the one that reaches it from here (a server's own look-up may give a loopback
    // alias), so the entry is made from that.
    NetMsg_ReadString();
    char name[NET_ADDRESS_TEXT_SIZE];
    char map[NET_ADDRESS_TEXT_SIZE];
    snprintf(name, sizeof name, "%s", NetMsg_ReadString());
    snprintf(map, sizeof map, "%s", NetMsg_ReadString());
    const int users = NetMsg_ReadByte();
    const int max_users = NetMsg_ReadByte();
    const int version = NetMsg_ReadByte();
    // Everything is read before the list is touched, so a reply cut short leaves no half-filled
    // entry.
    if (netmsg_bad_read)
        return;

    // One server may answer several broadcasts of a search; it is recognised by its address, as
    // names need not be unique.
    for (int i = 0; i < net_serverlistcount; i++)
        if (transport->address_compare(from, &net_serverlist[i].address) == 0)
            return;

    const int index = net_serverlistcount;
    ServerListEntry* entry = &net_serverlist[index];
    memset(entry, 0, sizeof *entry);
    snprintf(entry->name, sizeof entry->name, "%.15s", name);
    snprintf(entry->map, sizeof entry->map, "%.15s", map);
    entry->users = users;
    entry->max_users = max_users;
    if (version != NET_CONTROL_VERSION) {
        // An incompatible server stays listed, marked by the star.
        char marked[sizeof entry->name];
        // The name is cut to 14 characters to leave room for the star and the terminator. It is
        // built in a second buffer because snprintf must not read from the one it writes.
        snprintf(marked, sizeof marked, "*%.14s", entry->name);
        snprintf(entry->name, sizeof entry->name, "%s", marked);
    }
    entry->address = *from;
    entry->driver = NET_DRIVER_DATAGRAM;
    entry->transport = transport_index;
    snprintf(entry->address_text, sizeof entry->address_text, "%s", transport->address_to_string(from));
    // Counted before the name is made unique, so MakeNameUnique meets the new entry in its loop
    // too and needs the index to skip it.
    net_serverlistcount++;
    MakeNameUnique(entry, index);
}

static void Dgram_ReadSearchReplies(int broadcast, int transport_index)
{
    TransportDriver* transport = &net_transport_drivers[transport_index];
    NetAddress own;
    transport->get_socket_address(transport->control_socket, &own);
    // Only a call with broadcast set sends the request; the others just collect answers to an
    // earlier one.
    if (broadcast) {
        BeginControl(CTL_REQ_SERVERINFO);
        SZ_PutString(&control_message, NET_GAME_NAME);
        SZ_PutByte(&control_message, NET_CONTROL_VERSION);
        if (!control_message.overflowed) {
            // The header is written here because SendControl sends to one address, while this
            // packet goes out through the transport's broadcast.
            PutBigLong(control_data, DGF_CONTROL | static_cast<uint32_t>(control_message.cursize));
            transport->broadcast(transport->control_socket, control_data, control_message.cursize);
        }
    }
    for (int packets = 0; packets < DGRAM_CONTROL_PACKETS_PER_CHECK; packets++) {
        NetAddress from;
        const int length = ReadIntoInMessage(transport, transport->control_socket, &from);
        if (length <= 0)
            break;
        if (length < 4)
            continue;
        // A broadcast can come back to its sender, and the machine's own request is no server's
        // reply.
        if (transport->address_compare(&from, &own) == 0)
            continue;
        // With a full list the packets are still read and discarded, so they are not left in the
        // socket for a later search.
        if (net_serverlistcount >= NET_SERVERLIST_SIZE)
            continue;
        if (!ValidControlHeader(length))
            continue;
        if (NetMsg_ReadByte() != CTL_REP_SERVERINFO)
            continue;
        ReadSearchReply(transport_index, &from);
    }
}

void Dgram_FindHosts(int broadcast)
{
    for (int i = 0; i < net_numtransports; i++) {
        if (net_serverlistcount >= NET_SERVERLIST_SIZE)
            break;
        if (net_transport_drivers[i].initialised)
            Dgram_ReadSearchReplies(broadcast, i);
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown.

int Dgram_Startup()
{
    // Registered before the -nolan test, so the command exists even when this driver does not
    // start.
    Cmd_AddCommand("net_stats", Dgram_NetStats_f);
    if (Args_Find("-nolan"))
        return -1;
    for (int i = 0; i < net_numtransports; i++) {
        TransportDriver* transport = &net_transport_drivers[i];
        const int control = transport->init();
        // A transport that fails to start keeps initialised at 0, and the loops over the table
        // pass it by. The driver itself reports success even if none started.
        if (control == -1)
            continue;
        transport->initialised = 1;
        transport->control_socket = control;
    }
    Cmd_AddCommand("test", Dgram_Test_f);
    Cmd_AddCommand("test2", Dgram_Test2_f);
    return 0;
}

void Dgram_SetListen(int state)
{
    for (int i = 0; i < net_numtransports; i++)
        if (net_transport_drivers[i].initialised)
            net_transport_drivers[i].listen(state);
}

static void Dgram_EndQueries();

// A stopped driver keeps nothing: the next start finds no query, counter or address of the
// last one.
void Dgram_Stop()
{
    // Must come before the transports shut down: it closes the query sockets through them.
    Dgram_EndQueries();
    for (int i = 0; i < net_numtransports; i++) {
        if (!net_transport_drivers[i].initialised)
            continue;
        net_transport_drivers[i].shutdown();
        net_transport_drivers[i].initialised = 0;
        net_transport_drivers[i].control_socket = 0;
    }
    net_udp_available = 0;
    net_ipx_available = 0;
    packetsSent = 0;
    packetsReSent = 0;
    packetsReceived = 0;
    receivedDuplicateCount = 0;
    shortPacketCount = 0;
    droppedDatagrams = 0;
    SZ_Reset(&control_message);
}

// ---------------------------------------------------------------------------------------------
// Commands.

static void PrintSocketStats(const ksocket* sock)
{
    Console_Printf("canSend = %4u   \n", static_cast<unsigned>(sock->can_send));
    Console_Printf("sendSeq = %4u   ", sock->send_sequence);
    Console_Printf("recvSeq = %4u   \n", sock->receive_sequence);
    Console_Printf("\n");
}

void Dgram_NetStats_f()
{
    // uint64_t is not the same type on every platform, so the cast makes the argument fit %llu.
    auto Count = [](uint64_t counter) { return static_cast<unsigned long long>(counter); };
    if (Cmd_ArgCount() == 1) {
        Console_Printf("unreliable messages sent   = %llu\n", Count(net_unreliable_sent));
        Console_Printf("unreliable messages recv   = %llu\n", Count(net_unreliable_received));
        Console_Printf("reliable messages sent     = %llu\n", Count(net_messages_sent));
        Console_Printf("reliable messages received = %llu\n", Count(net_messages_received));
        Console_Printf("packetsSent                = %llu\n", Count(packetsSent));
        Console_Printf("packetsReSent              = %llu\n", Count(packetsReSent));
        Console_Printf("packetsReceived            = %llu\n", Count(packetsReceived));
        Console_Printf("receivedDuplicateCount     = %llu\n", Count(receivedDuplicateCount));
        Console_Printf("shortPacketCount           = %llu\n", Count(shortPacketCount));
        Console_Printf("droppedDatagrams           = %llu\n", Count(droppedDatagrams));
        return;
    }
    if (COM_CompareStrings(Cmd_ArgAt(1), "*") == 0) {
        for (const ksocket* sock = net_socketsinuse; sock; sock = sock->next)
            PrintSocketStats(sock);
        // The free pool is printed as well, so the figures of a closed connection can be looked up
        // until it is used again.
        for (const ksocket* sock = net_socketpool; sock; sock = sock->next)
            PrintSocketStats(sock);
        return;
    }
    for (const ksocket* sock = net_socketsinuse; sock; sock = sock->next) {
        if (COM_CompareNoCase(Cmd_ArgAt(1), sock->address_text) == 0) {
            PrintSocketStats(sock);
            return;
        }
    }
    for (const ksocket* sock = net_socketpool; sock; sock = sock->next) {
        if (COM_CompareNoCase(Cmd_ArgAt(1), sock->address_text) == 0) {
            PrintSocketStats(sock);
            return;
        }
    }
}

// The state of the background queries.
struct QueryState {
    int in_progress;
    int transport;
    int socket;
    int polls_left;
    NetAddress address;
};
static QueryState test_state = {0, 0, -1, 0, {}};
static QueryState test2_state = {0, 0, -1, 0, {}};
static constexpr int TEST_POLLS = 20;
static constexpr int TEST_DEFAULT_REQUESTS = 16;
static constexpr double TEST_POLL_DELAY = 0.1;
static constexpr double TEST2_POLL_DELAY = 0.05;
static void Dgram_TestPoll(void*);
static void Dgram_Test2Poll(void*);
// These are linked into the poll list through their own next field, so one must not be queued
// again while it is still there. The in_progress test in each command guards against that.
static PollProcedure test_poll_proc = {nullptr, 0.0, Dgram_TestPoll, nullptr};
static PollProcedure test2_poll_proc = {nullptr, 0.0, Dgram_Test2Poll, nullptr};

// The host of a query: a listed server of this driver by name (its players are the request
// count), else the first transport that resolves the text. False when none does.
static bool FindQueryHost(const char* host, QueryState* state, int* requests)
{
    *requests = TEST_DEFAULT_REQUESTS;
    // Listed servers come first, because a name from the search need not be one that a transport
    // can resolve. The name has to be the listed one, including any star or digit added to it.
    for (int i = 0; i < net_serverlistcount; i++) {
        const ServerListEntry* entry = &net_serverlist[i];
        if (entry->driver != NET_DRIVER_DATAGRAM || COM_CompareNoCase(host, entry->name) != 0)
            continue;
        state->transport = entry->transport;
        state->address = entry->address;
        *requests = entry->max_users;
        return true;
    }
    for (int i = 0; i < net_numtransports; i++) {
        if (!net_transport_drivers[i].initialised)
            continue;
        if (net_transport_drivers[i].address_from_name(host, &state->address) == 0) {
            state->transport = i;
            return true;
        }
    }
    return false;
}

void Dgram_Test_f()
{
    if (test_state.in_progress)
        return;
    const char* host = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : "";
    int requests;
    if (!FindQueryHost(host, &test_state, &requests))
        return;
    TransportDriver* transport = &net_transport_drivers[test_state.transport];
    test_state.socket = transport->open_socket(0);
    // in_progress is set only after this, so a failed open leaves the command ready to be used
    // again.
    if (test_state.socket == -1)
        return;
    test_state.in_progress = 1;
    test_state.polls_left = TEST_POLLS;
    // All requests go out at once, one per player number from 0. The server does not answer
    // numbers beyond its active players, so fewer replies than requests is normal.
    for (int i = 0; i < requests; i++) {
        BeginControl(CTL_REQ_PLAYERINFO);
        SZ_PutByte(&control_message, i);
        SendControl(transport, test_state.socket, &test_state.address);
    }
    NET_QueuePollProcedure(&test_poll_proc, TEST_POLL_DELAY);
}

static void Dgram_TestPoll(void*)
{
    TransportDriver* transport = &net_transport_drivers[test_state.transport];
    for (int packets = 0; packets < DGRAM_CONTROL_PACKETS_PER_CHECK; packets++) {
        NetAddress from;
        const int length = ReadIntoInMessage(transport, test_state.socket, &from);
        // An empty socket, a read error and a malformed packet all end this poll, not the query;
        // later polls go on reading.
        if (!ValidControlHeader(length))
            break;
        if (NetMsg_ReadByte() != CTL_REP_PLAYERINFO) {
            Console_Printf("Unexpected repsonse to Player Info request\n");
            continue;
        }
        NetMsg_ReadByte();  // the player index
        char name[32];
        snprintf(name, sizeof name, "%s", NetMsg_ReadString());
        const int colours = NetMsg_ReadLong();
        const int frags = NetMsg_ReadLong();
        const int seconds = NetMsg_ReadLong();
        char address[64];
        snprintf(address, sizeof address, "%s", NetMsg_ReadString());
        // One number holds both colours: 77 prints as 4 and 13, from 77 / 16 and the remainder.
        // Time is in whole minutes, so 150 seconds print as 2.
        Console_Printf("%s\n  frags:%3i  colors:%u %u  time:%u\n  %s\n", name, frags,
                       static_cast<unsigned>(colours) >> 4, static_cast<unsigned>(colours) & 0x0f,
                       static_cast<unsigned>(seconds) / 60, address);
    }
    // Replies carry no end mark, so the query ends by count: 20 polls, 0.1 seconds apart, keep the
    // socket open for about two seconds. The twentieth poll brings the count to 0 and closes it.
    if (--test_state.polls_left > 0) {
        NET_QueuePollProcedure(&test_poll_proc, TEST_POLL_DELAY);
        return;
    }
    transport->close_socket(test_state.socket);
    test_state.socket = -1;
    test_state.in_progress = 0;
}

static void SendRuleRequest(const char* previous)
{
    TransportDriver* transport = &net_transport_drivers[test2_state.transport];
    BeginControl(CTL_REQ_RULEINFO);
    SZ_PutString(&control_message, previous);
    SendControl(transport, test2_state.socket, &test2_state.address);
}

// Lists a server's rules as a chain: this sends an empty name for the first rule, and
// Dgram_Test2Poll asks for the next with each name it receives, so one request is out at a time.
void Dgram_Test2_f()
{
    if (test2_state.in_progress)
        return;
    const char* host = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : "";
    int requests;
    if (!FindQueryHost(host, &test2_state, &requests))
        return;
    TransportDriver* transport = &net_transport_drivers[test2_state.transport];
    test2_state.socket = transport->open_socket(0);
    if (test2_state.socket == -1)
        return;
    test2_state.in_progress = 1;
    SendRuleRequest("");
    NET_QueuePollProcedure(&test2_poll_proc, TEST2_POLL_DELAY);
}

static void Dgram_Test2Poll(void*)
{
    TransportDriver* transport = &net_transport_drivers[test2_state.transport];
    NetAddress from;
    const int length = ReadIntoInMessage(transport, test2_state.socket, &from);
    // Nothing has arrived yet, so look again at the next poll. A read error is negative and falls
    // through to the test below, which ends the query.
    if (length == 0) {
        NET_QueuePollProcedure(&test2_poll_proc, TEST2_POLL_DELAY);
        return;
    }
    if (!ValidControlHeader(length) || NetMsg_ReadByte() != CTL_REP_RULEINFO) {
        Console_Printf("Unexpected repsonse to Rule Info request\n");
    } else {
        char name[256];
        snprintf(name, sizeof name, "%s", NetMsg_ReadString());
        // An empty name is the server's end of the list and falls through to the close below, as a
        // bad reply does.
        if (name[0]) {
            char value[256];
            snprintf(value, sizeof value, "%s", NetMsg_ReadString());
            Console_Printf("%-16.16s  %-16.16s\n", name, value);
            SendRuleRequest(name);
            NET_QueuePollProcedure(&test2_poll_proc, TEST2_POLL_DELAY);
            return;
        }
    }
    transport->close_socket(test2_state.socket);
    test2_state.socket = -1;
    test2_state.in_progress = 0;
}

// Closes the sockets of queries still waiting for replies (their poll procedures are dropped
// with the net layer's list).
static void Dgram_EndQueries()
{
    QueryState* const states[] = {&test_state, &test2_state};
    for (QueryState* state : states) {
        // Only a running query owns a socket. The reset then restores the idle values for both, so
        // the commands work again after the next start.
        if (state->in_progress)
            net_transport_drivers[state->transport].close_socket(state->socket);
        *state = {0, 0, -1, 0, {}};
    }
}
