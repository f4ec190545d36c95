// The datagram protocol over an in-memory transport pair that loses, duplicates and reorders
// packets on demand: reliable messages of every size arrive whole and once, unreliable gaps
// and stale datagrams are counted, and malformed packets are dropped.
#include "tests/net/net_fixture.h"

#include "foundation/host.h"
#include "net/net_dgrm.h"
#include "net/net_transport.h"

#include <deque>

namespace {

// Two endpoints, sockets 1 and 2, each with its queue of arriving packets. An address is
// family 2 with the endpoint's socket number as its port.
struct Packet {
    std::vector<uint8_t> bytes;
    NetAddress from;
};

enum class Fault { None, Loss, Duplication, Reordering, All, FirstAckLost };

// Socket 4 stands for a server's accept socket, 5 for the socket it opens for a new client.
constexpr int ACCEPT_SOCKET = 4;
constexpr int CLIENT_SOCKET = 5;
constexpr int MEMORY_SOCKETS = 8;

struct MemoryNet {
    std::deque<Packet> queues[MEMORY_SOCKETS];
    std::vector<Packet> sent_by[MEMORY_SOCKETS];  // every packet each endpoint wrote, in order
    Fault fault = Fault::None;
    int writes = 0;
    bool first_ack_lost = false;
    std::deque<std::pair<int, Packet>> held;  // packets held back until after the next one
    bool peer_acknowledges = false;  // endpoint 2 answers every reliable fragment at once
};
MemoryNet memnet;

NetAddress AddressOf(int socket)
{
    NetAddress address{};
    address.family = NET_FAMILY_INET;
    address.data[0] = 0;
    address.data[1] = uint8_t(socket);
    address.data[2] = 10;
    return address;
}

int SocketOf(const NetAddress* address)
{
    return address->data[1];
}

void Deliver(int to, const Packet& packet)
{
    if (to >= 1 && to < MEMORY_SOCKETS)
        memnet.queues[to].push_back(packet);
}

int MemWrite(int socket, const uint8_t* data, int length, NetAddress* to)
{
    Packet packet{std::vector<uint8_t>(data, data + length), AddressOf(socket)};
    memnet.sent_by[socket].push_back(packet);
    if (memnet.peer_acknowledges && SocketOf(to) == 2 && length >= 8 && (data[1] & 0x01)) {
        std::vector<uint8_t> ack = {0x00, 0x02, 0x00, 0x08, data[4], data[5], data[6], data[7]};
        memnet.queues[socket].push_back(Packet{ack, AddressOf(2)});
        return length;
    }
    const int n = memnet.writes++;
    const int target = SocketOf(to);
    const bool is_ack = length == 8 && (data[1] & 0x02);
    Fault fault = memnet.fault;
    if (fault == Fault::FirstAckLost) {
        if (is_ack && !memnet.first_ack_lost) {
            memnet.first_ack_lost = true;
            return length;
        }
        fault = Fault::None;
    }
    const bool lose = (fault == Fault::Loss || fault == Fault::All) && n % 3 == 1;
    const bool duplicate = (fault == Fault::Duplication || fault == Fault::All) && n % 2 == 0;
    const bool reorder = (fault == Fault::Reordering || fault == Fault::All) && n % 4 == 2;
    if (lose)
        return length;
    if (reorder) {
        memnet.held.push_back({target, packet});
        return length;
    }
    Deliver(target, packet);
    if (duplicate)
        Deliver(target, packet);
    while (!memnet.held.empty()) {
        Deliver(memnet.held.front().first, memnet.held.front().second);
        memnet.held.pop_front();
    }
    return length;
}

int MemRead(int socket, uint8_t* buffer, int length, NetAddress* from)
{
    auto& queue = memnet.queues[socket];
    if (queue.empty())
        return 0;
    Packet packet = queue.front();
    queue.pop_front();
    const int n = int(packet.bytes.size()) < length ? int(packet.bytes.size()) : length;
    memcpy(buffer, packet.bytes.data(), n);
    *from = packet.from;
    return n;
}

int MemCompare(NetAddress* a, NetAddress* b)
{
    if (memcmp(a, b, sizeof *a) == 0)
        return 0;
    return memcmp(a->data + 2, b->data + 2, 12) == 0 ? 1 : -1;
}

int MemClose(int) { return 0; }
int MemAcceptPending() { return memnet.queues[ACCEPT_SOCKET].empty() ? -1 : ACCEPT_SOCKET; }
int MemOpen(int) { return CLIENT_SOCKET; }
int MemConnect(int, NetAddress*) { return 0; }
int MemPort(NetAddress* address) { return SocketOf(address); }
int MemSocketAddress(int socket, NetAddress* address)
{
    *address = AddressOf(socket);
    return 0;
}
const char* MemText(NetAddress* address)
{
    static char text[32];
    snprintf(text, sizeof text, "mem:%d", SocketOf(address));
    return text;
}

// The test clock: a counter in milliseconds that the test moves on.
uint64_t fake_ms = 0;
bool fake_clock_runs = false;  // every reading moves the clock on by a millisecond
uint64_t FakeCounter() { return fake_clock_runs ? ++fake_ms : fake_ms; }

class DgramTest : public NetTest {
protected:
    ksocket* sender = nullptr;
    ksocket* receiver = nullptr;
    TransportDriver saved_transport = {};

    void SetUp() override
    {
        SysWin_SetClockSource(FakeCounter, 1000);
        StartNet({"-nolan"});
        memnet = MemoryNet{};
        TransportDriver& t = net_transport_drivers[0];
        saved_transport = t;
        t = TransportDriver{};
        t.name = "memory";
        t.initialised = 1;
        t.shutdown = [] {};
        t.read = MemRead;
        t.write = MemWrite;
        t.close_socket = MemClose;
        t.address_compare = MemCompare;
        t.address_to_string = MemText;
        t.get_socket_address = MemSocketAddress;
        t.check_new_connection = MemAcceptPending;
        t.open_socket = MemOpen;
        t.connect = MemConnect;
        t.get_port = MemPort;
        t.control_socket = 3;
        net_currentdriver = NET_DRIVER_DATAGRAM;
        sender = Open(1, 2);
        receiver = Open(2, 1);
        developer.value = 1;
    }
    // The net layer's shutdown closes the connections through the memory transport (and
    // stops it, which does nothing); the real transport comes back after it.
    void TearDown() override
    {
        NetTest::TearDown();
        net_transport_drivers[0] = saved_transport;
    }

    static ksocket* Open(int socket, int peer)
    {
        ksocket* sock = NET_AllocKSocket();
        EXPECT_NE(sock, nullptr);
        sock->driver = NET_DRIVER_DATAGRAM;
        sock->transport = 0;
        sock->socket = socket;
        sock->address = AddressOf(peer);
        return sock;
    }

    static void Tick() { fake_ms += 300; }

    // Sends each message reliably from sender to receiver, running both ends until every one
    // arrived or the rounds ran out; returns what arrived, in order.
    std::vector<std::vector<uint8_t>> Transfer(const std::vector<std::vector<uint8_t>>& messages)
    {
        std::vector<std::vector<uint8_t>> arrived;
        size_t next = 0;
        for (int round = 0; round < 400 && arrived.size() < messages.size(); round++) {
            if (next < messages.size() && NET_ReliableReady(sender)) {
                TestMessage message(messages[next++]);
                EXPECT_EQ(NET_SendMessage(sender, &message.buffer), 1);
            }
            EXPECT_GE(NET_GetMessage(sender), 0);
            int result;
            while ((result = NET_GetMessage(receiver)) != 0) {
                EXPECT_EQ(result, 1);
                if (result != 1)
                    return arrived;
                arrived.push_back(InMessageBytes());
            }
            Tick();
        }
        // Let the last acknowledgements arrive, so the sender ends ready again.
        for (int round = 0; round < 20 && !NET_ReliableReady(sender); round++) {
            NET_GetMessage(sender);
            while (NET_GetMessage(receiver) == 1)
                arrived.push_back(InMessageBytes());
            Tick();
        }
        return arrived;
    }

    // Puts a raw packet into the receiver's queue, as if the sender had written it.
    static void Inject(std::vector<uint8_t> bytes, int from_socket = 1)
    {
        memnet.queues[2].push_back(Packet{std::move(bytes), AddressOf(from_socket)});
    }
    static std::vector<uint8_t> Header(uint32_t flags, int length, uint32_t sequence)
    {
        const uint32_t word = flags | uint32_t(length);
        return {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word),
                uint8_t(sequence >> 24), uint8_t(sequence >> 16), uint8_t(sequence >> 8), uint8_t(sequence)};
    }
    static std::vector<uint8_t> Unreliable(uint32_t sequence, std::vector<uint8_t> data)
    {
        std::vector<uint8_t> packet = Header(DGF_UNRELIABLE, int(data.size()) + 8, sequence);
        packet.reserve(packet.size() + data.size());
        packet.insert(packet.end(), data.begin(), data.end());
        return packet;
    }
};

struct SizeCase {
    int size;
    Fault fault;
};

class DgramSizeTest : public DgramTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(DgramSizeTest, ReliableMessagesArriveWholeAndOnce)
{
    const SizeCase c = GetParam();
    memnet.fault = c.fault;
    // Two messages back to back: the second shows the sequences carry on across messages.
    const std::vector<std::vector<uint8_t>> messages = {PatternBytes(c.size, 1), PatternBytes(c.size, 2)};
    const auto arrived = Transfer(messages);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_TRUE(arrived[0] == messages[0]);
    EXPECT_TRUE(arrived[1] == messages[1]);
    EXPECT_EQ(NET_ReliableReady(sender), 1);
    EXPECT_EQ(NET_GetMessage(receiver), 0);
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndFaults, DgramSizeTest,
    testing::Values(SizeCase{1, Fault::None}, SizeCase{8000, Fault::None}, SizeCase{8001, Fault::None},
                    SizeCase{12000, Fault::None}, SizeCase{16384, Fault::None}, SizeCase{1, Fault::All},
                    SizeCase{8000, Fault::Loss}, SizeCase{8001, Fault::Duplication},
                    SizeCase{12000, Fault::Reordering}, SizeCase{16384, Fault::All},
                    SizeCase{16384, Fault::Loss}, SizeCase{12000, Fault::All}));

// The fragments on the wire: 8000 bytes at most each, DGF_END on the last only.
TEST_F(DgramTest, FragmentsAreCutAt8000BytesWithEndOnTheLast)
{
    const struct {
        int size;
        std::vector<int> fragments;
    } cases[] = {{8000, {8000}}, {8001, {8000, 1}}, {12000, {8000, 4000}}, {16384, {8000, 8000, 384}}};
    for (const auto& c : cases) {
        memnet.sent_by[1].clear();
        ASSERT_EQ(Transfer({PatternBytes(c.size, 3)}).size(), 1u) << c.size;
        std::vector<int> seen;
        std::vector<bool> ends;
        for (const Packet& p : memnet.sent_by[1]) {
            const uint32_t word = uint32_t(p.bytes[0]) << 24 | uint32_t(p.bytes[1]) << 16 |
                                  uint32_t(p.bytes[2]) << 8 | p.bytes[3];
            ASSERT_TRUE(word & DGF_RELIABLE);
            EXPECT_EQ(int(word & 0xffff), int(p.bytes.size()));
            seen.push_back(int(p.bytes.size()) - 8);
            ends.push_back((word & DGF_END) != 0);
        }
        EXPECT_EQ(seen, c.fragments) << c.size;
        for (size_t i = 0; i < ends.size(); i++)
            EXPECT_EQ(ends[i], i + 1 == ends.size()) << c.size << " fragment " << i;
    }
}

TEST_F(DgramTest, LostAcknowledgementIsAnsweredAgainAndTheMessageDeliveredOnce)
{
    memnet.fault = Fault::FirstAckLost;
    const auto arrived = Transfer({PatternBytes(100, 4)});
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(receivedDuplicateCount, 1);
    EXPECT_GE(packetsReSent, 1);
    EXPECT_EQ(NET_ReliableReady(sender), 1);
}

TEST_F(DgramTest, UnreliableGapsAreCountedAndStaleDatagramsDropped)
{
    Inject(Unreliable(5, {0x55}));
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    EXPECT_EQ(InMessageBytes(), std::vector<uint8_t>{0x55});
    EXPECT_EQ(droppedDatagrams, 5);  // 0..4 never came

    Inject(Unreliable(9, {0x99}));
    MarkLog();
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    EXPECT_EQ(droppedDatagrams, 8);
    EXPECT_NE(Log().find("Dropped 3 datagram(s)\n"), std::string::npos);

    Inject(Unreliable(7, {0x77}));
    MarkLog();
    EXPECT_EQ(NET_GetMessage(receiver), 0);
    EXPECT_NE(Log().find("Got a stale datagram\n"), std::string::npos);

    Inject(Unreliable(10, {0xaa}));
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    EXPECT_EQ(InMessageBytes(), std::vector<uint8_t>{0xaa});
    EXPECT_EQ(droppedDatagrams, 8);
}

TEST_F(DgramTest, StaleDatagramIsDroppedAndTheReadGoesOn)
{
    Inject(Unreliable(5, {0x55}));
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    Inject(Unreliable(3, {0x33}));
    Inject(Unreliable(6, {0x66}));
    MarkLog();
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    EXPECT_EQ(InMessageBytes(), std::vector<uint8_t>{0x66});
    EXPECT_NE(Log().find("Got a stale datagram\n"), std::string::npos);
}

// Datagrams forged with the peer's address and a sequence far ahead: the peer's own datagrams
// keep arriving, and the dropped-datagram count neither takes the jump nor overflows.
TEST_F(DgramTest, ForgedFarAheadDatagramsAreDroppedAndTheRealOnesKeepComing)
{
    Inject(Unreliable(0, {0x00}));
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    Inject(Unreliable(0x7fffffff, {0xf1}));
    Inject(Unreliable(0x80000001, {0xf2}));
    Inject(Unreliable(0xffffffff, {0xf3}));
    Inject(Unreliable(1, {0x01}));
    Inject(Unreliable(2, {0x02}));
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    EXPECT_EQ(InMessageBytes(), std::vector<uint8_t>{0x01});
    ASSERT_EQ(NET_GetMessage(receiver), 2);
    EXPECT_EQ(InMessageBytes(), std::vector<uint8_t>{0x02});
    EXPECT_EQ(NET_GetMessage(receiver), 0);
    EXPECT_EQ(droppedDatagrams, 0u);
}

// How far a sequence may jump grows with the time since the last datagram taken, so a peer
// whose datagrams were lost for a while is followed again.
TEST_F(DgramTest, AJumpAheadIsTakenOnlyWithinWhatTheTimeSinceTheLastAllows)
{
    const struct {
        const char* what;
        uint64_t waited_ms;
        uint32_t jump;
        bool taken;
    } cases[] = {
        {"a short jump at once", 0, 200, true},
        {"a long jump at once", 0, 5000, false},
        {"a long jump after three seconds of loss", 3000, 20000, true},
        {"a jump no sender makes in three seconds", 3000, 40000, false},
    };
    uint32_t next = 0;
    for (const auto& c : cases) {
        fake_ms += c.waited_ms;
        const uint32_t sequence = next + c.jump;
        Inject(Unreliable(sequence, {0xee}));
        const uint64_t dropped_before = droppedDatagrams;
        EXPECT_EQ(NET_GetMessage(receiver), c.taken ? 2 : 0) << c.what;
        EXPECT_EQ(droppedDatagrams - dropped_before, c.taken ? c.jump : 0u) << c.what;
        if (c.taken)
            next = sequence + 1;
        // The peer's next datagram is taken either way.
        Inject(Unreliable(next, {0x11}));
        EXPECT_EQ(NET_GetMessage(receiver), 2) << c.what;
        next++;
    }
}

TEST_F(DgramTest, UnreliableDatagramsTravelWithTheirOwnSequence)
{
    for (int i = 0; i < 3; i++) {
        TestMessage message(PatternBytes(700 + i, i));
        ASSERT_EQ(NET_SendUnreliable(sender, &message.buffer), 1);
        ASSERT_EQ(NET_GetMessage(receiver), 2);
        EXPECT_TRUE(InMessageBytes() == message.bytes);
    }
    EXPECT_EQ(droppedDatagrams, 0);
    TestMessage too_long(PatternBytes(8001, 0));
    EXPECT_EQ(NET_SendUnreliable(sender, &too_long.buffer), 0);
    EXPECT_EQ(NET_GetMessage(receiver), 0);
}

TEST_F(DgramTest, MalformedPacketsAreDroppedAndReadingGoesOn)
{
    const struct {
        const char* what;
        std::vector<uint8_t> packet;
        int from_socket;
    } cases[] = {
        {"shorter than a header", {0x00, 0x10, 0x00}, 1},
        {"header length below 8", Header(DGF_UNRELIABLE, 4, 0), 1},
        {"header length past the bytes", Header(DGF_UNRELIABLE, 40, 0), 1},
        {"header length of zero", Header(DGF_RELIABLE | DGF_END, 0, 0), 1},
        {"from a foreign address", Unreliable(0, {1, 2, 3}), 7},
        {"a control packet on a connection", Header(DGF_CONTROL, 8, 0), 1},
    };
    uint32_t sequence = 0;
    for (const auto& c : cases) {
        Inject(c.packet, c.from_socket);
        Inject(Unreliable(sequence, {uint8_t(sequence), 0xee}));
        ASSERT_EQ(NET_GetMessage(receiver), 2) << c.what;
        EXPECT_EQ(InMessageBytes(), (std::vector<uint8_t>{uint8_t(sequence), 0xee})) << c.what;
        sequence++;
    }
    EXPECT_EQ(droppedDatagrams, 0);
    EXPECT_EQ(shortPacketCount, 4);
}

TEST_F(DgramTest, ReassemblyPastTheReceiveBufferDropsTheConnection)
{
    // Three fragments of 8000 bytes without an end: the third no longer fits.
    for (uint32_t sequence = 0; sequence < 3; sequence++) {
        std::vector<uint8_t> packet = Header(DGF_RELIABLE, 8008, sequence);
        packet.resize(8008, uint8_t(sequence));
        Inject(packet);
    }
    EXPECT_EQ(NET_GetMessage(receiver), -1);
    NET_CloseConnection(receiver);
    EXPECT_EQ(receiver->disconnected, 1);
}

TEST_F(DgramTest, MessagesLongerThanTheNetBuffersAreRefused)
{
    TestMessage message(PatternBytes(NET_MAXMESSAGE + 1, 0));
    MarkLog();
    EXPECT_EQ(NET_SendMessage(sender, &message.buffer), -1);
    EXPECT_NE(Log().find("NET_SendMessage: message of 16385 bytes"), std::string::npos);
    EXPECT_EQ(NET_ReliableReady(sender), 1);
    EXPECT_TRUE(memnet.sent_by[1].empty());
}

TEST_F(DgramTest, SilentConnectionTimesOut)
{
    EXPECT_EQ(NET_GetMessage(receiver), 0);
    fake_ms += 301 * 1000;
    EXPECT_EQ(NET_GetMessage(receiver), -1);
    EXPECT_EQ(receiver->disconnected, 1);
}

// A bare connect request is answered with a connection whose peer then says nothing: it is
// dropped after a few seconds. A peer that answered once keeps the full message timeout.
TEST_F(DgramTest, ConnectionNeverHeardFromIsDroppedAfterAFewSeconds)
{
    ksocket* heard = Open(3, 6);
    memnet.queues[3].push_back(Packet{Header(DGF_ACK, 8, 0), AddressOf(6)});
    fake_ms += 4000;
    EXPECT_EQ(NET_GetMessage(receiver), 0);
    EXPECT_EQ(NET_GetMessage(heard), 0);
    fake_ms += 1500;
    EXPECT_EQ(NET_GetMessage(receiver), -1);
    EXPECT_EQ(receiver->disconnected, 1);
    EXPECT_EQ(NET_GetMessage(heard), 0);
    fake_ms += 290 * 1000;
    EXPECT_EQ(NET_GetMessage(heard), 0);
    fake_ms += 10 * 1000;
    EXPECT_EQ(NET_GetMessage(heard), -1);
}

TEST_F(DgramTest, SendToAllWaitsForAcknowledgementsUntilItsTimeRunsOut)
{
    memnet.peer_acknowledges = true;
    ksocket* silent = Open(3, 4);  // its peer never answers
    ClientSlot* slots = server_persistent.slots;
    slots[0].active = 1;
    slots[0].connection = sender;
    slots[1].active = 1;
    slots[1].connection = silent;
    slots[2].active = 0;
    slots[2].connection = receiver;  // inactive: takes no part
    TestMessage message({0x02});
    fake_clock_runs = true;
    const uint64_t start = fake_ms;
    EXPECT_EQ(NET_SendToAll(&message.buffer, 1), 1);
    fake_clock_runs = false;
    EXPECT_GE(fake_ms - start, 1000u);
    EXPECT_LT(fake_ms - start, 1500u);
    EXPECT_EQ(NET_ReliableReady(sender), 1);
    EXPECT_EQ(NET_ReliableReady(silent), 0);
    EXPECT_TRUE(memnet.sent_by[2].empty());
}

// A server-info reply as a LAN search reads it.
std::vector<uint8_t> ServerInfoReply(const std::string& name, int version)
{
    std::vector<uint8_t> payload = {CTL_REP_SERVERINFO};
    for (const std::string& text : {std::string("10.0.0.9:26000"), name, std::string("e1m1")}) {
        payload.insert(payload.end(), text.begin(), text.end());
        payload.push_back(0);
    }
    payload.insert(payload.end(), {1, 8, uint8_t(version)});
    const uint32_t length = uint32_t(payload.size()) + 4;
    std::vector<uint8_t> packet = {0x80, 0x00, uint8_t(length >> 8), uint8_t(length)};
    packet.reserve(length);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

std::vector<uint8_t> ControlPacket(std::vector<uint8_t> payload)
{
    const uint32_t length = uint32_t(payload.size()) + 4;
    std::vector<uint8_t> packet = {0x80, 0x00, uint8_t(length >> 8), uint8_t(length)};
    packet.reserve(length);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// 10,000 packets of junk ahead of a connect request at the accept socket: one check for new
// connections works through all of them and accepts the client.
TEST_F(DgramTest, AFloodOfControlPacketsIsWorkedOffInOneCheck)
{
    const std::vector<uint8_t> junk[] = {
        {0x80, 0x00},                                          // shorter than a header
        ControlPacket({0x7f, 1, 2, 3}),                        // an unknown code
        {0x80, 0x00, 0x00, 0x40, CTL_REQ_CONNECT},             // a length that is not the packet's
        ControlPacket({CTL_REQ_SERVERINFO, 'X', 0, 3}),        // another game
        ControlPacket({CTL_REQ_CONNECT, 'K', 'E', 'L', 'V', 'O', 0, 2}),  // another version
    };
    for (int i = 0; i < 10000; i++)
        memnet.queues[ACCEPT_SOCKET].push_back(Packet{junk[i % 5], AddressOf(7)});
    memnet.queues[ACCEPT_SOCKET].push_back(
        Packet{ControlPacket({CTL_REQ_CONNECT, 'K', 'E', 'L', 'V', 'O', 0, 3}), AddressOf(6)});

    ksocket* accepted = Dgram_AcceptPending();
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->socket, CLIENT_SOCKET);
    EXPECT_STREQ(accepted->address_text, "mem:6");
    EXPECT_TRUE(memnet.queues[ACCEPT_SOCKET].empty());
    // The accept went to the client, with the port of its own socket.
    ASSERT_FALSE(memnet.queues[6].empty());
    EXPECT_EQ(memnet.queues[6].back().bytes,
              ControlPacket({CTL_REP_ACCEPT, CLIENT_SOCKET, 0, 0, 0}));
    EXPECT_EQ(Dgram_AcceptPending(), nullptr);
}

TEST_F(DgramTest, SearchRepliesAreListedUnderUniqueNames)
{
    const struct {
        std::vector<std::string> names;  // one reply each, from its own address
        std::vector<std::string> listed;
    } cases[] = {
        {{"arena", "arena"}, {"arena", "arena0"}},
        {{"srv8", "srv8"}, {"srv8", "srv9"}},
        {{"srv9", "SRV9", "srv90"}, {"srv9", "SRV90", "srv91"}},
        {{"", ""}, {"", "0"}},
        {{"fifteen_chars_x", "fifteen_chars_x"}, {"fifteen_chars_x", "fifteen_chars_y"}},
    };
    for (const auto& c : cases) {
        net_serverlistcount = 0;
        for (size_t i = 0; i < c.names.size(); i++)
            memnet.queues[3].push_back(Packet{ServerInfoReply(c.names[i], 3), AddressOf(int(10 + i))});
        Dgram_FindHosts(0);
        ASSERT_EQ(net_serverlistcount, int(c.listed.size()));
        for (size_t i = 0; i < c.listed.size(); i++) {
            EXPECT_EQ(net_serverlist[i].name, c.listed[i]);
            EXPECT_STREQ(net_serverlist[i].map, "e1m1");
            EXPECT_EQ(net_serverlist[i].users, 1);
            EXPECT_EQ(net_serverlist[i].max_users, 8);
        }
    }
}

TEST_F(DgramTest, SearchSkipsKnownAddressesAndMarksOtherVersions)
{
    net_serverlistcount = 0;
    memnet.queues[3].push_back(Packet{ServerInfoReply("old", 2), AddressOf(10)});
    memnet.queues[3].push_back(Packet{ServerInfoReply("again", 3), AddressOf(10)});
    memnet.queues[3].push_back(Packet{ServerInfoReply("mine", 3), AddressOf(3)});  // this host
    std::vector<uint8_t> cut = ServerInfoReply("cut", 3);
    cut.resize(cut.size() - 2);
    memnet.queues[3].push_back(Packet{cut, AddressOf(11)});
    Dgram_FindHosts(0);
    ASSERT_EQ(net_serverlistcount, 1);
    EXPECT_STREQ(net_serverlist[0].name, "*old");
    EXPECT_STREQ(net_serverlist[0].address_text, "mem:10");
}

}  // namespace
