// Palette and colour map for the content kit: generated from our own hues.
#include "tools/kit/palette.h"

#include <cmath>

namespace {

struct Hue {
    int r, g, b;
};

// Full-strength colour of each ordinary ramp (0..13). Grey is built separately so that it
// runs from pure black to pure white.
const Hue ramp_hues[14] = {
    {255, 255, 255}, {200, 150, 100}, {120, 150, 210}, {140, 180, 90},  {210, 90, 70},
    {230, 180, 70},  {70, 190, 180},  {170, 110, 210}, {230, 180, 150}, {80, 160, 100},
    {220, 60, 90},   {130, 200, 240}, {220, 210, 150}, {180, 90, 150},
};

// The last full-bright ramp: four glows of four shades each (the transparent index takes the
// final slot).
const Hue glow_hues[4] = {{60, 220, 255}, {90, 255, 90}, {255, 70, 60}, {255, 240, 220}};

int Clamp255(double v)
{
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return int(std::lround(v));
}

void SetEntry(KitPalette& p, int index, double r, double g, double b)
{
    p.rgb[index * 3 + 0] = uint8_t(Clamp255(r));
    p.rgb[index * 3 + 1] = uint8_t(Clamp255(g));
    p.rgb[index * 3 + 2] = uint8_t(Clamp255(b));
}

KitPalette BuildPalette()
{
    KitPalette p{};
    for (int s = 0; s < 16; ++s) {
        const double v = s * 17.0;  // 0 .. 255
        SetEntry(p, s, v, v, v);
    }
    for (int ramp = 1; ramp < 14; ++ramp) {
        const Hue& h = ramp_hues[ramp];
        for (int brightness = 0; brightness < 16; ++brightness) {
            const double t = (brightness + 1) / 16.0;
            // Darker shades scale the hue; the top few lift towards white for highlights.
            const double lift = t > 0.7 ? (t - 0.7) * 0.6 : 0.0;
            SetEntry(p, Kit_RampColour(ramp, brightness), h.r * t + (255 - h.r) * lift,
                     h.g * t + (255 - h.g) * lift, h.b * t + (255 - h.b) * lift);
        }
    }
    for (int s = 0; s < 16; ++s) {
        const double u = s / 15.0;
        SetEntry(p, KIT_FULLBRIGHT_FIRST + s, 120 + 135 * u, 40 + 215 * std::pow(u, 1.2),
                 200 * u * u * u);
    }
    for (int s = 0; s < 15; ++s) {
        const Hue& h = glow_hues[s / 4];
        const double t = 0.55 + 0.15 * (s % 4);
        SetEntry(p, 240 + s, h.r * t, h.g * t, h.b * t);
    }
    // A loud colour for the transparent index, so that a picture drawn without its
    // transparency shows at once.
    SetEntry(p, KIT_TRANSPARENT_INDEX, 255, 0, 255);
    return p;
}

}  // namespace

const KitPalette& Kit_DefaultPalette()
{
    static const KitPalette palette = BuildPalette();
    return palette;
}

int Kit_RampColour(int ramp, int brightness)
{
    if (brightness < 0)
        brightness = 0;
    if (brightness > 15)
        brightness = 15;
    if (ramp < 0 || ramp > 15)
        ramp = 0;
    const bool reversed = ramp >= KIT_RAMP_TAN && ramp < KIT_RAMP_FIRE;
    return ramp * 16 + (reversed ? 15 - brightness : brightness);
}

int Kit_NearestColour(const KitPalette& palette, int r, int g, int b, bool allow_fullbright)
{
    const int candidates = allow_fullbright ? KIT_PALETTE_SIZE : KIT_FULLBRIGHT_FIRST;
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < candidates; ++i) {
        const long dr = palette.rgb[i * 3] - r;
        const long dg = palette.rgb[i * 3 + 1] - g;
        const long db = palette.rgb[i * 3 + 2] - b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

std::vector<uint8_t> Kit_MakePaletteLump(const KitPalette& palette)
{
    return std::vector<uint8_t>(palette.rgb, palette.rgb + KIT_PALETTE_BYTES);
}

std::vector<uint8_t> Kit_MakeColormapLump(const KitPalette& palette)
{
    std::vector<uint8_t> map(KIT_COLORMAP_BYTES);
    for (int row = 0; row < KIT_COLORMAP_ROWS; ++row) {
        const double light = (64 - row) / 32.0;  // row 0: twice as bright, row 63: nearly black
        for (int i = 0; i < KIT_PALETTE_SIZE; ++i) {
            int out = i;
            if (i < KIT_FULLBRIGHT_FIRST) {
                out = Kit_NearestColour(palette, Clamp255(palette.rgb[i * 3] * light),
                                        Clamp255(palette.rgb[i * 3 + 1] * light),
                                        Clamp255(palette.rgb[i * 3 + 2] * light));
            }
            map[row * 256 + i] = uint8_t(out);
        }
    }
    return map;
}
