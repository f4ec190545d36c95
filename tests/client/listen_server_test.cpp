// A listen server end to end in one process: the host starts on the sample game with
// "+map start", the local client connects over loopback, signs on, and from then on parses a
// frame each host frame and relinks the level's entities.
#include "client/client.h"
#include "foundation/common.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "host/engine.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "tests/host_start.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MEMORY_SIZE = 64 << 20;
constexpr float FRAME_SECONDS = 0.05f;

// Starts the host in a fresh copy of the sample game, as the entry point would with the given
// command line.
void StartHost(const TempDir& dir, const std::vector<std::string>& arguments)
{
    ASSERT_TRUE(Test_MakeSampleGame(dir.path()));
    Test_StartHost(dir.path(), arguments, MEMORY_SIZE);
}

void RunFrames(int count)
{
    for (int i = 0; i < count; i++)
        Host_RunFrame(FRAME_SECONDS);
}

TEST(ListenServer, MapStartSignsTheLocalClientOnAndRelinksTheLevel)
{
    TempDir dir;
    StartHost(dir, {"-nolan", "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-window", "+map", "start"});
    ASSERT_EQ(sys_dedicated, 0);

    for (int i = 0; i < 200 && client_conn.signon < 4; i++)
        RunFrames(1);
    ASSERT_TRUE(server_state.active);
    ASSERT_EQ(client_conn.state, CONN_CONNECTED);
    ASSERT_EQ(client_conn.signon, 4);

    // A few more frames: every frame's datagram is parsed and the entities the server sends
    // end up in the visible list (the player's own entity is left out of it).
    RunFrames(20);
    EXPECT_EQ(client_conn.signon, 4);
    EXPECT_GT(num_visible_entities, 0);
    EXPECT_GT(cl.time, 0.0);
    EXPECT_EQ(cl.viewentity, 1);
}

}  // namespace
