// Shared set-up of the scene and fog tests: memory, commands and cvars, the console ring (where
// a test reads back what was printed), a game directory, and the renderer's start-up, all made
// once per process (cvar records outlive any one test).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_model.h"
#include "render/gl_rmisc.h"
#include "tests/support.h"

namespace scene_test {

constexpr int TEST_MEMORY = 48 * 1024 * 1024;

inline TempDir* game_base = nullptr;

inline void StartRenderer()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    static const char* argv[1] = {""};
    Args_Init(1, argv);
    void* block = malloc(TEST_MEMORY);
    Memory_Init(block, TEST_MEMORY);
    Cbuf_Allocate();
    Cmd_RegisterBuiltins();
    Host_RegisterVars();
    Console_Setup();
    game_base = new TempDir();
    host_startup.basedir = game_base->path().c_str();
    host_startup.cachedir = nullptr;
    host_startup.memsize = TEST_MEMORY;
    com_searchpaths = nullptr;
    COM_SetupSearchPath();
    memset(mod_table, 0, sizeof mod_table);
    mod_numknown = 0;
    Mod_Startup();
    memset(&cl, 0, sizeof cl);
    R_Startup();
}

inline void ClearConsole()
{
    if (console_text)
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
}

// Every row of the console ring with its trailing blanks removed, one line each.
inline std::string ConsoleText()
{
    std::string all;
    for (int row = 0; row < console_lines; row++) {
        std::string text(console_text + size_t(row) * console_linewidth, size_t(console_linewidth));
        const size_t last = text.find_last_not_of(' ');
        if (last == std::string::npos)
            continue;
        all += text.substr(0, last + 1) + "\n";
    }
    return all;
}

// Runs one console line now.
inline void RunLine(const char* line)
{
    Cmd_RunLine(line, CMDORIGIN_LOCAL);
}

}  // namespace scene_test
