// WAV files and generated sounds for the content kit.
#include "tools/kit/wav.h"

#include "tools/kit/bytes.h"

#include <cmath>

namespace {

void BeginChunk(KitWriter& w, const char* id, size_t& length_field)
{
    w.raw(id, 4);
    length_field = w.mark();
    w.u32(0);
}

// Patches the chunk's length and pads it to an even size, as the chunk walk expects.
void EndChunk(KitWriter& w, size_t length_field)
{
    w.patch_u32(length_field, uint32_t(w.size() - length_field - 4));
    w.align(2);
}

}  // namespace

std::vector<uint8_t> Kit_MakeWav(const KitSound& sound, const KitWavOptions& options)
{
    const int width = sound.width == 2 ? 2 : 1;
    const int channels = sound.channels > 0 ? sound.channels : 1;
    const int frames = int(sound.samples.size()) / channels;

    KitWriter w;
    size_t riff_length;
    BeginChunk(w, options.omit_riff_wave ? "RIFX" : "RIFF", riff_length);
    w.raw(options.omit_riff_wave ? "WAVX" : "WAVE", 4);

    size_t length;
    if (!options.omit_fmt) {
        BeginChunk(w, "fmt ", length);
        w.u16(options.format);
        w.u16(uint16_t(channels));
        w.u32(uint32_t(sound.rate));
        w.u32(uint32_t(sound.rate * width * channels));  // bytes per second
        w.u16(uint16_t(width * channels));               // block align
        w.u16(uint16_t(width * 8));
        EndChunk(w, length);
    }

    if (!options.omit_data) {
        BeginChunk(w, "data", length);
        for (int16_t s : sound.samples) {
            if (width == 2)
                w.i16(s);
            else
                w.u8(uint8_t((s >> 8) + 128));
        }
        EndChunk(w, length);
    }

    if (sound.loop_start >= 0) {
        BeginChunk(w, "cue ", length);
        w.u32(1);                          // one cue point
        w.u32(1);                          // its identifier
        w.u32(uint32_t(sound.loop_start)); // play-order position
        w.raw("data", 4);
        w.u32(0);                          // chunk start
        w.u32(0);                          // block start
        w.u32(uint32_t(sound.loop_start)); // sample offset: the loop start
        EndChunk(w, length);

        if (!options.omit_mark) {
            const int32_t loop_length = options.loop_length >= 0 ? options.loop_length
                                        : sound.loop_length >= 0 ? sound.loop_length
                                                                 : frames - sound.loop_start;
            BeginChunk(w, "LIST", length);
            w.raw("adtl", 4);
            size_t ltxt_length;
            BeginChunk(w, "ltxt", ltxt_length);
            w.u32(1);                      // cue point identifier
            w.u32(uint32_t(loop_length));  // sample length: the loop length
            w.raw("mark", 4);              // purpose
            w.pad(8);                      // country, language, dialect, code page
            EndChunk(w, ltxt_length);
            EndChunk(w, length);
        }
    }

    w.patch_u32(riff_length, uint32_t(w.size() - 8));
    return w.bytes;
}

KitSound Kit_ToneSound(float frequency, float seconds, int rate, int width, float volume)
{
    KitSound sound;
    sound.rate = rate;
    sound.width = width;
    const int count = int(seconds * float(rate));
    const int fade = rate / 200 > 0 ? rate / 200 : 1;
    for (int i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i < fade)
            envelope = double(i) / fade;
        else if (count - i < fade)
            envelope = double(count - i) / fade;
        const double v = std::sin(2.0 * M_PI * frequency * i / rate) * volume * envelope * 32767.0;
        sound.samples.push_back(int16_t(std::lround(v)));
    }
    return sound;
}

KitSound Kit_NoiseSound(float seconds, int rate, int width, float volume, float decay, uint32_t seed)
{
    KitSound sound;
    sound.rate = rate;
    sound.width = width;
    const int count = int(seconds * float(rate));
    uint32_t state = seed ? seed : 1;
    for (int i = 0; i < count; ++i) {
        // xorshift: a small generator of our own, so the noise does not depend on the C library.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double white = (double(state & 0xffff) / 32767.5) - 1.0;
        const double envelope = std::pow(double(decay), double(i) / rate);
        sound.samples.push_back(int16_t(std::lround(white * volume * envelope * 32767.0)));
    }
    return sound;
}
