// The "flush" command that memory start-up registers: typed on the console, it empties the
// cache. Its own program, since the command table outlives any one memory block.
#include "foundation/zone.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class MemoryCommands : public CoreTest {
protected:
    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = 1 << 20;
        setup.switches = {"-zone", "64"};
        setup.host_vars = false;
        setup.console = false;
        return setup;
    }
};

TEST_F(MemoryCommands, FlushTypedOnTheConsoleEmptiesTheCache)
{
    ASSERT_TRUE(Cmd_IsDefined("flush"));

    CacheHandle sound = {}, model = {};
    Cache_Alloc(&sound, 5000, "sound");
    Cache_Alloc(&model, 9000, "model");
    Cmd_RunLine("flush", CMDORIGIN_LOCAL);
    EXPECT_EQ(sound.data, nullptr);
    EXPECT_EQ(model.data, nullptr);
    // Everything between the hunk's ends is free again.
    const int64_t free_space = Core_MemorySize() - Hunk_GetLowMark() - Hunk_GetHighMark();
    EXPECT_NE(Cache_Alloc(&sound, free_space - CACHE_HEADER_SIZE - 16, "all"), nullptr);
}

}  // namespace
