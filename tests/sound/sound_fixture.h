// Shared set-up of the sound tests: memory, commands and cvars, the console ring (where a
// test reads back what the sound code printed), a game directory the tests write WAV files
// into, and the sound system itself on its silent in-memory output (-simsound), or on SDL's
// dummy driver for the output tests. Never a real sound card.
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
#include "sound/sound.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/wav.h"

namespace sound_test {

constexpr int TEST_MEMORY = 32 * 1024 * 1024;

inline TempDir* game_base = nullptr;

// Starts the core once per process (it is never stopped: the sound system started on it
// lives for the process) with the given switches (after the program name).
inline void StartFoundation(const std::vector<const char*>& switches)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Whatever the environment says, no test reaches a real device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_base = new TempDir();
    CoreSetup setup;
    setup.memory = TEST_MEMORY;
    setup.switches.assign(switches.begin(), switches.end());
    setup.base_dir = game_base->path();
    Core_Start(setup);
    memset(&cl, 0, sizeof cl);
    cl.viewentity = 1;
}

// The sound system on the given switches ("-simsound" for the silent output).
inline void StartSound(const std::vector<const char*>& switches = {"-simsound"})
{
    static bool started = false;
    StartFoundation(switches);
    if (started)
        return;
    started = true;
    S_InitSystem();
}

inline void WriteSound(const std::string& name, const std::vector<uint8_t>& bytes)
{
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/sound/" + name), bytes));
}

// A sound whose samples are all `value` (16-bit full scale), at the given rate and width.
inline KitSound ConstantSound(int count, int16_t value, int rate = 22050, int width = 2, int loop_start = -1)
{
    KitSound sound;
    sound.rate = rate;
    sound.width = width;
    sound.samples.assign(size_t(count), value);
    sound.loop_start = loop_start;
    return sound;
}

// The sample times and channels as a fresh level leaves them.
inline void ResetChannels()
{
    S_StopAllChannels(1);
    mixed_sample_time = 0;
    output_sample_time = 0;
    if (sound_output)
        sound_output->sample_position = 0;
    sound_listener = SoundListener{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    Cvar_Set("volume", "1");
}

}  // namespace sound_test
