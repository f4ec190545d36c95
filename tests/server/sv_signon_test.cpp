// A client over the loopback driver: the level information, the sign-on buffer (in pieces cut
// at command boundaries when it is larger than one net message may be), the frame datagrams
// once it has begun, keep-alives while it stalls, the level's datagram left out when it does
// not fit, and "reconnect" when a new level starts.
#include "tests/server/sv_fixture.h"

#include "foundation/host.h"
#include "foundation/sys.h"
#include "server/server.h"

namespace {

class SignonTest : public ServerTest {
protected:
    // Every reliable message the client has, in order; unreliable ones are counted.
    std::vector<std::string> ReliableMessages(int* unreliable = nullptr)
    {
        std::vector<std::string> out;
        for (;;) {
            int kind = 0;
            std::string bytes = ClientReceive(&kind);
            if (kind <= 0)
                break;
            if (kind == 1)
                out.push_back(bytes);
            else if (unreliable)
                ++*unreliable;
        }
        return out;
    }
    static std::string Stage(int stage) { return std::string{char(svc_signonnum), char(stage)}; }
    static bool EndsWith(const std::string& s, const std::string& tail)
    {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(SignonTest, StagesOneToFourOverLoopback)
{
    Spawn("start");
    Connect();
    ClientSlot* slot = &server_persistent.slots[0];
    ASSERT_TRUE(slot->active);
    EXPECT_EQ(net_activeconnections, 1);
    EXPECT_STREQ(slot->name, "unconnected");
    EXPECT_EQ(slot->player_edict, EDICT_NUM(1));

    ServerFrame();
    std::vector<std::string> got = ReliableMessages();
    ASSERT_EQ(got.size(), 1u);
    char banner[64];
    snprintf(banner, sizeof banner, "%c%c\nVERSION 1.09 SERVER (%i CRC)\n", svc_print, 2,
             int(pr_progcrc));
    EXPECT_EQ(got[0].substr(0, strlen(banner)), banner);
    EXPECT_TRUE(EndsWith(got[0], std::string{char(svc_setview), 1, 0} + Stage(1)));
    EXPECT_EQ(slot->send_signon, 0);

    // Stage 2: the whole sign-on buffer, then the stage.
    ClientCommand("prespawn");
    ServerFrame();
    got = ReliableMessages();
    ASSERT_EQ(got.size(), 1u);
    const std::string signon(reinterpret_cast<const char*>(server_state.signon.data),
                             size_t(server_state.signon.cursize));
    EXPECT_EQ(got[0], signon + Stage(2));

    ClientCommand("spawn");
    ServerFrame();
    got = ReliableMessages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find(Stage(3)), std::string::npos);
    EXPECT_FALSE(slot->spawned);

    // After "begin" every frame brings a datagram: the time, the client data and the updates
    // that move the client to stage 4.
    ClientCommand("begin");
    ServerFrame();
    EXPECT_TRUE(slot->spawned);
    ServerFrame();
    int kind = 0;
    std::string datagram;
    for (std::string bytes; !(bytes = ClientReceive(&kind)).empty();)
        if (kind == 2)
            datagram = bytes;
    ASSERT_FALSE(datagram.empty());
    const DecodedDatagram d = Decode(datagram);
    EXPECT_TRUE(d.ok);
    EXPECT_NEAR(d.time, server_state.time, 1e-4);  // after this frame's physics
    EXPECT_TRUE(d.has_clientdata);
    EXPECT_TRUE(d.Sent(1));  // the player's own entity
    EXPECT_FALSE(d.updates.empty());
}

TEST_F(SignonTest, ALargeSignonBufferGoesOutInWholeCommandPieces)
{
    Spawn("start");
    // Static sounds until the buffer holds more than two net messages' worth.
    StaticSoundMsg sound = {{1, 2, 3}, 1, 255, 64};
    while (server_state.signon.cursize < 20000)
        Proto_WriteStaticSound(&server_state.signon, sound);
    const std::string signon(reinterpret_cast<const char*>(server_state.signon.data),
                             size_t(server_state.signon.cursize));

    Connect();
    ServerFrame();
    ReliableMessages();
    ClientCommand("prespawn");
    std::string joined;
    int pieces = 0;
    for (int frame = 0; frame < 10; frame++) {
        ServerFrame();
        for (const std::string& piece : ReliableMessages()) {
            EXPECT_LE(int(piece.size()), SV_RELIABLE_CHUNK);
            // Each piece starts with a whole command: a static entity, a baseline or a static
            // sound.
            EXPECT_TRUE(piece[0] == char(svc_spawnstatic) || piece[0] == char(svc_spawnbaseline) ||
                        piece[0] == char(svc_spawnstaticsound) || piece[0] == char(svc_signonnum))
                << int(piece[0]);
            joined += piece;
            pieces++;
        }
    }
    EXPECT_GE(pieces, 3);
    EXPECT_EQ(joined, signon + Stage(2));
    EXPECT_EQ(server_persistent.slots[0].send_signon, 0);
    EXPECT_EQ(server_persistent.slots[0].message.cursize, 0);
}

TEST_F(SignonTest, AStalledClientGetsAKeepAliveEveryFiveSeconds)
{
    Spawn("start");
    Connect();
    ServerFrame();
    ReliableMessages();
    const double start = host_clock;
    int nops = 0;
    std::vector<double> times;
    while (host_clock < start + 11.5) {
        ServerFrame();
        for (;;) {
            int kind = 0;
            const std::string bytes = ClientReceive(&kind);
            if (kind <= 0)
                break;
            EXPECT_EQ(kind, 2);
            EXPECT_EQ(bytes, std::string(1, char(svc_nop)));
            nops++;
            times.push_back(host_clock - start);
        }
    }
    ASSERT_EQ(nops, 2);
    EXPECT_NEAR(times[0], 5.1, 0.15);
    EXPECT_NEAR(times[1], 10.2, 0.25);
}

TEST_F(SignonTest, TheLevelsDatagramGoesAlongOnlyWhenItFits)
{
    Spawn("start");
    SignOn();
    while (!ClientReceive().empty()) {
    }
    struct Case {
        int particles;
        bool included;
    };
    for (const Case c : {Case{1, true}, Case{660, false}}) {
        SCOPED_TRACE(c.particles);
        SV_ResetDatagram();
        for (int i = 0; i < c.particles; i++)
            Proto_WriteParticle(&server_state.datagram, {{0, 0, 0}, {0, 0, 1}, 4, 8});
        SV_SendFrameMessages();
        int kind = 0;
        const std::string bytes = ClientReceive(&kind);
        ASSERT_EQ(kind, 2);
        EXPECT_TRUE(Decode(bytes).ok);
        const std::string level(reinterpret_cast<const char*>(server_state.datagram.data),
                                size_t(server_state.datagram.cursize));
        EXPECT_EQ(bytes.size() > level.size() && bytes.compare(bytes.size() - level.size(), level.size(), level) == 0,
                  c.included);
    }
}

TEST_F(SignonTest, ANewLevelSendsReconnectAndTheLevelInformationAgain)
{
    Spawn("start");
    SignOn();
    while (!ClientReceive().empty()) {
    }
    Spawn("start");
    int kind = 0;
    const std::string first = ClientReceive(&kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(first, std::string(1, char(svc_stufftext)) + "reconnect\n" + std::string(1, '\0'));
    ClientSlot* slot = &server_persistent.slots[0];
    EXPECT_TRUE(slot->active);
    EXPECT_FALSE(slot->spawned);
    EXPECT_EQ(slot->send_signon, 1);
    EXPECT_EQ(slot->message.data[slot->message.cursize - 1], SIGNON_LEVELINFO);
}

// The engine clock of the shutdown test: every reading moves it on by a millisecond, so that
// the flush's time limit passes on the engine's clock after a known number of passes, not
// after seconds of the machine's.
uint64_t stepping_clock_ms = 0;
uint64_t ReadSteppingClock()
{
    return ++stepping_clock_ms;
}

}  // namespace

TEST_F(SignonTest, ShuttingDownSendsALargeReliableMessageInPiecesTheNetLayerCarries)
{
    Spawn("start");
    Connect();
    ServerFrame();
    ReliableMessages();
    // More than the net layer takes at once, in whole commands.
    MessageBuffer* message = &server_persistent.slots[0].message;
    StaticSoundMsg sound = {{1, 2, 3}, 1, 255, 64};
    while (message->cursize < 20000)
        Proto_WriteStaticSound(message, sound);
    ASSERT_FALSE(message->overflowed);

    // The peer reads nothing while the server shuts down, so the flush runs to its limit of
    // 3 s of the engine clock (the final disconnect goes out on the loopback at once).
    SysWin_SetClockSource(ReadSteppingClock, 1000);
    stepping_clock_ms = 0;
    SysWin_ClockSeconds();
    const uint64_t before = stepping_clock_ms;
    Host_ShutdownServer(0);
    const uint64_t spent_ms = stepping_clock_ms - before;
    SysWin_SetClockSource(nullptr, 0);
    EXPECT_GE(spent_ms, 3000u) << "the flush gave up before its time";
    EXPECT_LE(spent_ms, 3100u) << "the flush ran past its time";

    // The loopback peer takes one reliable message until it is read: the first piece got there.
    const std::vector<std::string> got = ReliableMessages();
    ASSERT_FALSE(got.empty());
    EXPECT_LE(int(got[0].size()), SV_RELIABLE_CHUNK);
    EXPECT_EQ(got[0][0], char(svc_spawnstaticsound));
}
