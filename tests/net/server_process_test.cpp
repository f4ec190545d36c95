// The built program as a dedicated server on a UDP port another program already holds: it
// stops at start-up and names the port.
#include "platform/sockets.h"
#include "tests/support.h"
#include "tools/kit/wad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NetServerProcess, TakenPortStopsTheServerAndNamesThePort)
{
    TempDir dir;
    const std::vector<uint8_t> wad = Kit_MakeWad({});
    Test_WriteFile(dir.file("yv1/gfx.wad"), std::string(wad.begin(), wad.end()));

    // Hold a free port on the loopback address: the server's bind to every address then fails.
    const int holder = Plat_UdpOpen(0x7f000001, 0, nullptr);
    ASSERT_GE(holder, 0);
    int port = 0;
    Plat_UdpLocalAddress(holder, nullptr, &port);

    EngineProcess server;
    ASSERT_TRUE(server.Start(dir.path(), {"-dedicated", "-port", std::to_string(port)}));
    // With its input closed the fatal error does not wait for Enter.
    const int code = server.Finish(10.0);
    const std::string& out = server.Output();
    Plat_UdpClose(holder);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("WINS_Listen: Unable to open accept socket: UDP port " + std::to_string(port) + " is in use"),
              std::string::npos)
        << out;
}

}  // namespace
