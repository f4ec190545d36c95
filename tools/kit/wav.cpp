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

// The first and last samples of a tone (1/200 s) rise from and fall to silence, so that it
// starts and stops without a click: the envelope factor of sample i of count.
double EdgeFade(int i, int count, int rate)
{
    const int fade = rate / 200 > 0 ? rate / 200 : 1;
    if (i < fade)
        return double(i) / fade;
    if (count - i < fade)
        return double(count - i) / fade;
    return 1.0;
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
    for (int i = 0; i < count; ++i) {
        const double envelope = EdgeFade(i, count, rate);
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

KitSound Kit_SweepSound(float from, float to, float seconds, int rate, float volume, float decay)
{
    KitSound sound;
    sound.rate = rate;
    const int count = int(seconds * float(rate));
    double phase = 0;
    for (int i = 0; i < count; ++i) {
        const double t = count > 1 ? double(i) / (count - 1) : 0.0;
        phase += 2.0 * M_PI * (from + (to - from) * t) / rate;
        const double envelope = std::pow(double(decay), double(i) / rate) * EdgeFade(i, count, rate);
        sound.samples.push_back(int16_t(std::lround(std::sin(phase) * volume * envelope * 32767.0)));
    }
    return sound;
}

KitSound Kit_MixSounds(const KitSound& a, const KitSound& b)
{
    KitSound out = a.samples.size() >= b.samples.size() ? a : b;
    const KitSound& other = a.samples.size() >= b.samples.size() ? b : a;
    for (size_t i = 0; i < other.samples.size(); ++i) {
        const int sum = int(out.samples[i]) + int(other.samples[i]);
        out.samples[i] = int16_t(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
    }
    return out;
}

KitSound Kit_JoinSounds(const KitSound& first, const KitSound& second)
{
    KitSound out = first;
    out.samples.insert(out.samples.end(), second.samples.begin(), second.samples.end());
    return out;
}
