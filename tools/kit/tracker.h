// Tracker music modules for the content kit: the four-channel module format with the "M.K."
// tag that the music library loads: a 20-byte title, 31 sample records (22-byte name, length,
// finetune, volume, repeat start and repeat length, lengths in 16-bit words), the song length,
// a restart byte, a 128-entry order table, the tag, the patterns (64 rows of 4 cells of 4
// bytes: sample number split over two nibbles, a 12-bit period, an effect and its parameter)
// and the signed 8-bit sample data. Numbers are big-endian, unlike every other kit format.
// Also the period of each note of the format's three octaves and a few generated instrument
// waves, so a tune can be written as notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int KIT_TRACKER_CHANNELS = 4;
constexpr int KIT_TRACKER_ROWS = 64;
constexpr int KIT_TRACKER_MAX_SAMPLES = 31;
constexpr int KIT_TRACKER_MAX_ORDERS = 128;
constexpr int KIT_TRACKER_MAX_PATTERNS = 64;
constexpr int KIT_TRACKER_NOTES = 36;  // C-1 .. B-3
// A sample holds at most this many bytes (its length field counts 16-bit words).
constexpr int KIT_TRACKER_MAX_SAMPLE_BYTES = 0xFFFF * 2;

// Effects used by the sample tunes (the format has sixteen).
enum KitTrackerEffect {
    KIT_FX_NONE = 0x0,
    KIT_FX_POSITION_JUMP = 0xB,  // parameter: the order position to continue at
    KIT_FX_VOLUME = 0xC,         // parameter: 0..64
    KIT_FX_PATTERN_BREAK = 0xD,
    KIT_FX_SPEED = 0xF,          // parameter below 32: ticks per row; above: beats a minute
};

struct KitTrackerCell {
    int sample = 0;   // 1..31, 0 keeps the channel's sample
    int note = -1;    // 0..35 (C-1 .. B-3), -1 plays nothing new
    int effect = KIT_FX_NONE;
    int param = 0;
};

struct KitTrackerPattern {
    KitTrackerCell cells[KIT_TRACKER_ROWS][KIT_TRACKER_CHANNELS];
};

struct KitTrackerSample {
    std::string name;          // cut to 22 bytes
    std::vector<int8_t> data;  // an odd length gets one more zero byte
    int volume = 64;           // 0..64
    int finetune = 0;          // -8..7
    int loop_start = 0;        // bytes; with loop_length 0 the sample is not looped
    int loop_length = 0;
};

struct KitTrackerModule {
    std::string title;  // cut to 20 bytes
    std::vector<KitTrackerSample> samples;    // sample numbers count from 1
    std::vector<KitTrackerPattern> patterns;
    std::vector<int> order;                   // pattern numbers in playing order
    int restart = 127;
};

// The module's bytes; empty when it cannot be written (no order, more than 31 samples, 128
// orders or 64 patterns, an order naming a missing pattern, a cell naming a missing sample or
// a note outside the three octaves, a sample too long, a loop outside its sample).
std::vector<uint8_t> Kit_MakeTrackerModule(const KitTrackerModule& module, std::string* error = nullptr);

// The format's period of a note (0 = C-1 .. 35 = B-3) at finetune 0; 0 for any other note.
int Kit_TrackerPeriod(int note);
// A note from its name and octave: Kit_TrackerNote("C#", 2) is 13. -1 for an unknown name or
// an octave outside 1..3.
int Kit_TrackerNote(const std::string& name, int octave);

// Instrument waves, one cycle of `period` bytes repeated to `length` bytes, at `amplitude`
// (1..127): square, saw and triangle; and a noise burst falling to silence (for drums).
enum KitTrackerWave { KIT_WAVE_SQUARE, KIT_WAVE_SAW, KIT_WAVE_TRIANGLE };
std::vector<int8_t> Kit_TrackerWave(KitTrackerWave wave, int period, int length, int amplitude);
std::vector<int8_t> Kit_TrackerNoise(int length, int amplitude, uint32_t seed);
