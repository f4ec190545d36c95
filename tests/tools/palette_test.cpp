// The kit's palette and colour map keep the index conventions the renderer relies on.
#include "tools/kit/palette.h"

#include <set>

#include <gtest/gtest.h>

namespace {

int Brightness(const KitPalette& p, int index)
{
    return p.rgb[index * 3] + p.rgb[index * 3 + 1] + p.rgb[index * 3 + 2];
}

}  // namespace

TEST(KitPalette, RampsRunTheWayPlayerColoursExpect)
{
    const KitPalette& p = Kit_DefaultPalette();
    EXPECT_EQ(Brightness(p, 0), 0);  // index 0 is black
    for (int ramp = 0; ramp < 14; ++ramp) {
        SCOPED_TRACE(ramp);
        // Rows below 128 are used as stored, rows from 128 are copied in reverse: both must
        // then read dark to bright.
        const bool reversed = ramp * 16 >= 128;
        for (int shade = 1; shade < 16; ++shade) {
            const int a = Brightness(p, ramp * 16 + shade - 1);
            const int b = Brightness(p, ramp * 16 + shade);
            if (reversed)
                EXPECT_GE(a, b);
            else
                EXPECT_LE(a, b);
        }
        EXPECT_EQ(Kit_RampColour(ramp, 15) == ramp * 16, reversed);
    }
    EXPECT_EQ(Kit_MakePaletteLump().size(), size_t(KIT_PALETTE_BYTES));
}

TEST(KitColormap, MiddleRowIsIdentityAndFullbrightsNeverChange)
{
    const std::vector<uint8_t> map = Kit_MakeColormapLump();
    ASSERT_EQ(map.size(), size_t(KIT_COLORMAP_BYTES));
    const KitPalette& p = Kit_DefaultPalette();
    std::set<int> distinct;
    for (int i = 0; i < 256; ++i)
        distinct.insert(p.rgb[i * 3] << 16 | p.rgb[i * 3 + 1] << 8 | p.rgb[i * 3 + 2]);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // Where two entries share a colour the map may pick either; ours are all distinct
        // except the greys that other ramps reach.
        EXPECT_EQ(Brightness(p, map[32 * 256 + i]), Brightness(p, i));
        for (int row = 0; row < KIT_COLORMAP_ROWS; ++row) {
            const int out = map[row * 256 + i];
            if (i >= KIT_FULLBRIGHT_FIRST)
                ASSERT_EQ(out, i);
            else
                ASSERT_LT(out, KIT_FULLBRIGHT_FIRST);  // lit colours never turn full-bright
        }
    }
    EXPECT_GT(distinct.size(), 240u);
    long bright = 0, dark = 0;
    for (int i = 0; i < KIT_FULLBRIGHT_FIRST; ++i) {
        bright += Brightness(p, map[0 * 256 + i]);
        dark += Brightness(p, map[63 * 256 + i]);
    }
    EXPECT_GT(bright, dark * 10);
}
