// The block-fed output of -wavonly through SDL's dummy driver: the -sndspeed rate (and bad
// rates refused), blocks handed over ahead of the device, and blocking while the window is
// inactive.
#include "tests/sound/sound_fixture.h"

#include "platform/audio.h"

namespace {

using namespace sound_test;

TEST(SoundOutputDevice, WavonlyFeedsBlocksAtTheChosenRate)
{
    StartFoundation({});
    const struct {
        std::vector<const char*> args;
        int rate;
        const char* message;
    } cases[] = {
        {{"", "-wavonly", "-sndspeed", "11025"}, 11025, nullptr},
        {{"", "-wavonly"}, 22100, nullptr},
        {{"", "-wavonly", "-sndspeed", "0"}, 22100, "-sndspeed 0: not a rate"},
        {{"", "-wavonly", "-sndspeed", "fast"}, 22100, "-sndspeed fast: not a rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 3 ? c.args[3] : "default");
        Args_Init(int(c.args.size()), c.args.data());
        Core_ClearConsole();
        ASSERT_TRUE(SNDDMA_Open()) << Plat_AudioError();
        EXPECT_EQ(SNDDMA_RunningBackEnd(), 2);
        EXPECT_EQ(sound_output->speed, c.rate);
        if (c.message) {
            EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText();
        }

        // Blocks are handed over up to 8 of 1024 bytes ahead; the position counts them.
        EXPECT_EQ(SNDDMA_GetPosition(), 0);
        SNDDMA_SubmitBlocks();
        EXPECT_EQ(SNDDMA_GetPosition(), 8 * 1024 / 2);
        EXPECT_LE(Plat_AudioQueuedBytes(), 8 * 1024);

        // The window goes inactive: everything queued is dropped at once; the count nests.
        SNDDMA_Block();
        SNDDMA_Block();
        EXPECT_EQ(sound_block_count, 2);
        EXPECT_EQ(Plat_AudioQueuedBytes(), 0);
        SNDDMA_Unblock();
        SNDDMA_Unblock();
        SNDDMA_Unblock();
        EXPECT_EQ(sound_block_count, 0) << "more unblocks than blocks do not go below zero";
        SNDDMA_SubmitBlocks();
        EXPECT_EQ(SNDDMA_GetPosition(), 16 * 1024 / 2) << "feeding resumes";

        SNDDMA_Close();
        EXPECT_EQ(SNDDMA_RunningBackEnd(), 0);
        EXPECT_FALSE(Plat_AudioIsOpen());
    }
    const char* plain[] = {""};
    Args_Init(1, plain);
}

}  // namespace
