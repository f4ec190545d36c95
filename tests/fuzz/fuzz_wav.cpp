// WAV sounds: the bytes are a sound file loaded into the cache and converted to the output's
// rate, as a sound's first play does.
#include "foundation/zone.h"
#include "sound/sound.h"
#include "tests/fuzz/harness.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundOutput output = {};
    Fuzz_Init(0);
    Fuzz_Reset();
    // An output that was never opened, at the mixer's usual rate: only the rate is read here.
    output.speed = 22050;
    output.sample_bits = 16;
    output.channels = 2;
    sound_output = &output;
    Fuzz_WriteGameFile("sound/fuzz.wav", data, size);
    sfx_t sfx = {};
    snprintf(sfx.name, sizeof sfx.name, "%s", "fuzz.wav");
    Fuzz_Run([&] { S_LoadSample(&sfx); });
    if (sfx.cache.data)
        Cache_Free(&sfx.cache);
    sound_output = nullptr;
    return 0;
}
