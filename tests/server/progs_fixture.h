// Shared set-up of the game-program tests: the engine's memory block, every console print
// logged to a file that the test reads back, a program assembled with the content kit and
// loaded from the hunk, and a level's edict array.
#pragma once

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "tests/core_fixture.h"
#include "tests/support.h"
#include "tools/kit/progs_asm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The memory block, the console and the VM's commands are set up once per process (commands
// and cvars keep pointers into the block); every test, and every case of a table, starts from
// the hunk mark taken after that, the way a new level does.
class ProgsTest : public testing::Test {
protected:
    static constexpr int64_t MEMORY_SIZE = 16 << 20;
    size_t log_start = 0;

    static TempDir& GameDir()
    {
        static TempDir dir;
        return dir;
    }

    void SetUp() override
    {
        static int base_mark = -1;
        if (base_mark < 0) {
            // Once per process, never stopped; each test goes back to the hunk mark below.
            CoreSetup setup;
            setup.memory = MEMORY_SIZE;
            setup.switches = {"-condebug"};
            setup.game_path = GameDir().path();
            setup.host_vars = false;
            Core_Start(setup);
            PR_RegisterCommands();
            base_mark = Hunk_GetLowMark();
        }
        Hunk_FreeToLowMark(base_mark);
        com_searchpaths = nullptr;
        server_state = ServerState{};
        server_persistent = ServerPersistent{};
        server_persistent.max_clients = 1;
        mod_turbo.value = 0;
        PR_ClearBuiltins();
        log_start = Test_ReadFile(GameDir().file("kconsole.log")).size();
    }

    // Assembles and loads a program; the test fails on assembler errors.
    void Load(const std::string& source, int edicts = 4)
    {
        std::string errors;
        std::vector<uint8_t> bytes = Kit_AssembleProgs(source, errors);
        ASSERT_EQ(errors, "");
        ASSERT_FALSE(bytes.empty());
        LoadBytes(bytes, edicts);
    }

    // Loads the bytes from a copy on the hunk, as the file system would hand them over.
    void LoadBytes(const std::vector<uint8_t>& bytes, int edicts = 4)
    {
        ASSERT_FALSE(bytes.empty());
        uint8_t* data = static_cast<uint8_t*>(Hunk_AllocName(int64_t(bytes.size()) + 1, "progfile"));
        memcpy(data, bytes.data(), bytes.size());
        PR_LoadProgsFromMemory(data, int(bytes.size()));
        server_state.max_edicts = MAX_EDICTS;
        server_state.edicts = static_cast<Edict*>(
            Hunk_AllocName(int64_t(MAX_EDICTS) * pr_edictbytes, "edicts"));
        server_state.num_edicts = edicts;
    }

    // What the console printed since the test (or the table case) started.
    std::string Log() const { return Test_ReadFile(GameDir().file("kconsole.log")).substr(log_start); }

    static int Function(const char* name)
    {
        const int index = ED_FunctionIndexByName(name);
        EXPECT_NE(index, 0) << name;
        return index;
    }
    static void Run(const char* name) { PR_ExecuteProgram(Function(name)); }
    static ProgsWord* Global(const char* name)
    {
        ProgsDef* def = ED_GlobalByName(name);
        EXPECT_NE(def, nullptr) << name;
        return def ? &pr_globals[def->offset] : &pr_globals[0];
    }
    static int32_t Entity(int number) { return EDICT_TO_PROG(EDICT_NUM(number)); }
};
