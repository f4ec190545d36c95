// WAV loading: the parse of 8- and 16-bit files with loop points from "cue " and
// "LIST"/"mark", every broken or lying field refused with a message and no sound, and the
// resampling to the output rate (lengths, loop starts, 8-bit storage).
#include "tests/sound/sound_fixture.h"

#include <functional>

namespace {

using namespace sound_test;

// Offsets in a kit file without a loop: "RIFF" 0, "fmt " chunk 12, its format 20, channels
// 22, rate 24, bits 34; "data" chunk 36, its length 40, samples from 44.
constexpr int FMT_LENGTH = 16, FORMAT = 20, CHANNELS = 22, RATE = 24, BITS = 34, DATA_LENGTH = 40;

// Writes little-endian, as WAV fields are stored: 12 at BITS becomes the bytes 0c 00. It
// overwrites in place and does not grow the file, so `at` and the byte after it must already
// exist.
void Put16(std::vector<uint8_t>& bytes, int at, uint16_t value)
{
    bytes[size_t(at)] = uint8_t(value);
    bytes[size_t(at) + 1] = uint8_t(value >> 8);
}

// Low byte first: 5000 (0x1388) becomes 88 13 00 00. Negative lengths are passed as their unsigned
// bit pattern.
void Put32(std::vector<uint8_t>& bytes, int at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[size_t(at + i)] = uint8_t(value >> (8 * i));
}

// The samples are one constant value, since the parse tests look at header fields and counts, not
// at sound. A loop start or length of -1 means none was given.
KitSound Tone(int rate, int width, int count, int loop_start = -1, int loop_length = -1)
{
    KitSound sound = ConstantSound(count, 0x1000, rate, width, loop_start);
    sound.loop_length = loop_length;
    return sound;
}

// One file and what S_WavParse should report for it. A row with `channels` 0 must have a message,
// because the test then searches the console for it; an accepted row leaves it null.
struct ParseCase {
    const char* what;
    std::function<std::vector<uint8_t>()> file;
    int channels, width, rate, samples, loop_start;  // channels 0: refused
    const char* message;                              // printed on refusal
};

TEST(WavParse, FilesAndBrokenFieldsTable)
{
    StartSound();
    // With a mark, the sample count is cut to the loop's end: start 20 plus length 50 gives 70,
    // and the last 30 of the 100 samples are dropped.
    const std::vector<ParseCase> cases = {
        {"8-bit mono", [] { return Kit_MakeWav(Tone(11025, 1, 100)); }, 1, 1, 11025, 100, -1, nullptr},
        {"16-bit mono", [] { return Kit_MakeWav(Tone(22050, 2, 100)); }, 1, 2, 22050, 100, -1, nullptr},
        {"loop from cue and mark", [] { return Kit_MakeWav(Tone(11025, 1, 100, 20, 50)); }, 1, 1, 11025, 70, 20,
         nullptr},
        {"cue without a mark runs to the data's end",
         [] {
             KitWavOptions options;
             options.omit_mark = true;
             return Kit_MakeWav(Tone(11025, 2, 100, 20), options);
         },
         1, 2, 11025, 100, 20, nullptr},
        {"stereo parses (the loader refuses it)",
         [] {
             // The expected count stays at 200, the number of values handed to the kit, not 100
             // left-right pairs.
             KitSound s = Tone(11025, 2, 200);
             s.channels = 2;
             return Kit_MakeWav(s);
         },
         2, 2, 11025, 200, -1, nullptr},
        {"no RIFF/WAVE",
         [] {
             KitWavOptions options;
             options.omit_riff_wave = true;
             return Kit_MakeWav(Tone(11025, 1, 100), options);
         },
         0, 0, 0, 0, 0, "Missing RIFF/WAVE chunks"},
        {"no fmt",
         [] {
             KitWavOptions options;
             options.omit_fmt = true;
             return Kit_MakeWav(Tone(11025, 1, 100), options);
         },
         0, 0, 0, 0, 0, "Missing fmt chunk"},
        {"not PCM",
         [] {
             KitWavOptions options;
             options.format = 3;
             return Kit_MakeWav(Tone(11025, 1, 100), options);
         },
         0, 0, 0, 0, 0, "Microsoft PCM format only"},
        {"no data",
         [] {
             KitWavOptions options;
             options.omit_data = true;
             return Kit_MakeWav(Tone(11025, 1, 100), options);
         },
         0, 0, 0, 0, 0, "Missing data chunk"},
        {"loop longer than the data is refused, not fatal",
         [] {
             KitWavOptions options;
             // A loop from 20 that runs for 500 samples would end at 520, far past the 100 in the
             // file.
             options.loop_length = 500;
             return Kit_MakeWav(Tone(11025, 1, 100, 20), options);
         },
         0, 0, 0, 0, 0, "has a bad loop length"},
        {"negative loop length",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100, 20, 50));
             // The mark's sample length sits 24 bytes into the LIST chunk, the last 40 bytes.
             Put32(bytes, int(bytes.size()) - 40 + 24, 0xfffffff0u);
             return bytes;
         },
         0, 0, 0, 0, 0, "has a bad loop length"},
        {"loop start past the end",
         [] {
             KitWavOptions options;
             options.omit_mark = true;
             // The first value out of range: samples are numbered 0 to 99, so a loop starting at
             // 100 would have nothing to play.
             return Kit_MakeWav(Tone(11025, 1, 100, 100), options);
         },
         0, 0, 0, 0, 0, "loop start past its end"},
        {"negative loop start",
         [] {
             KitWavOptions options;
             options.omit_mark = true;
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100, 10), options);
             // Samples start at 44 and take 100 bytes; the cue point's sample offset lies 32 bytes
             // into the chunk after them. The value has only the sign bit set, so it reads as a
             // negative start.
             Put32(bytes, 44 + 100 + 32, 0x80000000u);  // the cue chunk follows the data
             return bytes;
         },
         0, 0, 0, 0, 0, "bad loop start"},
        {"data longer than the file",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100));
             Put32(bytes, DATA_LENGTH, 5000);
             return bytes;
         },
         0, 0, 0, 0, 0, "data chunk longer than the file"},
        {"file cut inside the samples",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 2, 100));
             // The header still promises 200 bytes of samples, but only 56 remain after offset 44.
             bytes.resize(100);
             return bytes;
         },
         0, 0, 0, 0, 0, "data chunk longer than the file"},
        {"12-bit samples",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 2, 100));
             Put16(bytes, BITS, 12);
             return bytes;
         },
         0, 0, 0, 0, 0, "12-bit samples"},
        {"no channels",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100));
             Put16(bytes, CHANNELS, 0);
             return bytes;
         },
         0, 0, 0, 0, 0, "has no channels"},
        {"rate 0",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100));
             Put32(bytes, RATE, 0);
             return bytes;
         },
         0, 0, 0, 0, 0, "bad sample rate 0"},
        {"fmt chunk too short for its fields",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100));
             // Six bytes hold the format, the channel count and half of the rate, so the fields
             // behind them would be read from outside the chunk.
             Put32(bytes, FMT_LENGTH, 6);
             return bytes;
         },
         0, 0, 0, 0, 0, "short fmt chunk"},
        {"a chunk length that runs backwards ends the walk",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100));
             // Read as signed this is -8. The chunk's contents start at 20, so stepping by it
             // leads back to 12, the same chunk, and a walk that accepted it would not end.
             Put32(bytes, FMT_LENGTH, 0xfffffff8u);
             return bytes;
         },
         0, 0, 0, 0, 0, "Missing fmt chunk"},
        {"empty data", [] { return Kit_MakeWav(Tone(11025, 1, 0)); }, 0, 0, 0, 0, 0, "has no samples"},
        {"header cut short",
         [] {
             auto bytes = Kit_MakeWav(Tone(11025, 1, 100));
             // The fmt chunk is found, but only 10 of its 16 bytes are left, so it is reported as
             // short and not as missing.
             bytes.resize(30);
             return bytes;
         },
         0, 0, 0, 0, 0, "short fmt chunk"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Core_ClearConsole();
        const std::vector<uint8_t> bytes = c.file();
        const WavFileInfo info = S_WavParse("test.wav", bytes.data(), int(bytes.size()));
        // A channel count of 0 marks a refusal, so this one comparison checks that each file is
        // accepted or refused as the table says.
        EXPECT_EQ(info.channels, c.channels);
        if (c.channels) {
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.rate, c.rate);
            EXPECT_EQ(info.samples, c.samples);
            EXPECT_EQ(info.loop_start, c.loop_start);
            // The data chunk begins at 36 and its header takes 8 bytes; cue and mark chunks come
            // after the samples and do not move them.
            EXPECT_EQ(info.data_offset, 44);
        } else {
            EXPECT_EQ(info.samples, 0);
            EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText();
        }
    }
}

// `count` and `loop_start` are in samples at the file's own rate; `length` and `stored_loop_start`
// are in samples at the output rate.
struct ResampleCase {
    const char* what;
    int rate, width, count, loop_start;
    int as8bit;
    int length, stored_loop_start, stored_width;
};

TEST(WavLoad, ResamplingToTheOutputRateTable)
{
    StartSound();
    ASSERT_EQ(sound_output->speed, 22050);
    // Lengths and loop starts are scaled by 22050 / rate and rounded down: at 44100 Hz a start of
    // 51 becomes 25. In the last row 101 samples become 50 and the start of 100 also becomes 50,
    // one past the last sample, so it is pulled back to 49.
    const std::vector<ResampleCase> cases = {
        {"11025 Hz doubles", 11025, 1, 100, 10, 0, 200, 20, 1},
        {"22050 Hz keeps its length", 22050, 1, 100, 10, 0, 100, 10, 1},
        {"44100 Hz halves", 44100, 2, 100, 51, 0, 50, 25, 2},
        {"16-bit stored as 8-bit", 22050, 2, 100, -1, 1, 100, -1, 1},
        {"a loop start rounded onto the end stays inside", 44100, 2, 101, 100, 0, 50, 49, 2},
    };
    int n = 0;
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the load, because the stored width is chosen while the sample is being
        // loaded.
        Cvar_Set("loadas8bit", c.as8bit ? "1" : "0");
        KitSound sound = ConstantSound(c.count, 0, c.rate, c.width, c.loop_start);
        // The high byte runs through values from -100 to 99 without a repeat in these lengths, so
        // a read from the wrong position shows. The low byte 0x34 is what storing as 8-bit must
        // drop: sample 1 is -716, and its high byte is -3.
        for (int i = 0; i < c.count; i++)
            sound.samples[size_t(i)] = int16_t((i * 97 % 200 - 100) * 256 + 0x34);
        KitWavOptions options;
        // Without a mark the loop runs to the end of the data, so the length depends on the rate
        // alone.
        options.omit_mark = true;
        // A new name for each case, as a loaded sample stays cached under its name and could be
        // returned in place of the new file.
        const std::string name = "resample" + std::to_string(n++) + ".wav";
        WriteSound(name, Kit_MakeWav(sound, options));
        SoundSample* sample = S_LoadSample(S_FindName(name.c_str()));
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->length, c.length);
        EXPECT_EQ(sample->loop_start, c.stored_loop_start);
        EXPECT_EQ(sample->width, c.stored_width);
        EXPECT_EQ(sample->rate, 22050);
        // Each output sample is the input sample the step lands on, at the stored width.
        const double step = double(c.rate) / 22050.0;
        for (int i = 0; i < sample->length; i++) {
            // The position is cut to a whole number, with no blending of neighbours. At 11025 Hz
            // the step is 0.5 and outputs 0 and 1 both read input 0; at 44100 Hz it is 2 and
            // output 49 reads input 98.
            const int16_t in = sound.samples[size_t(int(i * step))];
            const int expect = c.width == 1 ? (in >> 8) : c.stored_width == 1 ? (in >> 8) : in;
            // Stored 8-bit samples are signed, so the byte goes through int8_t; otherwise -3 would
            // read as 253.
            const int got = sample->width == 1 ? int(int8_t(S_SampleData(sample)[i]))
                                               : int(reinterpret_cast<int16_t*>(S_SampleData(sample))[i]);
            ASSERT_EQ(got, expect) << "sample " << i;
        }
    }
    // The sound system and its cvars live for the whole process, so the setting would carry over
    // into later tests.
    Cvar_Set("loadas8bit", "0");
}

TEST(WavLoad, RefusalsGiveNoSampleAndSayWhy)
{
    StartSound();
    KitSound stereo = ConstantSound(200, 100);
    stereo.channels = 2;
    WriteSound("stereo.wav", Kit_MakeWav(stereo));
    // One sample a second at 22050 Hz would need 44 MB: refused instead of exhausting the
    // cache, which would stop the program.
    WriteSound("slow.wav", Kit_MakeWav(ConstantSound(1000, 100, 1)));
    // Half a sample at the output rate.
    WriteSound("tiny.wav", Kit_MakeWav(ConstantSound(1, 100, 44100)));
    // "slow.wav" would grow to 1000 x 22050 samples, more than the tests' whole 32 MB of memory,
    // while "tiny.wav" rounds down to 0 samples. "missing.wav" is not written here.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"stereo.wav", "stereo.wav is a stereo sample"},
        {"missing.wav", "Couldn't load sound/missing.wav"},
        {"slow.wav", "slow.wav is too long"},
        {"tiny.wav", "tiny.wav is too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Core_ClearConsole();
        // S_FindName gives an entry even when the file is absent or unusable; the failure appears
        // only at the load, as a null sample.
        EXPECT_EQ(S_LoadSample(S_FindName(c.name)), nullptr);
        EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText();
    }
}

TEST(WavLoad, AnEvictedSampleIsLoadedAgain)
{
    StartSound();
    WriteSound("again.wav", Kit_MakeWav(ConstantSound(300, 1000, 11025, 2)));
    sfx_t* sfx = S_FindName("again.wav");
    ASSERT_NE(S_LoadSample(sfx), nullptr);
    // Does by hand what happens when the cache needs room: the sample data goes, but the sound's
    // entry and its name stay. Sample pointers taken earlier are no longer valid, so the sample
    // must be fetched again through S_LoadSample.
    Cache_Free(&sfx->cache);
    ASSERT_EQ(sfx->cache.data, nullptr);
    SoundSample* sample = S_LoadSample(sfx);
    ASSERT_NE(sample, nullptr);
    // 300 samples at 11025 Hz double to 600, so the second load went through the file and the
    // resampling in full.
    EXPECT_EQ(sample->length, 600);
}

}  // namespace
