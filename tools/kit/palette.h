// Palette and colour map for the content kit. The palette is our own: 16 ramps of 16 shades.
// Ramps 0..7 run dark to bright; ramps 8..13 run bright to dark, because player colours taken
// from a row at index 128 or above are copied in reverse (so a shirt ramp still reads dark to
// bright on the skin); ramps 14 and 15 (indices 224..255) are the full-bright colours the
// renderer draws unlit. Index 0 is black and index 255 is the transparent index (the engine
// blanks it whatever colour the lump holds).
// The colour map has 64 light rows of 256 entries: row 32 is (nearly) the identity, lower rows
// brighten, higher rows darken towards black; full-bright indices map to themselves in every
// row.
#pragma once

#include <cstdint>
#include <vector>

constexpr int KIT_PALETTE_SIZE = 256;
constexpr int KIT_PALETTE_BYTES = 768;
constexpr int KIT_TRANSPARENT_INDEX = 255;
constexpr int KIT_FULLBRIGHT_FIRST = 224;
constexpr int KIT_COLORMAP_ROWS = 64;
constexpr int KIT_COLORMAP_BYTES = KIT_COLORMAP_ROWS * 256;

// Ramp numbers (index = ramp * 16 + shade). Shade 15 is the brightest in ramps 0..7 and in
// the full-bright ramps, shade 0 the brightest in ramps 8..13.
enum KitRamp {
    KIT_RAMP_GREY = 0,
    KIT_RAMP_UMBER,
    KIT_RAMP_STEEL,
    KIT_RAMP_MOSS,
    KIT_RAMP_BRICK,
    KIT_RAMP_AMBER,
    KIT_RAMP_TEAL,
    KIT_RAMP_VIOLET,
    KIT_RAMP_TAN,      // reversed from here
    KIT_RAMP_PINE,
    KIT_RAMP_CRIMSON,
    KIT_RAMP_SKY,
    KIT_RAMP_SAND,
    KIT_RAMP_PLUM,
    KIT_RAMP_FIRE,     // full-bright
    KIT_RAMP_GLOW,     // full-bright; its last entry is the transparent index
};

struct KitPalette {
    uint8_t rgb[KIT_PALETTE_BYTES];
};

// The kit's palette (the same on every call).
const KitPalette& Kit_DefaultPalette();
// Palette index of a ramp and a brightness 0 (darkest) .. 15 (brightest), whichever way the
// ramp runs.
int Kit_RampColour(int ramp, int brightness);
// The closest palette entry to a colour; full-bright entries and the transparent index are
// only candidates when `allow_fullbright` is set.
int Kit_NearestColour(const KitPalette& palette, int r, int g, int b, bool allow_fullbright = false);

// "gfx/palette.lmp": 256 RGB triples.
std::vector<uint8_t> Kit_MakePaletteLump(const KitPalette& palette = Kit_DefaultPalette());
// "gfx/colormap.lmp": 64 rows of 256 palette indexes.
std::vector<uint8_t> Kit_MakeColormapLump(const KitPalette& palette = Kit_DefaultPalette());
