// The datagram driver on real UDP sockets, 127.0.0.1 only, ephemeral ports: the control
// packets a server answers, a client's connect against a scripted server, and a whole session
// between an engine server and an engine client in two processes.
#include "tests/net/net_fixture.h"

#include "client/keys.h"
#include "client/menu.h"
#include "foundation/cvar.h"
#include "net/net_dgrm.h"
#include "net/net_transport.h"
#include "net/net_udp.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "server/progs/progs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Exercises the datagram driver from both sides over real sockets. UdpTest starts a listening
// engine and keeps the port of its accept socket in server_port; Peer plays a remote program with
// raw packets framed by Control, and ScriptedServer plays the server for the engine's own connect.
// The in-process server answers from within NET_PollNewConnection, so code that waits for a reply
// has to keep calling it, as Peer::Receive does. The last test forks instead, which gives the
// engine server and the engine client separate copies of the net layer's global state.
constexpr uint32_t LOCALHOST = 0x7f000001;

// Puts the four byte control header before the payload. The length in its last two bytes is
// big-endian and counts the header too: a 5 byte payload gives 80 00 00 09.
std::vector<uint8_t> Control(std::vector<uint8_t> payload)
{
    const uint32_t length = uint32_t(payload.size()) + 4;
    std::vector<uint8_t> packet = {0x80, 0x00, uint8_t(length >> 8), uint8_t(length)};
    packet.reserve(length);
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

// Strings travel with their terminating zero, so an empty text still adds one byte.
void Append(std::vector<uint8_t>& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Low byte first, unlike the length in the packet header: 70000 is 0x11170 and becomes 70 11 01
// 00. The cast to unsigned makes the shift well defined for negative values.
void AppendLong(std::vector<uint8_t>& bytes, int value)
{
    for (int i = 0; i < 4; i++)
        bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}

// The payload is the request code, the terminated game name and one version byte. The server under
// test accepts version 3.
std::vector<uint8_t> ConnectRequest(int version)
{
    std::vector<uint8_t> payload = {CTL_REQ_CONNECT};
    Append(payload, "KELVO");
    payload.push_back(uint8_t(version));
    return Control(payload);
}

// A raw socket standing for a remote program.
struct Peer {
    // Port 0 makes the system pick a free one, so peers alive at the same time have different
    // addresses and the server can tell them apart.
    int socket = Plat_UdpOpen(LOCALHOST, 0, nullptr);
    ~Peer() { Plat_UdpClose(socket); }
    int Port() const
    {
        int port = 0;
        Plat_UdpLocalAddress(socket, nullptr, &port);
        return port;
    }
    // Being void lets it use ASSERT_EQ; a failed send ends this method and marks the test as
    // failed.
    void Send(const std::vector<uint8_t>& bytes, int port) const
    {
        ASSERT_EQ(Plat_UdpSend(socket, bytes.data(), int(bytes.size()), LOCALHOST, port), int(bytes.size()));
    }
    // The next datagram within a second, running the server's check for connections while
    // waiting; empty when none came.
    std::vector<uint8_t> Receive(std::vector<ksocket*>* accepted = nullptr, int* from_port = nullptr) const
    {
        uint8_t buffer[NET_MAXMESSAGE];
        // A thousand rounds with a sleep of 1 ms make up the second of waiting.
        for (int i = 0; i < 1000; i++) {
            // Polling before the receive lets the server answer a request that is already queued.
            // A new connection is handed to the caller only if it passed a list for it.
            ksocket* sock = NET_PollNewConnection();
            if (sock && accepted)
                accepted->push_back(sock);
            const int got = Plat_UdpReceive(socket, buffer, sizeof buffer, nullptr, from_port);
            // A datagram of length zero counts as received and gives the same empty vector as a
            // timeout.
            if (got >= 0)
                return std::vector<uint8_t>(buffer, buffer + got);
            Plat_SleepMilliseconds(1);
        }
        return {};
    }
};

class UdpTest : public NetTest {
protected:
    int server_port = 0;

    void SetUp() override
    {
        sys_dedicated = 0;
        // Port 0 lets the system choose a free port for the accept socket.
        net_default_port = 0;
        StartNet({"-ip", "127.0.0.1", "-listen"});
        // The tests need a bound accept socket, so a failed start ends the set-up here instead of
        // showing up later as missing replies.
        ASSERT_TRUE(net_connection_drivers[NET_DRIVER_DATAGRAM].initialised);
        ASSERT_NE(wins_accept_socket, -1);
        Plat_UdpLocalAddress(wins_accept_socket, nullptr, &server_port);
        ASSERT_GT(server_port, 0);
        // The host name and the map name set here are the ones a server info reply carries.
        Cvar_Set("hostname", "testhost");
        snprintf(server_state.name, sizeof server_state.name, "%s", "start");
        server_state.active = 1;
    }
};

TEST_F(UdpTest, ServerInfoQueryIsAnsweredByteExact)
{
    net_connectioncount = 2;
    Peer peer;
    std::vector<uint8_t> request = {CTL_REQ_SERVERINFO};
    Append(request, "KELVO");
    request.push_back(3);
    peer.Send(Control(request), server_port);

    std::vector<uint8_t> expected = {CTL_REP_SERVERINFO};
    Append(expected, "127.0.0.1:" + std::to_string(server_port));
    Append(expected, "testhost");
    Append(expected, "start");
    // Two connections as set above, the four client slots StartNet allows by default, and protocol
    // version 3.
    expected.insert(expected.end(), {2, 4, 3});
    EXPECT_EQ(peer.Receive(), Control(expected));
}

TEST_F(UdpTest, EmptyDatagramsDoNotBlockTheRequestsBehindThem)
{
    Peer peer;
    // Both empty datagrams queue at the accept socket ahead of the real request.
    peer.Send({}, server_port);
    peer.Send({}, server_port);
    std::vector<uint8_t> request = {CTL_REQ_RULEINFO};
    Append(request, "");
    peer.Send(Control(request), server_port);
    const std::vector<uint8_t> reply = peer.Receive();
    // Four header bytes and the code make five, so reply[4] below is the code.
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(reply[4], CTL_REP_RULEINFO);
}

// Junk queued ahead of a query at the accept socket: the server answers the query in the same
// check for new connections, not one packet a frame later.
TEST_F(UdpTest, QueryBehindAFloodOfJunkIsAnsweredInOneCheck)
{
    // A socket of its own for the junk keeps anything sent back to it away from the peer whose
    // reply is checked.
    Peer flooder;
    for (int i = 0; i < 200; i++)
        flooder.Send(Control({0x7f, uint8_t(i)}), server_port);
    Peer peer;
    std::vector<uint8_t> request = {CTL_REQ_SERVERINFO};
    Append(request, "KELVO");
    request.push_back(3);
    peer.Send(Control(request), server_port);
    Plat_SleepMilliseconds(50);  // everything has arrived

    // A single check, which returns null because a query opens no connection. Peer::Receive would
    // not do below: it polls again in each round and would hide a server that handles one packet
    // per check.
    EXPECT_EQ(NET_PollNewConnection(), nullptr);
    uint8_t buffer[NET_MAXMESSAGE];
    int got = PLAT_SOCKET_NONE;
    // Waits for the reply to cross the socket, without giving the server another turn.
    for (int i = 0; i < 500 && got == PLAT_SOCKET_NONE; i++) {
        got = Plat_UdpReceive(peer.socket, buffer, sizeof buffer, nullptr, nullptr);
        if (got == PLAT_SOCKET_NONE)
            Plat_SleepMilliseconds(1);
    }
    ASSERT_GT(got, 4);
    EXPECT_EQ(buffer[4], CTL_REP_SERVERINFO);
}

TEST_F(UdpTest, ConnectIsAcceptedOnItsOwnSocketAndARepeatGetsTheSameAnswer)
{
    Peer peer;
    std::vector<ksocket*> accepted;
    peer.Send(ConnectRequest(3), server_port);
    int from_port = 0;
    const std::vector<uint8_t> reply = peer.Receive(&accepted, &from_port);
    ASSERT_EQ(accepted.size(), 1u);
    // Header 4, code 1 and the port as a long of 4 bytes.
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(from_port, server_port);  // replies come from the accept socket
    // The port comes low byte first: 50 c3 00 00 reads as 0xc350, which is 50000.
    const int client_port = reply[5] | reply[6] << 8 | reply[7] << 16 | reply[8] << 24;
    EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.begin() + 5), (std::vector<uint8_t>{0x80, 0, 0, 9, 0x81}));
    EXPECT_NE(client_port, server_port);
    EXPECT_EQ(std::string(accepted[0]->address_text), "127.0.0.1:" + std::to_string(peer.Port()));

    // The same socket sends again, as a client does when the answer got lost. The server has to
    // know it by its address and repeat the port, without opening a second connection.
    peer.Send(ConnectRequest(3), server_port);
    EXPECT_EQ(peer.Receive(&accepted), reply);
    EXPECT_EQ(accepted.size(), 1u);

    // The new connection talks on its own port.
    std::vector<uint8_t> datagram = {0x00, 0x10, 0x00, 0x0b, 0, 0, 0, 0, 'a', 'b', 'c'};
    // Eight header bytes and three of payload give the length 0x0b, or 11. The 0x10 in the second
    // byte marks the datagram as unreliable, hence the result 2 below.
    peer.Send(datagram, client_port);
    int result = 0;
    // Zero means nothing has arrived yet; a message or an error ends the loop.
    for (int i = 0; i < 1000 && result == 0; i++) {
        result = NET_GetMessage(accepted[0]);
        Plat_SleepMilliseconds(1);
    }
    ASSERT_EQ(result, 2);
    EXPECT_EQ(InMessageBytes(), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST_F(UdpTest, ConnectRejects)
{
    // Each case breaks one condition only: the old version meets an empty server, and the right
    // version meets a count of 4, equal to the client limit from StartNet.
    const struct {
        const char* what;
        int version;
        int connections;
        const char* reason;
    } cases[] = {
        {"another version", 2, 0, "Incompatible version.\n"},
        {"a full server", 3, 4, "Server is full.\n"},
    };
    for (const auto& c : cases) {
        net_connectioncount = c.connections;
        // A new peer for each case brings a new address, so the server cannot take the request for
        // a repeat of the one before.
        Peer peer;
        std::vector<ksocket*> accepted;
        peer.Send(ConnectRequest(c.version), server_port);
        std::vector<uint8_t> expected = {CTL_REP_REJECT};
        Append(expected, c.reason);
        EXPECT_EQ(peer.Receive(&accepted), Control(expected)) << c.what;
        EXPECT_TRUE(accepted.empty()) << c.what;
    }
}

TEST_F(UdpTest, PlayerAndRuleQueriesDescribeTheServer)
{
    // One active client in the second slot, connected 65 s ago.
    Peer client_peer;
    std::vector<ksocket*> accepted;
    client_peer.Send(ConnectRequest(3), server_port);
    client_peer.Receive(&accepted);
    ASSERT_EQ(accepted.size(), 1u);
    // The slot before this one is inactive, yet the query for player 0 finds this client: the
    // number in the request counts active clients, not slots.
    ClientSlot& slot = server_persistent.slots[1];
    slot.active = 1;
    slot.connection = accepted[0];
    snprintf(slot.name, sizeof slot.name, "%s", "player");
    slot.colours = 0x4d;
    // The reply carries whole seconds, so the extra half leaves the test up to half a second
    // before 65 would turn into 66.
    accepted[0]->connect_time = NET_RefreshClock() - 65.5;

    Peer peer;
    peer.Send(Control({CTL_REQ_PLAYERINFO, 0}), server_port);
    std::vector<uint8_t> expected = {CTL_REP_PLAYERINFO, 0};
    Append(expected, "player");
    // Three longs follow the name: colours, frags and the seconds connected.
    AppendLong(expected, 0x4d);
    AppendLong(expected, 0);
    AppendLong(expected, 65);
    Append(expected, accepted[0]->address_text);
    EXPECT_EQ(peer.Receive(), Control(expected));

    // The rules: every server cvar once, then the bare code.
    static ConsoleVar rule_a = {"rule_a", "1", CVAR_FLAG_SERVER};
    // Static, because registration takes the address of the variable and the local scope ends
    // before TearDown runs.
    static ConsoleVar rule_b = {"rule_b", "two", CVAR_FLAG_SERVER};
    Cvar_RegisterVariable(&rule_a);
    Cvar_RegisterVariable(&rule_b);
    std::vector<std::string> names;
    std::string previous;
    // The bound stops a walk in which the server would keep repeating rules and never send the
    // bare code.
    for (int i = 0; i < 100; i++) {
        std::vector<uint8_t> request = {CTL_REQ_RULEINFO};
        // Each request names the rule received last and the server answers with the one after it;
        // the empty name starts the walk.
        Append(request, previous);
        peer.Send(Control(request), server_port);
        const std::vector<uint8_t> reply = peer.Receive();
        ASSERT_GE(reply.size(), 5u);
        ASSERT_EQ(reply[4], CTL_REP_RULEINFO);
        // Header and code without a name mark the end of the rules.
        if (reply.size() == 5)
            break;
        // The name starts after the header and the code, and the constructor stops at its
        // terminating zero, so whatever follows is left out.
        previous = std::string(reinterpret_cast<const char*>(reply.data() + 5));
        names.push_back(previous);
    }
    // Newest first, each once; the host's own server cvars follow in their order.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(names[0], "rule_b");
    EXPECT_EQ(names[1], "rule_a");
    std::vector<std::string> host_rules;
    for (const std::string& name : names) {
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
        // Only the relative order of these four is compared, so further server cvars in the reply
        // do not disturb the test.
        if (name == "noexit" || name == "teamplay" || name == "timelimit" || name == "fraglimit")
            host_rules.push_back(name);
    }
    EXPECT_EQ(host_rules, (std::vector<std::string>{"noexit", "teamplay", "timelimit", "fraglimit"}));
}

// The frags the game program keeps are floats of any value; the reply carries them as a long
// without an overflowing conversion.
TEST_F(UdpTest, PlayerInfoCarriesAnyFragsTheProgramKeeps)
{
    Peer client_peer;
    std::vector<ksocket*> accepted;
    client_peer.Send(ConnectRequest(3), server_port);
    client_peer.Receive(&accepted);
    ASSERT_EQ(accepted.size(), 1u);
    // Raw memory laid out like an entity, the header followed by the fields, so that ED_Fields can
    // reach the frags without a loaded game program. Being static, it starts out zeroed.
    alignas(16) static uint8_t edict[EDICT_HEADER_SIZE + sizeof(EntityFields)];
    ClientSlot& slot = server_persistent.slots[0];
    slot.active = 1;
    slot.connection = accepted[0];
    slot.player_edict = reinterpret_cast<Edict*>(edict);
    // Fractions are cut towards zero, values beyond the range of a long stop at its limits, and
    // NaN becomes 0. In C++ a plain cast of the last three to int32_t is undefined.
    const struct {
        float frags;
        int32_t sent;
    } cases[] = {{12.9f, 12}, {-3.5f, -3}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {NAN, 0}};
    for (const auto& c : cases) {
        ED_Fields(slot.player_edict)->frags = c.frags;
        Peer peer;
        peer.Send(Control({CTL_REQ_PLAYERINFO, 0}), server_port);
        const std::vector<uint8_t> reply = peer.Receive();
        // code, index, name "", colours, then the frags
        ASSERT_GE(reply.size(), 15u) << c.frags;
        // Header 4, code, index and the lone zero of the empty name make 7, and the colours take 4
        // more, so the frags start at byte 11. The top byte is widened to unsigned because
        // shifting a set high bit into an int would overflow.
        EXPECT_EQ(int32_t(reply[11] | reply[12] << 8 | reply[13] << 16 | uint32_t(reply[14]) << 24), c.sent)
            << c.frags;
    }
    // The static buffer is not an entity of the engine, so the slot lets go of it before the
    // fixture shuts down.
    slot.player_edict = nullptr;
}

// The query commands run in the background: the server of this process answers them between
// the poll procedures.
TEST_F(UdpTest, TestCommandsPrintPlayersAndRules)
{
    Peer client_peer;
    std::vector<ksocket*> accepted;
    client_peer.Send(ConnectRequest(3), server_port);
    client_peer.Receive(&accepted);
    ASSERT_EQ(accepted.size(), 1u);
    ClientSlot& slot = server_persistent.slots[0];
    slot.active = 1;
    slot.connection = accepted[0];
    snprintf(slot.name, sizeof slot.name, "%s", "gunner");
    // Printed as two numbers, one for each half of the byte: 4 and 0xd, which is 13.
    slot.colours = 0x4d;
    // 130 seconds show up as time:2, since the listing prints whole minutes.
    accepted[0]->connect_time = NET_RefreshClock() - 130;
    static ConsoleVar rule = {"rule_x", "on", CVAR_FLAG_SERVER};
    Cvar_RegisterVariable(&rule);

    MarkLog();
    const std::string host = "127.0.0.1:" + std::to_string(server_port);
    // Both queries are started before either is served, so their replies overlap in time. The
    // quotes hand over address and port as one argument.
    Command(("test \"" + host + "\"").c_str());
    Command(("test2 \"" + host + "\"").c_str());
    const double start = NET_RefreshClock();
    while (NET_RefreshClock() - start < 2.5) {
        // The first call lets the server answer what has arrived, the second lets the commands
        // read replies and ask on; without either one the exchange would stand still.
        NET_PollNewConnection();
        NET_RunPollProcedures();
        Plat_SleepMilliseconds(1);
    }
    const std::string log = Log();
    EXPECT_NE(log.find("gunner\n  frags:  0  colors:4 13  time:2\n  " + std::string(accepted[0]->address_text) + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("rule_x            on              \n"), std::string::npos) << log;
    EXPECT_NE(log.find("noexit            0               \n"), std::string::npos) << log;
    // A reply that reached the wrong command or came with another code would show up here.
    EXPECT_EQ(log.find("Unexpected"), std::string::npos) << log;
}

TEST_F(UdpTest, ReopeningOnATakenPortIsReportedNotFatal)
{
    // The peer holds its port until the test ends, so the engine's bind to the same address and
    // port has to fail.
    Peer holder;
    const int taken = holder.Port();
    MarkLog();
    Command(("port " + std::to_string(taken)).c_str());
    Cbuf_ExecutePending();  // "listen 0" and "listen 1" reopen the accept socket
    EXPECT_NE(Log().find("WINS_Listen: Unable to open accept socket: UDP port " + std::to_string(taken) + " is in use"),
              std::string::npos);
    // The old accept socket is closed by then and no new one was opened, while the requested port
    // number stays set.
    EXPECT_EQ(wins_accept_socket, -1);
    EXPECT_EQ(net_hostport, taken);
}

// A scripted server on a raw socket that answers the first connect request with the given
// payload.
struct ScriptedServer {
    // Declared ahead of the thread, so the socket is open before the thread starts and closes
    // after the join.
    Peer peer;
    std::vector<uint8_t> answer;
    std::atomic<int> requests{0};
    std::thread thread;
    explicit ScriptedServer(std::vector<uint8_t> reply) : answer(std::move(reply))
    {
        // A thread is needed because the engine's connect waits for its answer on the test's own
        // thread. The thread keeps a pointer to this object, which therefore has to stay in place
        // until the join.
        thread = std::thread([this] {
            uint8_t buffer[256];
            // Stops after the first answered datagram, or after about three seconds if none comes.
            for (int i = 0; i < 3000 && requests == 0; i++) {
                int port = 0;
                const int got = Plat_UdpReceive(peer.socket, buffer, sizeof buffer, nullptr, &port);
                if (got > 0) {
                    requests++;
                    Plat_UdpSend(peer.socket, answer.data(), int(answer.size()), LOCALHOST, port);
                }
                Plat_SleepMilliseconds(1);
            }
        });
    }
    // Destroying a std::thread that is still joinable ends the program, and the loop uses the
    // members until it returns.
    ~ScriptedServer() { thread.join(); }
};

TEST_F(UdpTest, RejectReasonFromAServerIsShownAsPlainText)
{
    std::vector<uint8_t> reason = {CTL_REP_REJECT};
    // The percent signs show whether the text is printed as data: used as a format string it would
    // not come out unchanged.
    Append(reason, "Go away %s%n%x, this reason is longer than thirty-one characters\n");
    ScriptedServer server(Control(reason));
    // Sets the state of a connect begun from the server list, to which a failure has to lead back.
    menu_return_on_error = 1;
    menu_return_screen = MENU_SERVERLIST;
    MarkLog();
    const std::string host = "127.0.0.1:" + std::to_string(server.peer.Port());
    EXPECT_EQ(net_connection_drivers[NET_DRIVER_DATAGRAM].connect(host.c_str()), nullptr);
    EXPECT_NE(Log().find("Go away %s%n%x, this reason is longer"), std::string::npos);
    // The menu keeps the first 31 characters, here up to and including the space after "is"; the
    // console line above is not cut at that point.
    EXPECT_STREQ(menu_return_reason, "Go away %s%n%x, this reason is ");
    EXPECT_EQ(key_dest, KEYDEST_MENU);
    EXPECT_EQ(menu_screen, MENU_SERVERLIST);
    // The flag works once: a failure uses it up.
    EXPECT_EQ(menu_return_on_error, 0);
}

TEST_F(UdpTest, AcceptWithAnImpossiblePortIsABadResponse)
{
    std::vector<uint8_t> accept = {CTL_REP_ACCEPT};
    // Above the highest UDP port, 65535. Cut to 16 bits it would turn into 4464 and pass for a
    // real port, so the check has to look at the whole long.
    AppendLong(accept, 70000);
    ScriptedServer server(Control(accept));
    MarkLog();
    const std::string host = "127.0.0.1:" + std::to_string(server.peer.Port());
    EXPECT_EQ(net_connection_drivers[NET_DRIVER_DATAGRAM].connect(host.c_str()), nullptr);
    EXPECT_NE(Log().find("Bad Response\n"), std::string::npos);
    EXPECT_STREQ(menu_return_reason, "Bad Response");
}

// The whole path: an engine server in a child process accepts the engine client of this one
// and echoes every reliable message; messages of every size the protocol allows come back
// whole.
TEST_F(UdpTest, ClientAndServerProcessesExchangeReliableMessagesOfEverySize)
{
    const std::vector<int> sizes = {1, 8000, 8001, 12000, NET_MAXMESSAGE};
    // The child inherits the accept socket along with the started net layer. From here on the two
    // processes share no variables, so each has its own net_inmessage.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The server: accept one client, echo what it sends, stop at an empty message.
        ksocket* sock = nullptr;
        // The limit of 20 seconds lets the child end by itself if the client fails early.
        const double start = NET_RefreshClock();
        while (NET_RefreshClock() - start < 20) {
            if (!sock) {
                sock = NET_PollNewConnection();
            } else {
                const int result = NET_GetMessage(sock);
                // The child leaves through _exit, which skips the exit handlers copied from the
                // parent, and the code tells where it stopped: 2 and 3 for a failed read, 4 for a
                // refused send, 5 for the time limit.
                if (result < 0)
                    _exit(2);
                if (result == 1) {
                    if (net_inmessage.cursize == 0)
                        _exit(0);
                    // Copied, because the reads in the wait below can overwrite net_inmessage
                    // before the echo is sent.
                    TestMessage echo(InMessageBytes());
                    // Only one reliable message may be under way, so the previous echo must be
                    // acknowledged first. Reading is what takes the acknowledgement in.
                    while (!NET_ReliableReady(sock) && NET_RefreshClock() - start < 20)
                        if (NET_GetMessage(sock) < 0)
                            _exit(3);
                    if (NET_SendMessage(sock, &echo.buffer) != 1)
                        _exit(4);
                }
            }
            Plat_SleepMilliseconds(0);
        }
        _exit(5);
    }

    // The client side never reads the accept socket it shares with the child.
    const std::string host = "127.0.0.1:" + std::to_string(server_port);
    // Waits for the accept, which the child gives from its own loop.
    ksocket* sock = net_connection_drivers[NET_DRIVER_DATAGRAM].connect(host.c_str());
    EXPECT_NE(sock, nullptr);
    bool all_back = sock != nullptr;
    for (size_t i = 0; sock && i < sizes.size(); i++) {
        TestMessage message(PatternBytes(sizes[i], int(i)));
        ASSERT_EQ(NET_SendMessage(sock, &message.buffer), 1);
        const double start = NET_RefreshClock();
        int result = 0;
        // Ends on a message, an error or after ten seconds; the assertion below accepts only a
        // reliable message.
        while (result == 0 && NET_RefreshClock() - start < 10)
            result = NET_GetMessage(sock);
        ASSERT_EQ(result, 1) << sizes[i];
        EXPECT_TRUE(InMessageBytes() == message.bytes) << sizes[i];
        all_back = all_back && InMessageBytes() == message.bytes;
    }
    if (sock) {
        TestMessage stop(std::vector<uint8_t>{});
        // The last message has to be acknowledged before the stop can be sent.
        while (!NET_ReliableReady(sock))
            NET_GetMessage(sock);
        // The empty reliable message is the child's signal to leave with code 0.
        NET_SendMessage(sock, &stop.buffer);
        // Gives the acknowledgement up to 200 rounds to arrive, but does not insist on it, as the
        // child exits right after reading the stop.
        for (int i = 0; i < 200 && !NET_ReliableReady(sock); i++) {
            NET_GetMessage(sock);
            Plat_SleepMilliseconds(1);
        }
    }
    int status = 0;
    for (int i = 0; i < 3000; i++) {
        // WNOHANG returns at once while the child still runs, so this loop can give up after about
        // three seconds.
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        // In the last round a child that still runs is killed, and the blocking wait collects it.
        // Its status then reports a signal, so the check of WIFEXITED fails.
        if (i == 2999) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        Plat_SleepMilliseconds(1);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(all_back);
}

}  // namespace
