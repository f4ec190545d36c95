// Output through SDL's dummy driver: the ring device started by the sound system, mixed
// into and played (its position moves), stopped, and not replaced by the block-fed device
// on reopening.
#include "tests/sound/sound_fixture.h"

#include "platform/audio.h"
#include "platform/clock.h"

namespace {

using namespace sound_test;

TEST(SoundOutputDevice, TheRingStartsPlaysAndStops)
{
    StartSound({});
    ASSERT_EQ(SNDDMA_RunningBackEnd(), 1) << Plat_AudioError();
    ASSERT_TRUE(sound_started);
    ASSERT_NE(sound_output, nullptr);
    EXPECT_EQ(sound_output->speed, 22050);
    EXPECT_EQ(sound_output->channels, 2);
    EXPECT_EQ(sound_output->sample_bits, 16);
    EXPECT_EQ(sound_output->samples, 32768);
    EXPECT_STREQ(Plat_AudioDriverName(), "dummy");

    WriteSound("misc/chime.wav", Kit_MakeWav(Kit_ToneSound(880, 0.5f, 11025, 2)));
    Core_ClearConsole();
    S_LocalSound("misc/chime.wav");
    const Vector3 zero = {0, 0, 0}, forward = {1, 0, 0}, right = {0, -1, 0}, up = {0, 0, 1};
    S_FrameUpdate(zero, forward, right, up);
    const int16_t* ring = reinterpret_cast<const int16_t*>(Plat_AudioRing());
    int loudest = 0;
    for (int i = 0; i < 2 * 2205; i++)
        loudest = std::max(loudest, std::abs(int(ring[i])));
    EXPECT_GT(loudest, 5000) << "the chime was mixed into the device's ring";

    // The device plays on its own thread: the play position moves.
    const double start = Plat_ClockSeconds();
    while (SNDDMA_GetPosition() == 0 && Plat_ClockSeconds() - start < 2.0)
        Plat_SleepMilliseconds(5);
    EXPECT_GT(SNDDMA_GetPosition(), 0);

    // The block calls belong to the block-fed device only.
    SNDDMA_Block();
    EXPECT_EQ(sound_block_count, 0);

    Core_ClearConsole();
    Cmd_RunLine("soundinfo", CMDORIGIN_LOCAL);
    EXPECT_NE(Core_ConsoleText().find("22050 speed"), std::string::npos) << Core_ConsoleText();

    EXPECT_EQ(S_ShutdownSystem(), 1);
    EXPECT_EQ(SNDDMA_RunningBackEnd(), 0);
    EXPECT_EQ(sound_output, nullptr);
    EXPECT_FALSE(Plat_AudioIsOpen());
    // Nothing plays or crashes once it is gone.
    S_LocalSound("misc/chime.wav");
    S_FrameUpdate(zero, forward, right, up);
    Core_ClearConsole();
    Cmd_RunLine("soundinfo", CMDORIGIN_LOCAL);
    EXPECT_NE(Core_ConsoleText().find("sound system not started"), std::string::npos);

    // A reopening tries only the way that worked before: the ring, which -wavonly skips.
    const char* wavonly[] = {"", "-wavonly"};
    Args_Init(2, wavonly);
    EXPECT_FALSE(SNDDMA_Open());
    const char* plain[] = {""};
    Args_Init(1, plain);
}

}  // namespace
