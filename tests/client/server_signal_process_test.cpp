// A client connected over UDP on 127.0.0.1 to a dedicated server in another process: when
// the server is ended by SIGTERM it tells the client, which is disconnected within a few
// frames instead of waiting out the connection's timeout; the server exits with code 0.
#include "client/client.h"
#include "foundation/common.h"
#include "host/engine.h"
#include "server/server.h"
#include "tests/client/remote_server_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace remote_server_test;

TEST(ServerSignalProcess, ADedicatedServerEndedBySigtermTellsItsClient)
{
    TempDir server_dir, client_dir;
    EngineProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect(server_dir, client_dir, &server));
    const std::string client_log = Test_ReadFile(client_dir.file("brasmund/kconsole.log"));
    ASSERT_EQ(client_conn.signon, 4) << client_log << server.Output();

    // The client hears of the end at once, not after the connection's timeout.
    server.Signal(SIGTERM);
    for (int i = 0; i < 100 && client_conn.state == CONN_CONNECTED; i++)
        RunClientFrame();
    EXPECT_EQ(client_conn.state, CONN_DISCONNECTED) << Test_ReadFile(client_dir.file("brasmund/kconsole.log"));
    EXPECT_TRUE(server.WaitFor("Signal 15: quitting\n", 5.0)) << server.Output();
    EXPECT_EQ(server.Finish(10.0), 0) << server.Output();
}

}  // namespace
