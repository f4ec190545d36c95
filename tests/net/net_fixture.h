// Shared set-up of the net tests: the engine's memory block, the console logged to a file the
// test reads back, the command line, a server with client slots, and the net layer started
// on it. Every test runs in its own process, so each starts the net layer once.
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
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

class NetTest : public testing::Test {
protected:
    static constexpr int64_t MEMORY_SIZE = 16 << 20;
    std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
    std::vector<ClientSlot> slots = std::vector<ClientSlot>(HOST_MIN_SLOTS);
    std::vector<std::string> argument_text;
    std::vector<const char*> arguments;
    TempDir game_dir;
    size_t log_start = 0;

    // Starts the engine pieces the net layer stands on and then the net layer itself, with
    // the given switches after the program name (and -condebug for the log).
    void StartNet(std::vector<std::string> switches, int max_clients = 4)
    {
        Memory_Init(memory.data(), MEMORY_SIZE);
        host_startup.membase = memory.data();
        host_startup.memsize = int(MEMORY_SIZE);
        Cbuf_Allocate();
        snprintf(com_game_path, sizeof com_game_path, "%s", game_dir.path().c_str());
        argument_text = {""};
        argument_text.push_back("-condebug");
        for (auto& s : switches)
            argument_text.push_back(s);
        for (auto& s : argument_text)
            arguments.push_back(s.c_str());
        Args_Init(int(arguments.size()), arguments.data());
        Console_Setup();
        Host_RegisterVars();
        server_persistent.max_clients = max_clients;
        server_persistent.slot_limit = HOST_MIN_SLOTS;
        server_persistent.slots = slots.data();
        NET_Init();
        MarkLog();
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
