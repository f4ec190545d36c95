// The net layer's console commands and its port switch.
#include "tests/net/net_fixture.h"

#include "foundation/cvar.h"
#include "foundation/host.h"

namespace {

// Runs console commands on a started net layer and checks both the state they leave and the exact
// text they print. MarkLog comes before a command whose output is checked, so that Log holds
// nothing older. Cases in a table share one net layer, so their order matters: a command without a
// value shows what an earlier case set.
class NetCommandsTest : public NetTest {
protected:
    void SetUp() override { StartNet({"-nolan"}); }
};

// The count is held within 1 to 8: 0 silently becomes 1, while 99 becomes 8 and is reported.
// Deathmatch is on for more than one client and off for one.
TEST_F(NetCommandsTest, MaxplayersIsBoundedAndSetsTheGameMode)
{
    const struct {
        const char* line;
        int max_clients;
        const char* deathmatch;
        const char* printed;
    } cases[] = {
        {"maxplayers 0", 1, "0", ""},
        {"maxplayers 99", 8, "1", "\"maxplayers\" set to \"8\"\n"},
        {"maxplayers 4", 4, "1", ""},
        {"maxplayers", 4, "1", "\"maxplayers\" is \"4\"\n"},
    };
    for (const auto& c : cases) {
        MarkLog();
        Command(c.line);
        EXPECT_EQ(server_persistent.max_clients, c.max_clients) << c.line;
        EXPECT_STREQ(Cvar_GetString("deathmatch"), c.deathmatch) << c.line;
        EXPECT_EQ(Log(), c.printed) << c.line;
    }
    // The loop left deathmatch at "1", so the next command has to clear it: with coop set, three
    // clients do not turn it on.
    Cvar_Set("coop", "1");
    Command("maxplayers 3");
    EXPECT_STREQ(Cvar_GetString("deathmatch"), "0");

    server_state.active = 1;
    MarkLog();
    Command("maxplayers 2");
    // Still the 3 from the coop step, as the refused command changes nothing.
    EXPECT_EQ(server_persistent.max_clients, 3);
    EXPECT_EQ(Log(), "maxplayers can not be changed while a server is running.\n");
}

TEST_F(NetCommandsTest, PortOutsideItsRangeChangesNothing)
{
    const struct {
        const char* line;
        int port;
        const char* printed;
    } cases[] = {
        {"port 0", 26000, "Bad value, must be between 1 and 65534\n"},
        {"port 65535", 26000, "Bad value, must be between 1 and 65534\n"},
        {"port 27001", 27001, ""},
        {"port", 27001, "\"port\" is \"27001\"\n"},
    };
    for (const auto& c : cases) {
        MarkLog();
        Command(c.line);
        EXPECT_EQ(net_hostport, c.port) << c.line;
        // The default port has to move together with the host port, and a refused value must leave
        // both alone.
        EXPECT_EQ(net_default_port, c.port) << c.line;
        EXPECT_EQ(Log(), c.printed) << c.line;
    }
}

TEST_F(NetCommandsTest, ListenShowsAndSetsTheState)
{
    MarkLog();
    Command("listen");
    EXPECT_EQ(Log(), "\"listen\" is \"0\"\n");
    Command("listen 1");
    EXPECT_EQ(net_listening, 1);
    Command("listen 0");
    EXPECT_EQ(net_listening, 0);
}

// The port switch is read with the range of the "port" command.
struct PortSwitchCase {
    const char* name;
    const char* value;
    int port;
};
// Derives from NetTest directly because NetCommandsTest's SetUp would start the net layer before
// the test could pass its switch.
class NetPortSwitchTest : public NetTest, public testing::WithParamInterface<PortSwitchCase> {};

TEST_P(NetPortSwitchTest, OutOfRangeKeepsTheDefaultPort)
{
    const PortSwitchCase c = GetParam();
    StartNet({"-nolan", c.name, c.value});
    EXPECT_EQ(net_hostport, c.port);
}

// 65534 is the highest port taken; 70000 and 0 fall outside the range and leave 26000.
INSTANTIATE_TEST_SUITE_P(Switches, NetPortSwitchTest,
                         testing::Values(PortSwitchCase{"-port", "27500", 27500},
                                         PortSwitchCase{"-udpport", "70000", 26000},
                                         PortSwitchCase{"-ipxport", "0", 26000},
                                         PortSwitchCase{"-port", "65534", 65534}));

}  // namespace
