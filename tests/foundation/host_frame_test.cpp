// The host frame: the frame-time filter, the client-slot set-up from the role switches, and
// recoverable errors that end one frame only.
#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "server/server.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The argument store keeps pointers, so the texts of one start live for the whole test.
void SetArguments(std::vector<const char*> values)
{
    static std::vector<const char*> kept;
    kept = values;
    kept.insert(kept.begin(), "");
    Args_Init(static_cast<int>(kept.size()), kept.data());
}

// The host as far as a frame needs it: memory, the command buffer, the host cvars.
void StartHost(std::vector<const char*> arguments = {})
{
    CoreSetup setup;
    setup.switches.assign(arguments.begin(), arguments.end());
    setup.console = false;
    Core_Start(setup);
}

// Each test starts the host itself, with its own command line.
class HostFrame : public testing::Test {
protected:
    void TearDown() override { Core_Stop(); }
};
using HostFrameDeathTest = HostFrame;

struct ThrottleCase {
    const char* name;
    const char* max_fps;
    const char* host_framerate;
    const char* slowmo;
    std::vector<float> frames;     // elapsed seconds handed to the filter, in turn
    std::vector<int> runs;         // its answer for each
    double last_delta;             // host_delta after the last frame that ran
};

TEST_F(HostFrame, ThrottleFiltersFrameTime)
{
    const ThrottleCase cases[] = {
        {"frame length is the real time passed", "80", "0", "1", {0.05f}, {1}, 0.05},
        {"max_fps 10 at 30 ms skips three passes, the fourth is clamped", "10", "0", "1",
         {0.03f, 0.03f, 0.03f, 0.03f}, {0, 0, 0, 1}, 0.1},
        {"host_framerate replaces the time beyond the clamp", "80", "0.5", "1", {0.02f}, {1}, 0.5},
        {"slowmo 0 does not scale", "80", "0", "0", {0.05f}, {1}, 0.05},
        {"slowmo 0.5 halves the frame", "80", "0", "0.5", {0.05f}, {1}, 0.025},
        {"slowmo scales before the clamp", "80", "0", "0.5", {0.3f}, {1}, 0.1},
        {"a long stall is clamped", "80", "0", "1", {2.0f}, {1}, 0.1},
        {"a very short frame is raised to the minimum", "10000", "0", "1", {0.0005f}, {1}, 0.001},
        {"skipped time is kept for the next pass", "80", "0", "1", {0.01f, 0.01f}, {0, 1}, 0.02},
    };
    StartHost();
    for (const ThrottleCase& c : cases) {
        SCOPED_TRACE(c.name);
        Cvar_Set("max_fps", c.max_fps);
        Cvar_Set("host_framerate", c.host_framerate);
        Cvar_Set("slowmo", c.slowmo);
        host_prev_clock = host_clock;
        for (size_t i = 0; i < c.frames.size(); i++)
            EXPECT_EQ(Host_ThrottleFrame(c.frames[i]), c.runs[i]) << "pass " << i;
        EXPECT_NEAR(host_delta, c.last_delta, 1e-6);
    }
}

TEST_F(HostFrame, MaxFpsBelowOneIsSetBackTo80)
{
    StartHost();
    Cvar_Set("max_fps", "0");
    host_prev_clock = host_clock;
    EXPECT_EQ(Host_ThrottleFrame(0.05f), 1);
    EXPECT_FLOAT_EQ(max_fps.value, 80.0f);
}

struct SlotCase {
    std::vector<const char*> arguments;
    int max_clients;
    int slot_limit;
    ClientConnState state;
    float deathmatch;
};

TEST_F(HostFrame, RoleSwitchesSetClientSlots)
{
    const SlotCase cases[] = {
        {{}, 1, 8, CONN_DISCONNECTED, 0},
        {{"-dedicated"}, 8, 8, CONN_DEDICATED, 1},
        {{"-dedicated", "0"}, 8, 8, CONN_DEDICATED, 1},
        {{"-dedicated", "many"}, 8, 8, CONN_DEDICATED, 1},
        {{"-dedicated", "4"}, 4, 8, CONN_DEDICATED, 1},
        {{"-listen", "40"}, 16, 16, CONN_DISCONNECTED, 1},
        {{"-listen", "12"}, 12, 12, CONN_DISCONNECTED, 1},
        {{"-listen", "1"}, 1, 8, CONN_DISCONNECTED, 0},
        {{"-listen"}, 8, 8, CONN_DISCONNECTED, 1},
    };
    StartHost();
    for (const SlotCase& c : cases) {
        std::string line;
        for (const char* a : c.arguments)
            line += std::string(a) + " ";
        SCOPED_TRACE(line);
        SetArguments(c.arguments);
        Host_SetupClientSlots();
        EXPECT_EQ(server_persistent.max_clients, c.max_clients);
        EXPECT_EQ(server_persistent.slot_limit, c.slot_limit);
        EXPECT_EQ(client_conn.state, c.state);
        EXPECT_FLOAT_EQ(deathmatch.value, c.deathmatch);
        ASSERT_NE(server_persistent.slots, nullptr);
        // The slots are fresh, zeroed hunk memory: none is active.
        for (int i = 0; i < server_persistent.slot_limit; i++)
            EXPECT_EQ(server_persistent.slots[i].active, 0);
    }
}

TEST_F(HostFrameDeathTest, BothRoleSwitchesAreFatal)
{
    EXPECT_EXIT(
        {
            StartHost();
            SetArguments({"-dedicated", "-listen"});
            Host_SetupClientSlots();
        },
        testing::ExitedWithCode(1), "Only one of -dedicated or -listen can be specified");
}

int marks_run = 0;
void FailCommand()
{
    Host_Error("the command failed");
}
void MarkCommand()
{
    marks_run++;
}

TEST_F(HostFrame, ErrorInBufferedCommandEndsOnlyThatFrame)
{
    StartHost();
    marks_run = 0;
    Cmd_AddCommand("fail", FailCommand);
    Cmd_AddCommand("mark", MarkCommand);
    Cbuf_AddText("fail\nmark\n");

    Host_RunFrame(0.05f);
    EXPECT_EQ(marks_run, 0) << "the rest of the buffer waits for the next frame";
    EXPECT_EQ(host_frames, 0) << "the failed frame did not complete";

    Host_RunFrame(0.05f);
    EXPECT_EQ(marks_run, 1);
    EXPECT_EQ(host_frames, 1);

    // The error flag was cleared: a second error is recoverable too, not "recursively entered".
    Cbuf_AddText("fail\n");
    Host_RunFrame(0.05f);
    Host_RunFrame(0.05f);
    EXPECT_EQ(host_frames, 2);
}

TEST_F(HostFrameDeathTest, ErrorBeforeTheFirstFrameIsFatal)
{
    // In the running program there is no frame to end during start-up.
    EXPECT_EXIT(
        {
            StartHost();
            host_running_program = 1;
            Host_Error("during start-up");
        },
        testing::ExitedWithCode(1), "Host_Error: during start-up");
}

// host_client's reliable message as text: the command byte, then the string.
std::string TakeReliableText(ClientSlot* client, int* command)
{
    *command = client->message.data[0];
    std::string text(reinterpret_cast<const char*>(client->message.data + 1));
    SZ_Reset(&client->message);
    return text;
}

TEST_F(HostFrame, ClientPrintsAreCutAt1023AndNeverReformatted)
{
    StartHost();
    static ClientSlot client;
    client.message = {0, 0, client.message_data, MAX_MSGLEN, 0};
    host_client = &client;
    int command = 0;

    Host_TellClient("%s", std::string(2000, 'x').c_str());
    EXPECT_EQ(TakeReliableText(&client, &command), std::string(1023, 'x'));
    EXPECT_EQ(command, 8);  // svc_print

    // The text already formatted is stored as it is: its '%' is no format again.
    Host_StuffClient("%s", "say 100%s %n done\n");
    EXPECT_EQ(TakeReliableText(&client, &command), "say 100%s %n done\n");
    EXPECT_EQ(command, 9);  // svc_stufftext
}

TEST_F(HostFrame, TellAllClientsReachesOnlyActiveSpawnedSlots)
{
    StartHost({"-listen", "4"});
    for (int i = 0; i < server_persistent.max_clients; i++) {
        ClientSlot* slot = &server_persistent.slots[i];
        slot->message = {0, 0, slot->message_data, MAX_MSGLEN, 0};
        slot->active = i != 1;
        slot->spawned = i != 2;
    }
    Host_TellAllClients("fraglimit changed\n");
    // svc_print, the 18 characters and their zero.
    const int expected_sizes[] = {20, 0, 0, 20};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(server_persistent.slots[i].message.cursize, expected_sizes[i]) << "slot " << i;
}

}  // namespace
