// Shared set-up of the tests that run a dedicated server in another process and this process
// as its client: the sample game written into a folder, a port the system handed out, the
// client host started in a folder with the given arguments (once per process: Host_Init runs
// once), and the client's frames on a clock of the test's own (see ReadClientClock): the time
// the test spends between frames never reaches the client's timers, and between frames the
// test waits for the server's next datagram, not for a fixed time.
#pragma once

#include "client/client.h"
#include "foundation/common.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "host/engine.h"
#include "net/net.h"
#include "platform/clock.h"
#include "tests/host_start.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace remote_server_test {

inline constexpr int MEMORY_SIZE = 64 << 20;
inline constexpr float FRAME_SECONDS = 0.05f;

inline void MakeSampleGame(const TempDir& dir)
{
    ASSERT_TRUE(Test_MakeSampleGame(dir.path()));
}

// The engine clock of the client, in microseconds: between frames it moves on by exactly one
// frame's time, however long the test waited; inside a frame it runs with the real clock, so
// that the engine's own waits in a frame (the connect's retries) still see time pass.
inline constexpr uint64_t CLIENT_CLOCK_FREQUENCY = 1000000;
inline uint64_t client_clock_base = 0;     // the engine clock when the running frame began
inline uint64_t client_clock_started = 0;  // the real counter then
inline bool client_clock_in_frame = false;
inline uint64_t RealMicroseconds()
{
    return uint64_t(Plat_ClockSeconds() * double(CLIENT_CLOCK_FREQUENCY));
}
inline uint64_t ReadClientClock()
{
    return client_clock_in_frame ? client_clock_base + (RealMicroseconds() - client_clock_started) : client_clock_base;
}

// One client frame of FRAME_SECONDS on the client's clock, then a wait of at most wait_ms for
// the server's next datagram to the client (a plain wait before the connection exists).
inline void RunClientFrame(int wait_ms = 20)
{
    client_clock_base += uint64_t(FRAME_SECONDS * CLIENT_CLOCK_FREQUENCY);
    client_clock_started = RealMicroseconds();
    client_clock_in_frame = true;
    Host_RunFrame(FRAME_SECONDS);
    client_clock_base = ReadClientClock();
    client_clock_in_frame = false;
    if (client_conn.connection && client_conn.connection->socket >= 0) {
        pollfd datagram{client_conn.connection->socket, POLLIN, 0};
        poll(&datagram, 1, wait_ms);
    } else {
        usleep(useconds_t(wait_ms) * 1000);
    }
}

inline void StartClientHost(const TempDir& dir, const std::vector<std::string>& arguments)
{
    SysWin_SetClockSource(ReadClientClock, CLIENT_CLOCK_FREQUENCY);
    Test_StartHost(dir.path(), arguments, MEMORY_SIZE);
}

// A dedicated server on the sample map at a port the system handed out, then this process's
// client host connecting to it, its frames run until it has signed on (at most 400). The
// caller checks where the sign-on got to; `client_dir`'s console log tells why it stopped.
inline void StartServerAndConnect(const TempDir& server_dir, const TempDir& client_dir, EngineProcess* server)
{
    MakeSampleGame(server_dir);
    MakeSampleGame(client_dir);
    const int port = Test_FreeUdpPort();
    ASSERT_GT(port, 0);

    ASSERT_TRUE(server->Start(server_dir.path(), {"-dedicated", "-port", std::to_string(port), "+map", "start"}));
    server->Write("status\n");
    ASSERT_TRUE(server->WaitFor("map:     start", 20.0)) << server->Output();

    StartClientHost(client_dir, {"-condebug", "-window", "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-port",
                                 std::to_string(Test_FreeUdpPort()), "+connect",
                                 // Quoted: the command tokenizer splits unquoted text at ':'.
                                 "\"127.0.0.1:" + std::to_string(port) + "\""});
    for (int i = 0; i < 400 && client_conn.signon < 4; i++)
        RunClientFrame();
}

}  // namespace remote_server_test
