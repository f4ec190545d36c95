// Sky and warped surfaces: the split of a sky texture into its two layers, the sky-box name
// and its command, the turbulence table, and the cutting of warped faces.
#include "render/gl_sky.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "common/brush_model.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_model.h"
#include "render/gl_rsurf.h"
#include "render/gl_warp.h"
#include "render/vid.h"

namespace {

// These tests cover sky textures, the sky-box name and warped faces. R_BuildSkyLayers splits a 256
// x 128 picture into two 128 x 128 layers, the solid one from the right half and the alpha one
// from the left. The loadsky command and R_ChangeSkybox share one stored name, and
// R_SubdividePolygon hangs the pieces of a face on surface.polys. The console text, the palette
// and the sky name are globals that SetUp resets for each test; WarpFixture adds a surface with
// simple texture axes.
class SkySurfaces : public testing::Test {
protected:
    void SetUp() override
    {
        static bool started = false;
        if (!started) {
            started = true;
            CoreSetup setup;
            setup.memory = 16 << 20;
            Core_Start(setup);
        }
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        // Entry i has red i, green 255 - i, blue 7 and full alpha, with red in the lowest byte.
        // Entry 10 is thus red 10, green 245, which makes averages easy to work out by hand.
        for (int i = 0; i < 256; i++)
            palette_rgba[i] = uint32_t(i) | uint32_t(255 - i) << 8 | 7u << 16 | 0xffu << 24;
        R_ClearSkyboxName();
    }
};

TEST_F(SkySurfaces, ThirtyTwoBitSkyKeepsItsColoursInBothLayers)
{
    std::vector<uint8_t> pixels(256 * 128 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = uint8_t(i * 7 + 3);
    std::vector<uint32_t> solid(128 * 128), alpha(128 * 128);
    R_BuildSkyLayers(pixels.data(), 4, solid.data(), alpha.data());
    for (int row : {0, 64, 127}) {
        for (int col : {0, 1, 127}) {
            // Column col of the solid layer comes from source column col + 128, and the same
            // column of the alpha layer from source column col.
            EXPECT_EQ(memcmp(&solid[row * 128 + col], &pixels[(row * 256 + col + 128) * 4], 4), 0);
            EXPECT_EQ(memcmp(&alpha[row * 128 + col], &pixels[(row * 256 + col) * 4], 4), 0);
        }
    }
}

TEST_F(SkySurfaces, PalettedSkyMakesIndexZeroSeeThroughInTheAverageColour)
{
    // The left half alternates index 0 and 9 by column; the right half holds 30 on even rows and
    // 10 on odd ones, in equal numbers, so its average is the plain mean of the two entries.
    std::vector<uint8_t> pixels(256 * 128);
    for (int row = 0; row < 128; row++)
        for (int col = 0; col < 256; col++)
            pixels[row * 256 + col] = col < 128 ? (col % 2 ? 9 : 0) : (row % 2 ? 10 : 30);
    std::vector<uint32_t> solid(128 * 128), alpha(128 * 128);
    R_BuildSkyLayers(pixels.data(), 1, solid.data(), alpha.data());
    EXPECT_EQ(solid[0], palette_rgba[30]);
    // Index 128 is the start of row 1, an odd row.
    EXPECT_EQ(solid[128], palette_rgba[10]);
    EXPECT_EQ(alpha[1], palette_rgba[9]);
    // Average of 10 and 30: red 20, green 235, blue 7, alpha 0.
    EXPECT_EQ(alpha[0], 20u | 235u << 8 | 7u << 16);
}

TEST_F(SkySurfaces, LoadskyCommandReportsSetsAndRejects)
{
    // The order matters: the last line reports the name that the third one set. A null message
    // means the output is not checked.
    struct Case {
        const char* line;
        const char* printed;
        const char* name_after;
    } cases[] = {
        {"loadsky", "Error: No skybox has been set", ""},
        {"loadsky a b", "Usage: loadsky skyname", ""},
        {"loadsky storm", nullptr, "storm"},
        {"loadsky", "Current sky: storm", "storm"},
    };
    for (const Case& c : cases) {
        // Blanking the console for each case keeps a message of an earlier line from satisfying
        // the search.
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
        Cmd_Tokenize(c.line);
        R_LoadskyCommand_f();
        if (c.printed) {
            EXPECT_NE(Core_ConsoleText().find(c.printed), std::string::npos) << c.line;
        }
        EXPECT_STREQ(R_SkyboxName(), c.name_after) << c.line;
    }
}

TEST_F(SkySurfaces, LongSkyNameIsCut)
{
    std::string name(200, 'k');
    R_ChangeSkybox(name.c_str());
    // One byte of the name buffer is left for the terminating zero.
    EXPECT_EQ(strlen(R_SkyboxName()), size_t(SKYBOX_NAME_SIZE - 1));
    R_ChangeSkybox("");
    EXPECT_STREQ(R_SkyboxName(), "");
}

TEST_F(SkySurfaces, TurbulenceFollowsTheSineTableForAnyPhase)
{
    const double pi = 3.14159265358979323846;
    struct Case {
        double phase;
        float expected;
    } cases[] = {
        {0, 0},
        {pi / 2, 8},              // entry 64
        {pi * 3 / 2, -8},         // entry 192
        {2 * pi + pi / 2, 8},     // wraps at 256
        {-pi / 2, -8},            // truncated -64 & 255 = 192
        {1e12, 0},                // far beyond an int: still an entry of the table
    };
    for (const Case& c : cases) {
        float v = R_Turbulence(c.phase);
        // A phase of 1e12 does not fit an int, so only the range of the result is checked, not
        // which entry it came from.
        if (c.phase == 1e12)
            EXPECT_LE(std::fabs(v), 8.0f);
        else
            EXPECT_NEAR(v, c.expected, 1e-4) << c.phase;
    }
}

// The s axis is x and the t axis is y, so a warped vertex must carry its own position as texture
// coordinates. The offset of 100 would show at once if it were added.
struct WarpFixture : SkySurfaces {
    BrushTexMapping mapping{};
    BrushSurface surface{};
    void SetUp() override
    {
        SkySurfaces::SetUp();
        mapping.vecs[0][0] = 1;
        mapping.vecs[0][3] = 100;  // offsets are not applied to warped pieces
        mapping.vecs[1][1] = 1;
        surface.texinfo = &mapping;
        gl_subdivide_size.value = 64;
    }
    int Pieces()
    {
        int n = 0;
        for (GlPoly* p = surface.polys; p; p = p->next)
            n++;
        return n;
    }
};

TEST_F(WarpFixture, FacesAreCutAtMultiplesOfTheSubdivideSize)
{
    // A cut is tried at 64 * floor(middle / 64 + 0.5). For 256 units the middle 128 gives
    // floor(2.5) = 2, a cut at 128; the halves have middles 64 and 192 and are cut there in turn,
    // which makes 4 pieces.
    struct Case {
        float width, height;
        int pieces;
    } cases[] = {
        {64, 64, 1},    // middle at 32 -> 64 * floor(0.5 + 0.5) = 64: nothing on one side
        {128, 128, 4},  // cut at 64 on x and on y
        {128, 12, 2},   // y too thin to cut
        {70, 70, 1},    // cut at 64 would leave 6 units
        {256, 64, 4},   // x at 128 then at 64 and 192
    };
    // The pieces take hunk memory, which is released in one go after the last case.
    int mark = Hunk_GetLowMark();
    for (const Case& c : cases) {
        // Starting from an empty list makes the count and the area cover this case alone.
        surface.polys = nullptr;
        float verts[] = {0, 0, 0, c.width, 0, 0, c.width, c.height, 0, 0, c.height, 0};
        R_SubdividePolygon(&surface, 4, verts);
        EXPECT_EQ(Pieces(), c.pieces) << c.width << " x " << c.height;
        float area = 0;
        for (GlPoly* p = surface.polys; p; p = p->next) {
            for (int i = 0; i < p->numverts; i++) {
                const float* a = p->verts[i];
                const float* b = p->verts[(i + 1) % p->numverts];
                // The cross products of a polygon's edges add up to twice its signed area. Four 64
                // x 64 pieces give 32768, half of which is 128 x 128, so a gap, an overlap or a
                // piece with reversed winding would change the sum.
                area += a[0] * b[1] - b[0] * a[1];
                EXPECT_EQ(a[3], a[0]);  // s = position . s axis, no offset
                EXPECT_EQ(a[4], a[1]);
            }
        }
        EXPECT_NEAR(std::fabs(area) / 2, c.width * c.height, 0.01);
    }
    Hunk_FreeToLowMark(mark);
}

TEST_F(WarpFixture, MoreThanSixtyVerticesIsAnError)
{
    std::vector<float> verts;
    for (int i = 0; i < 61; i++) {
        double a = 2 * 3.14159265358979323846 * i / 61;
        verts.push_back(float(10 * std::cos(a)));
        verts.push_back(float(10 * std::sin(a)));
        verts.push_back(0);
    }
    EXPECT_THROW(R_SubdividePolygon(&surface, 61, verts.data()), HostAbort);
    // The first 60 points of the same circle are still accepted, so the limit lies exactly between
    // 60 and 61.
    EXPECT_NO_THROW(R_SubdividePolygon(&surface, 60, verts.data()));
}

}  // namespace
