// WAV files from the kit: a small chunk walker finds the chunks and reads the loop fields at
// the places a loader looks for them.
#include "tools/kit/wav.h"

#include "tools/kit/bytes.h"

#include <map>

#include <gtest/gtest.h>

namespace {

// Start offset of each chunk after "RIFF"/"WAVE" (chunks padded to even sizes).
std::map<std::string, size_t> Chunks(const std::vector<uint8_t>& wav)
{
    std::map<std::string, size_t> chunks;
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
    EXPECT_EQ(Kit_GetU32(wav, 4), wav.size() - 8);
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        chunks[std::string(wav.begin() + long(at), wav.begin() + long(at) + 4)] = at;
        const uint32_t length = Kit_GetU32(wav, at + 4);
        at += 8 + ((length + 1) & ~1u);
    }
    EXPECT_EQ(at, wav.size());
    return chunks;
}

}  // namespace

TEST(KitWav, FormatAndDataForEachWidth)
{
    const struct {
        int width, rate;
        int16_t sample;
        std::vector<uint8_t> stored;
    } cases[] = {
        {1, 11025, 0, {128}},
        {1, 22050, -32768, {0}},
        {1, 8000, 0x7f00, {255}},
        {2, 44100, -2, {0xfe, 0xff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width * 100000 + c.rate);
        KitSound s;
        s.rate = c.rate;
        s.width = c.width;
        s.samples = {c.sample, c.sample, c.sample};
        const std::vector<uint8_t> wav = Kit_MakeWav(s);
        auto chunks = Chunks(wav);
        ASSERT_TRUE(chunks.count("fmt ") && chunks.count("data"));
        EXPECT_FALSE(chunks.count("cue "));
        const size_t fmt = chunks["fmt "];
        EXPECT_EQ(Kit_GetU16(wav, fmt + 8), 1);  // PCM
        EXPECT_EQ(Kit_GetU16(wav, fmt + 10), 1); // mono
        EXPECT_EQ(Kit_GetU32(wav, fmt + 12), uint32_t(c.rate));
        EXPECT_EQ(Kit_GetU16(wav, fmt + 22), c.width * 8);
        const size_t data = chunks["data"];
        EXPECT_EQ(Kit_GetU32(wav, data + 4), uint32_t(3 * c.width));  // odd for 8 bits: padded
        EXPECT_TRUE(std::equal(c.stored.begin(), c.stored.end(), wav.begin() + long(data) + 8));
    }
}

TEST(KitWav, LoopStartAndLengthSitInCueAndMarkChunks)
{
    KitSound s = Kit_ToneSound(440, 0.1f, 11025, 2);
    s.loop_start = 100;
    const std::vector<uint8_t> wav = Kit_MakeWav(s);
    auto chunks = Chunks(wav);
    ASSERT_TRUE(chunks.count("cue ") && chunks.count("LIST"));
    EXPECT_GT(chunks["LIST"], chunks["cue "]);  // the length is searched for after the cue
    EXPECT_EQ(Kit_GetU32(wav, chunks["cue "] + 32), 100u);
    const size_t list = chunks["LIST"];
    EXPECT_EQ(std::string(wav.begin() + long(list) + 28, wav.begin() + long(list) + 32), "mark");
    // Loop start + loop length is the whole sound.
    EXPECT_EQ(Kit_GetU32(wav, list + 24), uint32_t(s.samples.size() - 100));

    KitWavOptions past_the_end;
    past_the_end.loop_length = int32_t(s.samples.size());
    EXPECT_EQ(Kit_GetU32(Kit_MakeWav(s, past_the_end), list + 24), uint32_t(s.samples.size()));
}

TEST(KitWav, GeneratedSoundsHaveTheirLengthAndStayInRange)
{
    const KitSound tone = Kit_ToneSound(1000, 0.5f, 22050, 1, 1.0f);
    EXPECT_EQ(tone.samples.size(), 11025u);
    EXPECT_EQ(tone.samples.front(), 0);  // faded in
    int16_t peak = 0;
    for (int16_t v : tone.samples)
        peak = v > peak ? v : peak;
    EXPECT_GT(peak, 32000);

    const KitSound a = Kit_NoiseSound(0.2f, 11025), b = Kit_NoiseSound(0.2f, 11025);
    EXPECT_EQ(a.samples, b.samples);  // the same bytes on every run
    EXPECT_EQ(a.samples.size(), 2205u);
    long early = 0, late = 0;
    for (size_t i = 0; i < 200; ++i) {
        early += std::abs(a.samples[i]);
        late += std::abs(a.samples[a.samples.size() - 1 - i]);
    }
    EXPECT_GT(early, late);  // it dies away
}
