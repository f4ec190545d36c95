// Two players on the sample game: a dedicated server and two engine clients over UDP on
// 127.0.0.1. The first player stands still where it appeared; the second, holding its forward
// button, walks away: it appeared at a spot of its own, not inside the first player.
// The server starts with sv_maxspeed 0, so that no one moves until the test has read where the
// second player appeared: a walk that began before the reading could have reached the next
// wall already (it is a second away) and would then look like no walk at all.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void MakeSampleGame(const TempDir& dir)
{
    ASSERT_TRUE(Test_MakeSampleGame(dir.path()));
}

struct Position {
    float x = 0, y = 0, z = 0;
};

// An edict's origin as the server prints it ("origin         '  0.0  64.0  24.0'").
bool EdictOrigin(EngineProcess* server, int edict, Position* at)
{
    const size_t from = server->Output().size();
    server->Write("edict " + std::to_string(edict) + "\n");
    if (!server->WaitFor("\norigin", 10.0, from))
        return false;
    const size_t line = server->Output().find("\norigin", from);
    const size_t quote = server->Output().find('\'', line);
    return quote != std::string::npos &&
           sscanf(server->Output().c_str() + quote + 1, "%f %f %f", &at->x, &at->y, &at->z) == 3;
}

// Starts a client in its own game folder that connects to the server, holding +forward when
// it is to walk.
void StartClient(EngineProcess* client, const TempDir& dir, int port, int server_port, bool walking)
{
    MakeSampleGame(dir);
    // Run by the start-up script before the command line's connect.
    if (walking)
        Test_WriteFile(dir.file("brasmund/autoexec.cfg"), "+forward\n");
    ASSERT_TRUE(client->Start(dir.path(), {"-condebug", "-window", "-nosound", "-nocdaudio", "-nojoy", "-nomouse",
                                           "-port", std::to_string(port), "+connect",
                                           // Quoted: the command tokenizer splits unquoted text at ':'.
                                           "\"127.0.0.1:" + std::to_string(server_port) + "\""}));
}

// What the server printed and what the walking client logged, for a failure's message.
std::string Outputs(EngineProcess* server, EngineProcess* second, const TempDir& second_dir)
{
    second->WaitFor("\x01", 0.2);  // takes in what the client has written so far
    return "--- server:\n" + server->Output() + "--- second client:\n" + second->Output() +
           "--- second client's console log:\n" + Test_ReadFile(second_dir.file("brasmund/kconsole.log"));
}

TEST(SampleTwoPlayers, SecondPlayerOfADedicatedServerWalksAwayFromTheFirst)
{
    TempDir server_dir, first_dir, second_dir;
    MakeSampleGame(server_dir);
    // Ports the system handed out, so that tests side by side never meet on one.
    const int port = Test_FreeUdpPort();
    ASSERT_GT(port, 0);
    EngineProcess server;
    ASSERT_TRUE(server.Start(server_dir.path(),
                             {"-dedicated", "-port", std::to_string(port), "+sv_maxspeed", "0", "+map", "start"}));
    server.Write("status\n");
    ASSERT_TRUE(server.WaitFor("map:     start", 20.0)) << server.Output();

    EngineProcess first, second;
    StartClient(&first, first_dir, Test_FreeUdpPort(), port, false);
    ASSERT_TRUE(server.WaitFor("entered the game", 40.0)) << server.Output();
    const size_t first_entered = server.Output().find("entered the game");
    StartClient(&second, second_dir, Test_FreeUdpPort(), port, true);
    ASSERT_TRUE(server.WaitFor("entered the game", 40.0, first_entered + 1))
        << Outputs(&server, &second, second_dir);

    Position standing, start, walked;
    ASSERT_TRUE(EdictOrigin(&server, 1, &standing)) << server.Output();
    ASSERT_TRUE(EdictOrigin(&server, 2, &start)) << server.Output();
    EXPECT_GT(std::hypot(start.x - standing.x, start.y - standing.y), 32.0f) << "the players overlap";
    // Now the held forward button moves the second player.
    server.Write("sv_maxspeed 320\n");
    // Walking speed is 200 units a second; a loaded machine may run the frames late, so the
    // walk is given a few seconds to cover its 32 units.
    float walked_distance = 0;
    for (int tries = 0; tries < 50 && walked_distance <= 32.0f; tries++) {
        usleep(100000);
        ASSERT_TRUE(EdictOrigin(&server, 2, &walked)) << server.Output();
        walked_distance = std::hypot(walked.x - start.x, walked.y - start.y);
    }
    EXPECT_GT(walked_distance, 32.0f) << "the second player did not walk from " << start.x << " " << start.y << " "
                                      << start.z << " (at " << walked.x << " " << walked.y << " " << walked.z
                                      << ")\n"
                                      << Outputs(&server, &second, second_dir);

    server.Write("quit\n");
    EXPECT_EQ(server.Finish(10.0), 0);
}

}  // namespace
