// Building one surface's lightmap: each luxel is the sum over the surface's styles of sample
// times style value, in fixed point (128 = 1.0), stored as a byte that saturates at 255 (and
// for negative sums); the face of one style and the face of several come out by the same rule,
// rows land at the block's stride, and the style values used are remembered for the upkeep.
#include "render/gl_rsurf.h"

#include "client/client.h"
#include "common/brush_model.h"
#include "render/gl_model.h"
#include "render/gl_rlight.h"
#include "render/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int SMAX = 3, TMAX = 2, LUXELS = SMAX * TMAX;
constexpr int STRIDE = 5;  // luxels per row of the destination, wider than the surface

struct Case {
    const char* what;
    std::vector<int> styles;  // style numbers in use, 255 ends them
    std::vector<int> values;  // the value of each of those styles now
    bool samples;
};

// The byte the fixed-point sum stores.
int Stored(int64_t sum) { return sum >= 0 && sum < 32768 ? int(sum >> 7) : 255; }

TEST(LightmapBuild, LuxelsAreTheStyleWeightedSumOfTheSamples)
{
    const Case cases[] = {
        {"one style at normal brightness doubles", {0}, {256}, true},
        {"one style off", {3}, {0}, true},
        {"one style below 'a' saturates", {5}, {-25}, true},
        {"one bright style saturates", {1}, {625}, true},
        {"two styles add", {0, 5}, {256, 128}, true},
        {"four styles, some sums saturate", {0, 1, 2, 3}, {256, 300, 25, 600}, true},
        {"a negative style pulls a sum below zero", {0, 9}, {100, -300}, true},
        {"no style in use", {}, {}, true},
        {"no samples", {0}, {256}, false},
    };
    static uint8_t light_data[4];
    ModelRecord world = {};
    world.lightdata = light_data;
    memset(&cl, 0, sizeof cl);
    cl.worldmodel = &world;
    r_framecount = 7;

    for (const Case& c : cases) {
        // Samples of every style, each luxel and channel different.
        std::vector<uint8_t> samples(size_t(LUXELS) * 3 * (c.styles.empty() ? 1 : c.styles.size()));
        for (size_t i = 0; i < samples.size(); i++)
            samples[i] = uint8_t((i * 37 + 11) % 256);
        BrushSurface s = {};
        s.extents[0] = (SMAX - 1) << LUXEL_SHIFT;
        s.extents[1] = (TMAX - 1) << LUXEL_SHIFT;
        memset(s.styles, 255, sizeof s.styles);
        for (size_t k = 0; k < c.styles.size(); k++) {
            s.styles[k] = uint8_t(c.styles[k]);
            r_lightstyle_values[c.styles[k]] = c.values[k];
        }
        s.samples = c.samples ? samples.data() : nullptr;
        s.lightframe = 0;  // no dynamic light this frame

        std::vector<uint8_t> dest(size_t(STRIDE) * TMAX * LIGHTMAP_BYTES, 0xAB);
        R_BuildLightMap(&s, dest.data(), STRIDE);

        for (int t = 0; t < TMAX; t++) {
            for (int x = 0; x < STRIDE; x++) {
                const uint8_t* luxel = &dest[(size_t(t) * STRIDE + size_t(x)) * LIGHTMAP_BYTES];
                if (x >= SMAX) {
                    EXPECT_EQ(luxel[0], 0xAB) << c.what << ": past the surface's row";
                    continue;
                }
                for (int ch = 0; ch < 3; ch++) {
                    int64_t sum = 0;
                    for (size_t k = 0; c.samples && k < c.styles.size(); k++)
                        sum += int64_t(samples[(k * LUXELS + size_t(t * SMAX + x)) * 3 + size_t(ch)]) * c.values[k];
                    EXPECT_EQ(luxel[ch], Stored(sum)) << c.what << ": luxel " << x << "," << t << " channel " << ch;
                }
                EXPECT_EQ(luxel[3], 255) << c.what;
            }
        }
        for (size_t k = 0; c.samples && k < c.styles.size(); k++)
            EXPECT_EQ(s.cached_light[k], c.values[k]) << c.what << ": style " << k;
        EXPECT_EQ(s.cached_dlight, 0) << c.what;
    }
    cl.worldmodel = nullptr;
}

}  // namespace
