// The set-up the model tests share: a memory block, a base folder whose "yv1" directory is the
// only search path, and an empty model table.
#pragma once

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class ModelFixture : public testing::Test {
protected:
    explicit ModelFixture(size_t memory_size = 32 << 20) : memory(memory_size) {}

    TempDir base;
    std::vector<uint8_t> memory;
    const char* argv[1] = {""};

    void SetUp() override
    {
        Memory_Init(memory.data(), int64_t(memory.size()));
        // The table outlives a test's memory block when tests share a process.
        memset(mod_table, 0, sizeof mod_table);
        mod_numknown = 0;
        Args_Init(1, argv);
        host_startup.basedir = base.path().c_str();
        host_startup.cachedir = nullptr;
        com_searchpaths = nullptr;
        COM_SetupSearchPath();
        Mod_Startup();
    }

    // Writes a file into the game directory.
    bool WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return Kit_WriteFile(base.file("yv1/" + name), bytes);
    }
};
