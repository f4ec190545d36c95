// Tracker music modules for the content kit.
#include "tools/kit/tracker.h"

#include <algorithm>
#include <cmath>

namespace {

// Finetune-0 periods of C-1 .. B-3, as the format's players tabulate them.
const int kPeriods[KIT_TRACKER_NOTES] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// Collects the module's bytes in file order. Each call appends at the end and nothing is patched
// later, so the calls must follow the file layout exactly.
struct BigEndian {
    std::vector<uint8_t> bytes;
    void u8(int v) { bytes.push_back(uint8_t(v)); }
    // High byte first: 856 (0x358) becomes 03 58. Bits above the sixteenth are dropped.
    void u16(int v)
    {
        u8((v >> 8) & 0xFF);
        u8(v & 0xFF);
    }
    void text(const std::string& s, size_t width)
    {
        // Always writes exactly `width` bytes, cutting a longer string and filling a shorter one
        // with zeros. A string that fills the field has no terminator.
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? (unsigned char)s[i] : 0);
    }
};

// Returns false so that a check can report and leave in one statement. The caller may pass no
// error string.
bool Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Runs before the first byte is written and stops at the first fault. The writers below test no
// ranges themselves: they index the period table and the patterns with these values and pack them
// into narrow fields.
bool Check(const KitTrackerModule& m, std::string* error)
{
    if (m.order.empty() || int(m.order.size()) > KIT_TRACKER_MAX_ORDERS)
        return Fail(error, "the order table wants 1 to 128 entries");
    if (int(m.samples.size()) > KIT_TRACKER_MAX_SAMPLES)
        return Fail(error, "more than 31 samples");
    if (m.patterns.empty() || int(m.patterns.size()) > KIT_TRACKER_MAX_PATTERNS)
        return Fail(error, "the module wants 1 to 64 patterns");
    for (int p : m.order)
        if (p < 0 || p >= int(m.patterns.size()))
            return Fail(error, "an order entry names pattern " + std::to_string(p) + ", which is missing");
    for (size_t i = 0; i < m.samples.size(); ++i) {
        const KitTrackerSample& s = m.samples[i];
        // The length counts the padding byte of an odd sample, so a loop in 5 bytes of data may
        // end at 6.
        const int bytes = int(s.data.size() + s.data.size() % 2);
        if (bytes > KIT_TRACKER_MAX_SAMPLE_BYTES)
            return Fail(error, "sample " + std::to_string(i + 1) + " is too long");
        if (s.volume < 0 || s.volume > 64 || s.finetune < -8 || s.finetune > 7)
            return Fail(error, "sample " + std::to_string(i + 1) + " has a volume or finetune out of range");
        if (s.loop_length > 0 && (s.loop_start < 0 || s.loop_start + s.loop_length > bytes))
            return Fail(error, "the loop of sample " + std::to_string(i + 1) + " leaves the sample");
    }
    for (size_t p = 0; p < m.patterns.size(); ++p)
        for (const auto& row : m.patterns[p].cells)
            for (const KitTrackerCell& c : row) {
                // Sample numbers count from 1, so a number equal to the sample count is still
                // valid.
                if (c.sample < 0 || c.sample > int(m.samples.size()))
                    return Fail(error, "pattern " + std::to_string(p) + " names a missing sample");
                if (c.note < -1 || c.note >= KIT_TRACKER_NOTES)
                    return Fail(error, "pattern " + std::to_string(p) + " has a note outside the three octaves");
                if (c.effect < 0 || c.effect > 15 || c.param < 0 || c.param > 255)
                    return Fail(error, "pattern " + std::to_string(p) + " has an effect out of range");
            }
    return true;
}

// A null sample writes the record of an unused slot, with zero length and volume.
void WriteSampleRecord(BigEndian& w, const KitTrackerSample* s)
{
    if (!s) {
        w.text("", 22);
        w.u16(0);
        w.u8(0);
        w.u8(0);
        w.u16(0);
        w.u16(1);  // a repeat of one word means "not looped"
        return;
    }
    // Rounds up, so 5 bytes count as 3 words. This must agree with the zero byte added after odd
    // data, or every later sample would be read from the wrong place.
    const int words = int((s->data.size() + 1) / 2);
    w.text(s->name, 22);
    w.u16(words);
    // The low nibble holds the finetune in two's complement: -1 becomes 15 and -8 becomes 8.
    w.u8(s->finetune & 0x0F);
    w.u8(s->volume);
    if (s->loop_length > 0) {
        // Bytes become words here: a loop from 100 of length 64 is stored as 50 and 32.
        w.u16(s->loop_start / 2);
        w.u16(std::max(1, s->loop_length / 2));
    } else {
        w.u16(0);
        w.u16(1);
    }
}

// Packs a cell into four bytes. Sample 18 (0x12), note 12 (period 428, 0x1AC), effect 0xC and
// parameter 32 become 11 AC 2C 20. A cell without a note stores period 0.
void WriteCell(BigEndian& w, const KitTrackerCell& c)
{
    const int period = c.note >= 0 ? kPeriods[c.note] : 0;
    w.u8((c.sample & 0xF0) | ((period >> 8) & 0x0F));
    w.u8(period & 0xFF);
    w.u8(((c.sample & 0x0F) << 4) | (c.effect & 0x0F));
    w.u8(c.param);
}

}  // namespace

std::vector<uint8_t> Kit_MakeTrackerModule(const KitTrackerModule& m, std::string* error)
{
    if (!Check(m, error))
        return {};
    BigEndian w;
    w.text(m.title, 20);
    // The table always has 31 records, because what follows it sits at fixed offsets.
    for (int i = 0; i < KIT_TRACKER_MAX_SAMPLES; ++i)
        WriteSampleRecord(w, i < int(m.samples.size()) ? &m.samples[size_t(i)] : nullptr);
    w.u8(int(m.order.size()));
    w.u8(m.restart);
    for (int i = 0; i < KIT_TRACKER_MAX_ORDERS; ++i)
        w.u8(i < int(m.order.size()) ? m.order[size_t(i)] : 0);
    w.text("M.K.", 4);
    // The player reads as many patterns as the highest order entry names, so patterns that
    // no order plays are left out from the end.
    const int stored = *std::max_element(m.order.begin(), m.order.end()) + 1;
    // Check has made sure that `stored` does not exceed the pattern count. Order {0, 2} stores
    // three patterns, the unplayed pattern 1 included, since patterns are found by position.
    for (int p = 0; p < stored; ++p)
        for (const auto& row : m.patterns[size_t(p)].cells)
            for (const KitTrackerCell& c : row)
                WriteCell(w, c);
    // Sample data follows in record order with nothing between, so a reader finds each sample by
    // adding up the lengths in the records.
    for (const KitTrackerSample& s : m.samples) {
        for (int8_t v : s.data)
            w.u8(uint8_t(v));
        if (s.data.size() % 2)
            w.u8(0);
    }
    return w.bytes;
}

int Kit_TrackerPeriod(int note) { return note >= 0 && note < KIT_TRACKER_NOTES ? kPeriods[note] : 0; }

// The name must match exactly: "c#" and the flat "Db" both give -1.
int Kit_TrackerNote(const std::string& name, int octave)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (octave < 1 || octave > 3)
        return -1;
    for (int i = 0; i < 12; ++i)
        if (name == names[i])
            return (octave - 1) * 12 + i;
    return -1;
}

std::vector<int8_t> Kit_TrackerWave(KitTrackerWave wave, int period, int length, int amplitude)
{
    std::vector<int8_t> out;
    // A period below 2 has no room for a wave, so the result is empty, as for a negative length.
    if (period < 2 || length < 0)
        return out;
    amplitude = std::clamp(amplitude, 1, 127);
    out.reserve(size_t(length));
    for (int i = 0; i < length; ++i) {
        // The phase restarts every `period` bytes, and the last cycle is cut where the length
        // ends. With period 4 and amplitude 100, square gives 100, 100, -100, -100, saw gives
        // -100, -50, 0, 50 and triangle gives -100, 0, 100, 0.
        const float phase = float(i % period) / float(period);  // 0 .. 1
        float v = 0;
        switch (wave) {
        case KIT_WAVE_SQUARE: v = phase < 0.5f ? 1.0f : -1.0f; break;
        case KIT_WAVE_SAW: v = 2.0f * phase - 1.0f; break;
        case KIT_WAVE_TRIANGLE: v = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase; break;
        }
        out.push_back(int8_t(std::lround(v * float(amplitude))));
    }
    return out;
}

std::vector<int8_t> Kit_TrackerNoise(int length, int amplitude, uint32_t seed)
{
    std::vector<int8_t> out;
    amplitude = std::clamp(amplitude, 1, 127);
    // Seed 0 is replaced by 1, so both give the same noise. The state wraps at 32 bits, and equal
    // arguments always give equal bytes.
    uint32_t state = seed ? seed : 1;
    for (int i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        // The fall is squared below, so halfway through the burst the noise is down to a quarter
        // of the amplitude.
        const float fall = 1.0f - float(i) / float(std::max(length, 1));
        const float v = (float((state >> 16) & 0xFF) / 127.5f - 1.0f) * fall * fall;
        out.push_back(int8_t(std::lround(v * float(amplitude))));
    }
    return out;
}
