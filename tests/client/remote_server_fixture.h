// Shared set-up of the tests that run a dedicated server in another process and this process
// as its client: the sample game written into a folder, a port per test run, and the client
// host started in a folder with the given arguments (once per process: Host_Init runs once).
#pragma once

#include "foundation/common.h"
#include "foundation/host.h"
#include "host/engine.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace remote_server_test {

inline constexpr int MEMORY_SIZE = 64 << 20;
inline constexpr float FRAME_SECONDS = 0.05f;

inline void MakeSampleGame(const TempDir& dir)
{
    const std::string make = std::string("\"") + KELVO_MAKE_SAMPLE_GAME + "\" \"" + dir.path() + "\" >/dev/null 2>&1";
    ASSERT_EQ(system(make.c_str()), 0);
}

// A port for this run: tests run side by side, so each picks its own.
inline int PickPort(int offset)
{
    return 27000 + (getpid() * 2 + offset) % 2000;
}

inline void StartClientHost(const TempDir& dir, std::vector<std::string> arguments)
{
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    static std::vector<std::string> texts;
    static std::vector<const char*> kept;
    texts = std::move(arguments);
    kept = {""};
    for (const std::string& text : texts)
        kept.push_back(text.c_str());
    Args_Init(int(kept.size()), kept.data());
    static std::vector<uint8_t> memory(MEMORY_SIZE);
    static std::string basedir;
    basedir = dir.path();
    StartupParams params = {};
    params.basedir = basedir.c_str();
    params.argc = args_count;
    params.argv = const_cast<char**>(args_values);
    params.membase = memory.data();
    params.memsize = MEMORY_SIZE;
    Host_Init(&params);
}

}  // namespace remote_server_test
