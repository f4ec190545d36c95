// A client connecting over UDP on 127.0.0.1 to a dedicated server in another process: the
// client (this process) reaches sign-on stage 4, and after a few frames of moves both ends
// agree where the player stands (and keep agreeing).
#include "client/client.h"
#include "foundation/common.h"
#include "host/engine.h"
#include "server/server.h"
#include "tests/client/remote_server_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace remote_server_test;

// The player's origin as the server prints it ("origin         '  0.0  64.0  24.0'").
bool ServerPlayerOrigin(EngineProcess* server, Vector3* origin)
{
    const size_t from = server->Output().size();
    server->Write("edict 1\n");
    if (!server->WaitFor("origin", 5.0, from))
        return false;
    const size_t at = server->Output().find("origin", from);
    const size_t quote = server->Output().find('\'', at);
    return quote != std::string::npos &&
           sscanf(server->Output().c_str() + quote + 1, "%f %f %f", &origin->x, &origin->y, &origin->z) == 3;
}

TEST(ConnectProcess, ClientSignsOnToADedicatedServerAndBothAgreeWhereThePlayerIs)
{
    TempDir server_dir, client_dir;
    EngineProcess server;
    ASSERT_NO_FATAL_FAILURE(StartServerAndConnect(server_dir, client_dir, &server));
    const std::string client_log = Test_ReadFile(client_dir.file("brasmund/kconsole.log"));
    ASSERT_EQ(client_conn.state, CONN_CONNECTED) << client_log << server.Output();
    ASSERT_EQ(client_conn.signon, 4) << client_log << server.Output();

    // (Empty) moves until the player has settled where the level put it: the two ends agree
    // at two checks in a row, five frames apart; at most 20 s of the client's frames.
    Vector3 on_server = {}, on_client = {};
    int agreeing = 0;
    for (int frame = 1; frame <= 400 && agreeing < 2; frame++) {
        RunClientFrame(50);
        if (frame % 5)
            continue;
        ASSERT_TRUE(ServerPlayerOrigin(&server, &on_server)) << server.Output();
        on_client = client_entities[cl.viewentity].origin;
        const bool agree = std::fabs(on_client.x - on_server.x) <= 1.0f && std::fabs(on_client.y - on_server.y) <= 1.0f &&
                           std::fabs(on_client.z - on_server.z) <= 1.0f;
        agreeing = agree ? agreeing + 1 : 0;
    }
    EXPECT_NEAR(on_client.x, on_server.x, 1.0f);
    EXPECT_NEAR(on_client.y, on_server.y, 1.0f);
    EXPECT_NEAR(on_client.z, on_server.z, 1.0f);
    EXPECT_EQ(agreeing, 2) << "the two ends did not keep agreeing";

    server.Write("quit\n");
    EXPECT_EQ(server.Finish(10.0), 0);
}

}  // namespace
