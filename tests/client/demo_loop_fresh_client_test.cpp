// The demo loop of a client that has done nothing yet: "startdemos" with two names plays the
// first at once (the loop of a fresh client is on), and the second follows it. The client's
// connection record is left as the program starts with it: nothing here resets it.
#include "client/cl_demo.h"
#include "tests/core_fixture.h"
#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/msg.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "net/net.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A demo of one record: the server's disconnect, which ends the playback.
std::string DisconnectDemo()
{
    std::string demo = "-1\n";
    const int32_t length = 1;
    const float angles[3] = {0, 0, 0};
    demo.append(reinterpret_cast<const char*>(&length), 4);
    demo.append(reinterpret_cast<const char*>(angles), 12);
    demo.push_back(char(2));
    return demo;
}

TEST(DemoLoopFreshClient, StartdemosPlaysTheFirstNameAtOnce)
{
    ASSERT_EQ(client_conn.demo_loop_index, 0) << "a fresh client's loop is on";
    CoreSetup setup;
    setup.memory = 32 << 20;
    Core_Start(setup);
    Cmd_AddCommand("playdemo", CL_PlayDemo_f);
    static TempDir dir;
    Test_WriteFile(dir.file("first.dem"), DisconnectDemo());
    Test_WriteFile(dir.file("second.dem"), DisconnectDemo());
    COM_AddSearchDir(dir.path().c_str());

    Cmd_RunLine("startdemos first second", CMDORIGIN_LOCAL);
    Cbuf_ExecutePending();
    EXPECT_NE(Core_ConsoleText("|").find("2 demo(s) in loop|"), std::string::npos) << Core_ConsoleText("|");
    EXPECT_NE(Core_ConsoleText("|").find("Playing demo from first.dem.|"), std::string::npos) << Core_ConsoleText("|");
    EXPECT_EQ(client_conn.playback, 1);
    EXPECT_EQ(client_conn.demo_loop_index, 1);

    // The end of the first plays the second.
    CL_EndDemoPlayback();
    CL_PlayNextDemo();
    Cbuf_ExecutePending();
    EXPECT_NE(Core_ConsoleText("|").find("Playing demo from second.dem.|"), std::string::npos) << Core_ConsoleText("|");
    EXPECT_EQ(client_conn.playback, 1);
    CL_EndDemoPlayback();
}

}  // namespace
