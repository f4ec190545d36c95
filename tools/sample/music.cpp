// The sample game's music: "soundtrack/rooms.mod", a four-channel tracker tune of our own in
// A minor (bass, a lead arpeggio, a drum channel and a hi-hat), four bars a pattern at 125
// beats a minute; the last pattern jumps back to the first, so the tune loops for as long as
// the level runs. The levels start it with the music command ("playmod rooms.mod").
#include "tools/sample/sample_content.h"

#include "tools/kit/tracker.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

enum Instrument { BASS = 1, LEAD, KICK, HAT, PAD };
enum Channel { CH_BASS, CH_LEAD, CH_DRUM, CH_HAT };

// One bar of the harmony: its root and the three notes of its arpeggio.
struct Chord {
    const char* root;
    const char* arp[3];
    int arp_octave[3];
};
// Am, F, C, G.
const Chord kChords[4] = {
    {"A", {"A", "C", "E"}, {2, 3, 3}},
    {"F", {"F", "A", "C"}, {2, 2, 3}},
    {"C", {"C", "E", "G"}, {2, 2, 2}},
    {"G", {"G", "B", "D"}, {2, 2, 3}},
};

int Note(const char* name, int octave) { return Kit_TrackerNote(name, octave); }

// A kick drum: a low tone falling fast in pitch and loudness.
std::vector<int8_t> KickWave()
{
    std::vector<int8_t> out;
    double phase = 0;
    for (int i = 0; i < 2400; ++i) {
        const double t = double(i) / 2400;
        phase += 2 * M_PI * (0.05 - 0.045 * t);
        out.push_back(int8_t(std::lround(std::sin(phase) * 120 * (1 - t) * (1 - t))));
    }
    return out;
}

std::vector<KitTrackerSample> Instruments()
{
    std::vector<KitTrackerSample> s(5);
    s[BASS - 1] = {"bass", Kit_TrackerWave(KIT_WAVE_SQUARE, 32, 1024, 70), 48, 0, 0, 1024};
    s[LEAD - 1] = {"lead", Kit_TrackerWave(KIT_WAVE_TRIANGLE, 32, 1024, 110), 40, 0, 0, 1024};
    s[KICK - 1] = {"kick", KickWave(), 64, 0, 0, 0};
    s[HAT - 1] = {"hat", Kit_TrackerNoise(600, 90, 7), 32, 0, 0, 0};
    s[PAD - 1] = {"pad", Kit_TrackerWave(KIT_WAVE_SAW, 64, 2048, 60), 24, 0, 0, 2048};
    return s;
}

void Put(KitTrackerPattern& p, int row, int channel, int sample, int note, int effect = KIT_FX_NONE, int param = 0)
{
    p.cells[row][channel] = KitTrackerCell{sample, note, effect, param};
}

// The bass and the arpeggio of one bar (16 rows from `row`); `style` varies the lead: 0 rises
// through the chord, 1 rises and falls, 2 holds a long pad note instead.
void Bar(KitTrackerPattern& p, int row, const Chord& c, int style)
{
    Put(p, row, CH_BASS, BASS, Note(c.root, 1));
    Put(p, row + 8, CH_BASS, BASS, Note(c.root, 2));
    Put(p, row + 14, CH_BASS, BASS, Note(c.root, 1), KIT_FX_VOLUME, 32);
    if (style == 2) {
        Put(p, row, CH_LEAD, PAD, Note(c.arp[0], c.arp_octave[0]));
        Put(p, row + 8, CH_LEAD, PAD, Note(c.arp[1], c.arp_octave[1]));
        return;
    }
    static const int rising[8] = {0, 1, 2, 1, 0, 1, 2, 1};
    static const int swaying[8] = {0, 2, 1, 2, 0, 1, 2, 0};
    const int* order = style == 0 ? rising : swaying;
    for (int k = 0; k < 8; ++k) {
        const int i = order[k];
        const int octave = c.arp_octave[i] + (style == 1 && k >= 4 && c.arp_octave[i] < 3 ? 1 : 0);
        Put(p, row + 2 * k, CH_LEAD, LEAD, Note(c.arp[i], octave));
    }
}

void Drums(KitTrackerPattern& p, bool kick)
{
    for (int row = 0; row < KIT_TRACKER_ROWS; row += 2) {
        if (kick && row % 8 == 0)
            Put(p, row, CH_DRUM, KICK, Note("C", 2));
        Put(p, row, CH_HAT, HAT, Note(row % 4 ? "C" : "G", 3), KIT_FX_VOLUME, row % 4 ? 20 : 36);
    }
}

KitTrackerPattern Pattern(int style, bool kick)
{
    KitTrackerPattern p;
    for (int bar = 0; bar < 4; ++bar)
        Bar(p, bar * 16, kChords[bar], style);
    Drums(p, kick);
    return p;
}

}  // namespace

std::vector<KitPakMember> Sample_MusicFiles()
{
    KitTrackerModule m;
    m.title = "The Sample Rooms";
    m.samples = Instruments();
    m.patterns = {Pattern(0, true), Pattern(1, true), Pattern(2, false)};
    m.patterns[0].cells[0][CH_DRUM].effect = KIT_FX_SPEED;  // six ticks a row, from the start
    m.patterns[0].cells[0][CH_DRUM].param = 6;
    // The end of the last pattern goes back to the first position: the tune loops.
    m.patterns[2].cells[KIT_TRACKER_ROWS - 1][CH_BASS].effect = KIT_FX_POSITION_JUMP;
    m.patterns[2].cells[KIT_TRACKER_ROWS - 1][CH_BASS].param = 0;
    m.order = {0, 1, 0, 2};
    std::string error;
    std::vector<uint8_t> bytes = Kit_MakeTrackerModule(m, &error);
    if (bytes.empty()) {
        fprintf(stderr, "make-sample-game: the music was not written: %s\n", error.c_str());
        return {};
    }
    return {KitPakMember{std::string("soundtrack/") + SAMPLE_MUSIC_NAME, bytes}};
}
