// WAV files for the content kit: "RIFF"/"WAVE" with a PCM "fmt " chunk, the "data" chunk, and
// for looping sounds a "cue " chunk (the loop start as the cue point's sample offset) and an
// "adtl" "LIST" with a "ltxt" entry of purpose "mark" (the loop length). 8- or 16-bit, mono
// (or interleaved stereo, for the refusal tests), any rate. Also generated sounds: tones, glides and
// noise bursts, which can be mixed or joined.
// Broken files for loader tests come from KitWavOptions or from editing the bytes.
#pragma once

#include <cstdint>
#include <vector>

struct KitSound {
    int rate = 11025;
    int width = 1;     // bytes per sample: 1 or 2
    int channels = 1;
    std::vector<int16_t> samples;  // full-scale 16-bit values (interleaved when stereo)
    int loop_start = -1;           // sample frame; -1: no loop
    int loop_length = -1;          // with a loop: -1 runs to the end
};

struct KitWavOptions {
    uint16_t format = 1;         // 1: PCM
    bool omit_riff_wave = false; // "RIFX"/"WAVX" instead
    bool omit_fmt = false;
    bool omit_data = false;
    bool omit_mark = false;      // "cue " without the "LIST"/"mark" loop length
    int32_t loop_length = -1;    // when >= 0, written instead (a loop past the data)
};

std::vector<uint8_t> Kit_MakeWav(const KitSound& sound, const KitWavOptions& options = {});

// A sine tone, faded in and out over 5 ms so that it does not click.
KitSound Kit_ToneSound(float frequency, float seconds, int rate = 11025, int width = 1, float volume = 0.5f);
// White noise falling off exponentially (decay: fraction of the amplitude left after one
// second), from a fixed seed so that the bytes are the same on every run.
KitSound Kit_NoiseSound(float seconds, int rate = 11025, int width = 1, float volume = 0.5f,
                        float decay = 0.01f, uint32_t seed = 1);
// A tone gliding from one frequency to another, falling off like the noise (decay 1: none).
KitSound Kit_SweepSound(float from, float to, float seconds, int rate = 11025, float volume = 0.5f,
                        float decay = 1.0f);
// Two sounds of the same rate played together (the sum, clipped; as long as the longer), and
// one after the other.
KitSound Kit_MixSounds(const KitSound& a, const KitSound& b);
KitSound Kit_JoinSounds(const KitSound& first, const KitSound& second);
