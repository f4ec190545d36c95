// The loopback driver through the net layer: a local client and server in one process.
#include "tests/net/net_fixture.h"

#include "net/net_loop.h"

namespace {

// Joins both ends of a loopback connection in one process, so a test sends on one socket and reads
// on the other without waiting for a network. SetUp starts the net layer and leaves a connected
// pair in client and server, which the tests then use through the NET_ calls. A received message
// lands in the global net_inmessage, so its bytes have to be compared before the next read.
class LoopTest : public NetTest {
protected:
    ksocket* client = nullptr;
    ksocket* server = nullptr;

    void SetUp() override
    {
        sys_dedicated = 0;
        StartNet({"-nolan"});
        Connect();
    }

    // The open has to come first, as the poll then hands out the server's end of it. ASSERT_NE
    // returns from the function it stands in, so this one must be void.
    void Connect()
    {
        client = NET_OpenConnection("local");
        ASSERT_NE(client, nullptr);
        server = NET_PollNewConnection();
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(NET_PollNewConnection(), nullptr);  // once per connect
    }

    // Type 1 goes out reliable and other values unreliable, matching what NET_GetMessage returns
    // for the record at the far end. The tests expect 1 for a queued message, 0 for a dropped
    // datagram and -1 for a refusal.
    static int Send(ksocket* sock, int type, const std::vector<uint8_t>& bytes)
    {
        TestMessage message(bytes);
        return type == 1 ? NET_SendMessage(sock, &message.buffer) : NET_SendUnreliable(sock, &message.buffer);
    }
};

TEST_F(LoopTest, MixedRecordsArriveInOrderWithTheirTypes)
{
    // One reliable record sits among unreliable ones, and the sizes include an empty record and
    // one too long for a single length byte.
    const struct {
        int type;
        int size;
    } records[] = {{2, 1}, {1, 5}, {2, 3}, {2, 0}, {2, 700}};
    int seed = 0;
    for (const auto& r : records)
        ASSERT_EQ(Send(server, r.type, PatternBytes(r.size, seed++)), 1);
    EXPECT_EQ(NET_ReliableReady(server), 0);  // the reliable one is not read yet
    // Restarting the seed rebuilds the pattern each record was sent with, so records that changed
    // places would not compare equal.
    seed = 0;
    for (const auto& r : records) {
        ASSERT_EQ(NET_GetMessage(client), r.type) << seed;
        EXPECT_TRUE(InMessageBytes() == PatternBytes(r.size, seed)) << seed;
        seed++;
    }
    EXPECT_EQ(NET_GetMessage(client), 0);
    EXPECT_EQ(NET_ReliableReady(server), 1);  // reading it counts as its acknowledgement
}

TEST_F(LoopTest, ReliableRecordFillsTheMailboxExactlyAndALongerOneIsRefused)
{
    ASSERT_EQ(Send(client, 1, PatternBytes(NET_MAXMESSAGE - LOOP_RECORD_HEADER, 1)), 1);
    ASSERT_EQ(NET_GetMessage(server), 1);
    EXPECT_EQ(net_inmessage.cursize, NET_MAXMESSAGE - LOOP_RECORD_HEADER);
    EXPECT_TRUE(InMessageBytes() == PatternBytes(NET_MAXMESSAGE - LOOP_RECORD_HEADER, 1));

    MarkLog();
    // The mailbox was emptied by the read above, so size alone causes this refusal: one byte more
    // than the length that just passed.
    EXPECT_EQ(Send(client, 1, PatternBytes(NET_MAXMESSAGE - LOOP_RECORD_HEADER + 1, 2)), -1);
    EXPECT_NE(Log().find("Loop_SendMessage: overflow\n"), std::string::npos);
    EXPECT_EQ(NET_GetMessage(server), 0);
}

TEST_F(LoopTest, UnreliableRecordsGiveWayToAReliableOne)
{
    // Unreliable records fill the mailbox until one no longer fits and is dropped.
    int sent = 0;
    while (Send(server, 2, PatternBytes(996, sent)) == 1)
        sent++;
    // The count reckons 1000 bytes of mailbox for a record with 996 bytes of payload; the division
    // rounds down because a record that fits only in part is dropped.
    EXPECT_EQ(sent, NET_MAXMESSAGE / 1000);
    EXPECT_EQ(Send(server, 2, PatternBytes(996, 99)), 0);
    // A reliable message may not be lost: the waiting datagrams make room for it.
    ASSERT_EQ(Send(server, 1, PatternBytes(5000, 7)), 1);
    ASSERT_EQ(NET_GetMessage(client), 1);
    EXPECT_TRUE(InMessageBytes() == PatternBytes(5000, 7));
    // Nothing follows the reliable message: the datagrams sent before it were discarded, not moved
    // behind it.
    EXPECT_EQ(NET_GetMessage(client), 0);
}

TEST_F(LoopTest, CloseAndReconnect)
{
    // Left unread on purpose, so that the check after the reconnect can show it does not reach the
    // new connection.
    ASSERT_EQ(Send(client, 1, {1, 2, 3}), 1);
    NET_CloseConnection(client);
    EXPECT_EQ(client->disconnected, 1);
    // The server's side stays but has lost its peer.
    EXPECT_EQ(NET_ReliableReady(server), 0);
    EXPECT_EQ(Send(server, 2, {4}), -1);
    EXPECT_EQ(Send(server, 1, {4}), -1);
    NET_CloseConnection(server);

    Connect();
    EXPECT_EQ(NET_GetMessage(server), 0);  // nothing of the old connection is left
    ASSERT_EQ(Send(client, 1, {9, 8}), 1);
    ASSERT_EQ(NET_GetMessage(server), 1);
    EXPECT_EQ(InMessageBytes(), (std::vector<uint8_t>{9, 8}));
    EXPECT_STREQ(client->address_text, "localhost");
    EXPECT_STREQ(server->address_text, "LOCAL");
}

TEST_F(LoopTest, OnlyTheExactNameLocalReachesTheDriver)
{
    // Asking the driver directly keeps the other drivers out of the result.
    EXPECT_EQ(Loop_Connect("LOCAL"), nullptr);
    EXPECT_NE(Loop_Connect("local"), nullptr);
}

TEST_F(LoopTest, ShutdownClosesEveryConnection)
{
    ASSERT_NE(net_socketsinuse, nullptr);
    NET_ShutdownDrivers();
    EXPECT_EQ(net_socketsinuse, nullptr);
    EXPECT_EQ(client->disconnected, 1);
    EXPECT_EQ(server->disconnected, 1);
}

TEST_F(LoopTest, SearchListsTheRunningLocalServer)
{
    server_state.active = 1;
    // The list keeps 15 characters of this 20 character name, the width of the Map column.
    snprintf(server_state.name, sizeof server_state.name, "%s", "a_very_long_map_name");
    net_connectioncount = 1;
    Command("slist");
    Command("slist");  // a second search while one runs does nothing
    // The search advances only while its poll procedures run, so the loop has to drive them until
    // the flag clears.
    while (net_searching) {
        NET_RunPollProcedures();
        SysWin_Nap();
    }
    ASSERT_EQ(net_serverlistcount, 1);
    EXPECT_STREQ(net_serverlist[0].name, "local");
    EXPECT_STREQ(net_serverlist[0].map, "a_very_long_map");
    EXPECT_STREQ(net_serverlist[0].address_text, "local");
    const std::string log = Log();
    // Comparing the whole log also proves that the second slist printed nothing.
    EXPECT_EQ(log,
              "Looking for Kelvo servers...\n"
              "Server          Map             Users\n"
              "--------------- --------------- -----\n"
              "local           a_very_long_map  1/ 4\n"
              "== end list ==\n\n");
}

TEST_F(LoopTest, ConnectingWithoutAHostSearchesAndTakesTheOneServerFound)
{
    NET_CloseConnection(client);
    NET_CloseConnection(server);
    server_state.active = 1;
    snprintf(server_state.name, sizeof server_state.name, "%s", "start");
    MarkLog();
    ksocket* sock = NET_OpenConnection("");
    ASSERT_NE(sock, nullptr);
    EXPECT_EQ(sock->driver, NET_DRIVER_LOOPBACK);
    const std::string log = Log();
    EXPECT_NE(log.find("Looking for Kelvo servers...\n"), std::string::npos);
    EXPECT_NE(log.find("Connecting to...\nlocal @ local\n\n"), std::string::npos) << log;
}

}  // namespace
