// Shared set-up of the net tests: the engine core with the console logged to a file the test
// reads back, a server with client slots, and the net layer started on it; all of it shut
// down again after each test.
#pragma once

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "net/net.h"
#include "server/server.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class NetTest : public testing::Test {
protected:
    static constexpr int64_t MEMORY_SIZE = 16 << 20;
    std::vector<ClientSlot> slots = std::vector<ClientSlot>(HOST_MIN_SLOTS);
    TempDir game_dir;
    size_t log_start = 0;

    // Starts the engine pieces the net layer stands on and then the net layer itself, with
    // the given switches after the program name (and -condebug for the log).
    void StartNet(std::vector<std::string> switches, int max_clients = 4)
    {
        CoreSetup setup;
        setup.memory = MEMORY_SIZE;
        setup.switches = {"-condebug"};
        setup.switches.insert(setup.switches.end(), switches.begin(), switches.end());
        setup.game_path = game_dir.path();
        Core_Start(setup);
        server_persistent.max_clients = max_clients;
        server_persistent.slot_limit = HOST_MIN_SLOTS;
        server_persistent.slots = slots.data();
        NET_Init();
        MarkLog();
    }

    void TearDown() override
    {
        NET_Shutdown();
        memset(&server_state, 0, sizeof server_state);
        Core_Stop();
    }

    void MarkLog() { log_start = Test_ReadFile(game_dir.file("kconsole.log")).size(); }
    // What the console printed since the last mark.
    std::string Log() const
    {
        const std::string all = Test_ReadFile(game_dir.file("kconsole.log"));
        return all.size() > log_start ? all.substr(log_start) : std::string();
    }

    static void Command(const char* line) { Cmd_RunLine(line, CMDORIGIN_LOCAL); }
};

// A message buffer over its own bytes.
struct TestMessage {
    std::vector<uint8_t> bytes;
    MessageBuffer buffer;
    explicit TestMessage(std::vector<uint8_t> data) : bytes(std::move(data))
    {
        buffer = {0, 0, bytes.data(), int(bytes.size()), int(bytes.size())};
    }
};

// size bytes of a pattern that differs with the seed, so a swapped or shifted piece shows.
inline std::vector<uint8_t> PatternBytes(int size, int seed)
{
    std::vector<uint8_t> bytes(size);
    for (int i = 0; i < size; i++)
        bytes[i] = uint8_t((i * 131 + seed * 17 + (i >> 8)) & 0xff);
    return bytes;
}

inline std::vector<uint8_t> InMessageBytes()
{
    return std::vector<uint8_t>(net_inmessage.data, net_inmessage.data + net_inmessage.cursize);
}
