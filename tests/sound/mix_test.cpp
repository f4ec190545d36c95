// The mixer: a known waveform painted and written into rings of every output format (with
// the ring's wrap), clipping at full scale, volumes far beyond 255 without overflow, loops
// restarting at their loop start, sounds ending, and mixing ahead of the play position.
#include "tests/sound/sound_fixture.h"

namespace {

using namespace sound_test;

constexpr int VIEW_ENTITY = 1;

class SoundMix : public testing::Test {
protected:
    SoundOutput* saved = nullptr;

    void SetUp() override
    {
        StartSound();
        ResetChannels();
        cl.viewentity = VIEW_ENTITY;
        saved = sound_output;
    }
    void TearDown() override { sound_output = saved; }

    // A 16-bit ramp that crosses zero, or its 8-bit form.
    sfx_t* Ramp(int width, int count, int loop_start = -1)
    {
        KitSound sound = ConstantSound(count, 0, 22050, width, loop_start);
        for (int i = 0; i < count; i++)
            sound.samples[size_t(i)] = int16_t(i * 97 - 12000);
        const std::string name = "ramp" + std::to_string(width) + "_" + std::to_string(count) + "_" +
                                 std::to_string(loop_start) + ".wav";
        KitWavOptions options;
        options.omit_mark = true;
        WriteSound(name, Kit_MakeWav(sound, options));
        sfx_t* sfx = S_PreloadSound(name.c_str());
        EXPECT_NE(S_LoadSample(sfx), nullptr);
        return sfx;
    }

    SoundChannel* Play(sfx_t* sfx, int left, int right, int slot = FIRST_DYNAMIC_CHANNEL)
    {
        SoundChannel* ch = &sound_channels[slot];
        memset(ch, 0, sizeof *ch);
        ch->sound = sfx;
        ch->left_volume = left;
        ch->right_volume = right;
        ch->entity = VIEW_ENTITY;
        ch->end = mixed_sample_time + S_LoadSample(sfx)->length;
        return ch;
    }
};

TEST_F(SoundMix, KnownWaveIntoEveryOutputFormat)
{
    const struct {
        const char* what;
        int source_width, bits, channels;
        const char* volume;
    } cases[] = {
        {"16-bit source, 16-bit stereo", 2, 16, 2, "1"},
        {"16-bit source at half volume", 2, 16, 2, "0.5"},
        {"16-bit source, 16-bit mono", 2, 16, 1, "1"},
        {"16-bit source, 8-bit stereo", 2, 8, 2, "1"},
        {"8-bit source, 8-bit mono", 1, 8, 1, "1"},
        {"8-bit source, 16-bit stereo", 1, 16, 2, "1"},
    };
    constexpr int RING_SAMPLES = 256;
    constexpr int COUNT = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sound_output = saved;  // the last case's ring is gone
        ResetChannels();
        Cvar_Set("volume", c.volume);
        std::vector<uint8_t> ring(RING_SAMPLES * 2, 0xEE);
        SoundOutput out{1, 1, 0, c.channels, RING_SAMPLES, 1, 0, c.bits, 22050, ring.data()};
        sound_output = &out;
        const int ring_pairs = RING_SAMPLES / c.channels;
        // Start near the ring's end so that the write wraps.
        mixed_sample_time = ring_pairs - 30;
        sfx_t* sfx = Ramp(c.source_width, COUNT);
        Play(sfx, 255, 100);
        S_MixChannels(mixed_sample_time + COUNT / 2);
        const SoundSample* sample = static_cast<SoundSample*>(sfx->cache.data);
        const int scale = int(atof(c.volume) * 256);
        for (int i = 0; i < COUNT / 2; i++) {
            int paint_left, paint_right;
            if (c.source_width == 2) {
                const int s = reinterpret_cast<const int16_t*>(S_SampleData(const_cast<SoundSample*>(sample)))[i];
                paint_left = (255 * s) >> 8;
                paint_right = (100 * s) >> 8;
            } else {
                const int s = int8_t(S_SampleData(const_cast<SoundSample*>(sample))[i]);
                paint_left = (255 >> 3) * s * 8;
                paint_right = (100 >> 3) * s * 8;
            }
            const int left = (paint_left * scale) >> 8;
            const int right = (paint_right * scale) >> 8;
            const int t = ring_pairs - 30 + i;
            for (int side = 0; side < c.channels; side++) {
                const int index = (t * c.channels + side) & (RING_SAMPLES - 1);
                const int want = side == 0 ? left : right;
                const int got = c.bits == 16 ? reinterpret_cast<int16_t*>(ring.data())[index] : ring[size_t(index)];
                ASSERT_EQ(got, c.bits == 16 ? want : (want >> 8) + 128) << "pair " << i << " side " << side;
            }
        }
    }
    Cvar_Set("volume", "1");
}

TEST_F(SoundMix, FullScaleClipsAndHugeVolumesDoNotOverflow)
{
    KitSound loud = ConstantSound(100, 32767);
    loud.samples[50] = -32768;
    WriteSound("loud.wav", Kit_MakeWav(loud));
    sfx_t* sfx = S_PreloadSound("loud.wav");
    int16_t* ring = reinterpret_cast<int16_t*>(sound_output->buffer);

    Play(sfx, 255, 255, FIRST_DYNAMIC_CHANNEL);
    S_MixChannels(100);
    EXPECT_EQ(ring[0], 32767 * 255 / 256) << "one channel at 255 is just under full scale";

    ResetChannels();
    Play(sfx, 255, 255, FIRST_DYNAMIC_CHANNEL);
    Play(sfx, 255, 255, FIRST_DYNAMIC_CHANNEL + 1);
    S_MixChannels(100);
    EXPECT_EQ(ring[0], 32767);
    EXPECT_EQ(ring[1], 32767);
    EXPECT_EQ(ring[100], -32768);

    // Hundreds of merged torches and a typed volume far past 1: the sums saturate.
    ResetChannels();
    Cvar_Set("volume", "1000");
    for (int i = 0; i < 20; i++)
        Play(sfx, 50000000, 200000, FIRST_DYNAMIC_CHANNEL + i);
    S_MixChannels(100);
    EXPECT_EQ(ring[0], 32767);
    EXPECT_EQ(ring[101], -32768);
    Cvar_Set("volume", "1");
}

TEST_F(SoundMix, LoopsRestartAtTheirStartAndOthersEnd)
{
    sfx_t* looped = Ramp(2, 300, 100);
    sfx_t* once = Ramp(2, 250);
    SoundChannel* a = Play(looped, 256, 256, FIRST_DYNAMIC_CHANNEL);
    SoundChannel* b = Play(once, 256, 0, FIRST_DYNAMIC_CHANNEL + 1);
    S_MixChannels(1000);
    EXPECT_EQ(a->sound, looped);
    EXPECT_EQ(a->position, 200) << "300, then loops of 200 from sample 100: 500, 700, 900, 1000";
    EXPECT_EQ(a->end, 1100);
    EXPECT_EQ(b->sound, nullptr);

    // Pair 300 and pair 700 both play sample 100 of the loop; the right side carries the
    // looped sound alone.
    const int16_t* ring = reinterpret_cast<int16_t*>(sound_output->buffer);
    const int16_t* data = reinterpret_cast<int16_t*>(S_SampleData(static_cast<SoundSample*>(looped->cache.data)));
    EXPECT_EQ(ring[2 * 300 + 1], data[100]);
    EXPECT_EQ(ring[2 * 700 + 1], data[100]);
    EXPECT_EQ(ring[2 * 299 + 1], data[299]);
    // After the single sound ended at 250, only the looped one is in the left side.
    EXPECT_EQ(ring[2 * 260], data[260]);
}

TEST_F(SoundMix, MixingStaysAheadOfThePlayPosition)
{
    sfx_t* hum = Ramp(2, 4000, 0);
    Play(hum, 200, 200);
    S_MixAhead();
    EXPECT_EQ(mixed_sample_time, 2205) << "a tenth of a second ahead of position 0";

    sound_output->sample_position = 8000;  // samples of both channels: 4000 pairs
    S_MixAhead();
    EXPECT_EQ(output_sample_time, 4000);
    EXPECT_EQ(mixed_sample_time, 4000 + 2205);

    // Far behind (a long stall): the missed time is skipped, not played late.
    sound_output->sample_position = 30000;
    S_MixAhead();
    EXPECT_EQ(mixed_sample_time, 15000 + 2205);

    // The position wraps: the output time counts whole rings.
    sound_output->sample_position = 100;
    S_MixAhead();
    EXPECT_EQ(output_sample_time, 16384 + 50);

    Cvar_Set("_snd_mixahead", "100");
    S_MixAhead();
    EXPECT_EQ(mixed_sample_time, output_sample_time + 16384) << "never more than one ring ahead";
    Cvar_Set("_snd_mixahead", "0.1");
}

}  // namespace
