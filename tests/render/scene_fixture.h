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
#include "tests/core_fixture.h"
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
    game_base = new TempDir();
    // Once per process, never stopped: the renderer started on the core lives for the process.
    CoreSetup setup;
    setup.memory = TEST_MEMORY;
    setup.base_dir = game_base->path();
    Core_Start(setup);
    memset(mod_table, 0, sizeof mod_table);
    mod_numknown = 0;
    Mod_Startup();
    memset(&cl, 0, sizeof cl);
    R_Startup();
}

// Runs one console line now.
inline void RunLine(const char* line)
{
    Cmd_RunLine(line, CMDORIGIN_LOCAL);
}

}  // namespace scene_test
