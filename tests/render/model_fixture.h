// The set-up the model tests share: the core fixture's memory block, a base folder whose "yv1"
// directory is the only search path, and an empty model table.
#pragma once

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tests/core_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class ModelFixture : public CoreTest {
protected:
    explicit ModelFixture(size_t memory_size = 32 << 20) : memory_size_(memory_size) {}

    TempDir base;

    // The memory block and the search path below base; the command line stays empty.
    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = int64_t(memory_size_);
        setup.base_dir = base.path();
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }
    void SetUp() override
    {
        // The table outlives a test's memory block when tests share a process.
        memset(mod_table, 0, sizeof mod_table);
        mod_numknown = 0;
        CoreTest::SetUp();
        Mod_Startup();
    }

    // Writes a file into the game directory.
    bool WriteGameFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return Kit_WriteFile(base.file("yv1/" + name), bytes);
    }

private:
    size_t memory_size_;
};
