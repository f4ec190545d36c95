// The demo loop of a client that has done nothing yet: "startdemos" with two names plays the
// first at once (the loop of a fresh client is on), and the second follows it. The client's
// connection record is left as the program starts with it: nothing here resets it.
#include "client/cl_demo.h"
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

std::string ConsoleText()
{
    std::string all;
    for (int row = 0; row < console_lines; row++) {
        std::string text(console_text + size_t(row) * console_linewidth, size_t(console_linewidth));
        const size_t end = text.find_last_not_of(' ');
        if (end != std::string::npos)
            all += text.substr(0, end + 1) + "|";
    }
    return all;
}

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
    static const char* args[] = {""};
    Args_Init(1, args);
    static void* block = malloc(32 << 20);
    Memory_Init(block, 32 << 20);
    Cbuf_Allocate();
    Cmd_RegisterBuiltins();
    Host_RegisterVars();
    Console_Setup();
    Cmd_AddCommand("playdemo", CL_PlayDemo_f);
    static TempDir dir;
    Test_WriteFile(dir.file("first.dem"), DisconnectDemo());
    Test_WriteFile(dir.file("second.dem"), DisconnectDemo());
    COM_AddSearchDir(dir.path().c_str());

    Cmd_RunLine("startdemos first second", CMDORIGIN_LOCAL);
    Cbuf_ExecutePending();
    EXPECT_NE(ConsoleText().find("2 demo(s) in loop|"), std::string::npos) << ConsoleText();
    EXPECT_NE(ConsoleText().find("Playing demo from first.dem.|"), std::string::npos) << ConsoleText();
    EXPECT_EQ(client_conn.playback, 1);
    EXPECT_EQ(client_conn.demo_loop_index, 1);

    // The end of the first plays the second.
    CL_EndDemoPlayback();
    CL_PlayNextDemo();
    Cbuf_ExecutePending();
    EXPECT_NE(ConsoleText().find("Playing demo from second.dem.|"), std::string::npos) << ConsoleText();
    EXPECT_EQ(client_conn.playback, 1);
    CL_EndDemoPlayback();
}

}  // namespace
