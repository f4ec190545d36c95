// Crosshair and animated sky-box scripts: the built-in plus sign, script records and their
// bounds, where the crosshair lands, and the sky box's cycle over time.
#include "render/gl_crosshair.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "render/gl_sky.h"
#include "render/vid.h"

namespace {

// These tests feed script text to R_ParseImageScript and check what the crosshair and the sky box
// make of it. The last argument picks the table: 0 fills crosshair_records, 1 fills
// rskybox_records and raises rskybox_count. R_CrosshairQuad turns a crosshair record into a place
// and size on screen, and R_StepRskybox puts the current record's textures into skybox_textures as
// cl.time moves on. The tables are globals, so SetUp clears them and fixes the screen at 640 x 480
// before each test, while the core starts once per process. crosshair_script_loaded is not reset
// there, so tests that depend on it set it.
class SkyScripts : public testing::Test {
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
        memset(crosshair_records, 0, sizeof crosshair_records);
        memset(rskybox_records, 0, sizeof rskybox_records);
        memset(rskybox_textures, 0, sizeof rskybox_textures);
        rskybox_count = 0;
        rskybox_enabled = 0;
        R_ResetRskybox();
        vid_info.width = 640;
        vid_info.height = 480;
    }
    static void Parse(const std::string& text, int sky) { R_ParseImageScript(text.data(), int(text.size()), sky); }
};

TEST_F(SkyScripts, BuiltinCrosshairIsAWhitePlusOfAlpha214)
{
    unsigned char rgba[32 * 32 * 4];
    R_BuildBuiltinCrosshair(rgba);
    // Each arm runs from 11 to 20 along rows or columns 15 and 16. The cases take the end pixels
    // of the arms and the ones just beyond, 10 and 21.
    struct Case {
        int row, col, alpha;
    } cases[] = {
        {11, 15, 214}, {20, 16, 214}, {15, 11, 214}, {16, 20, 214}, {15, 15, 214},
        {10, 15, 0},   {21, 16, 0},   {15, 10, 0},   {16, 21, 0},   {11, 11, 0}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        const unsigned char* p = rgba + (c.row * 32 + c.col) * 4;
        EXPECT_EQ(p[3], c.alpha) << c.row << "," << c.col;
        // The bitwise AND is 255 only if all three channels are, so even the see-through pixels
        // must be white.
        EXPECT_EQ(p[0] & p[1] & p[2], 255);
    }
}

TEST_F(SkyScripts, WithoutAScriptEveryCrosshairIsThe32By32PlusAtTheCentre)
{
    crosshair_script_loaded = 0;
    for (int index = 0; index < MAX_CROSSHAIRS; index++) {
        int x, y;
        float w, h;
        // Centred on the screen: (640 - 32) / 2 = 304 and (480 - 32) / 2 = 224.
        R_CrosshairQuad(index, &x, &y, &w, &h);
        EXPECT_EQ(x, 304);
        EXPECT_EQ(y, 224);
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 32);
    }
    crosshair_script_loaded = 1;
}

TEST_F(SkyScripts, CrosshairBlockSetsSizeAndColourOfItsRecord)
{
    // The upper-case SET YSIZE must work like the lower-case form.
    Parse("3 { file gfx/cross3 set xsize 16 SET YSIZE 16 set red 0 set green 1 set blue 0.5 set alpha 1 }", 0);
    const ScriptImageRecord& r = crosshair_records[3];
    EXPECT_EQ(r.xsize, 16);
    EXPECT_EQ(r.ysize, 16);
    EXPECT_EQ(r.red, 0);
    EXPECT_EQ(r.green, 1);
    EXPECT_EQ(r.blue, 0.5f);
    crosshair_script_loaded = 1;
    int x, y;
    float w, h;
    R_CrosshairQuad(3, &x, &y, &w, &h);  // crosshair 4
    // The record's own size is centred: (640 - 16) / 2 = 312 and (480 - 16) / 2 = 232.
    EXPECT_EQ(x, 312);
    EXPECT_EQ(y, 232);
    EXPECT_EQ(w, 16);
}

TEST_F(SkyScripts, BlockNamesPickRecordsAndNothingWritesOutsideThem)
{
    // Only the first character of the block name counts, so "12" selects record 1. The slash comes
    // right before '0' in ASCII and would give index -1 if taken as a digit. Blocks that end
    // before a value leave the record as it was.
    struct Case {
        const char* script;
        int record;  // -1: no record changes
    } cases[] = {
        {"12 { set xsize 7 }", 1},
        {"9 { set xsize 7 }", 9},
        {"x { set xsize 7 }", -1},
        {"{ set xsize 7 }", -1},
        {"/ { set xsize 7 }", -1},
        {"5 { set xsize", -1},
        {"5 { set", -1},
        {"5 { set unknown 7 }", -1},
    };
    for (const Case& c : cases) {
        memset(crosshair_records, 0, sizeof crosshair_records);
        Parse(c.script, 0);
        // Every record is compared, so a write to the wrong one shows up as well as a missing
        // write.
        for (int i = 0; i < MAX_CROSSHAIRS; i++)
            EXPECT_EQ(crosshair_records[i].xsize, i == c.record ? 7.0f : 0.0f) << c.script << " record " << i;
    }
}

TEST_F(SkyScripts, ScriptTextIsReadOnlyUpToItsLength)
{
    const char text[] = "2 { set xsize 5 }3 { set xsize 6 }";
    // The first 17 characters end with the first closing brace, so the block for record 3 lies
    // beyond the length although the text goes on.
    R_ParseImageScript(text, 17, 0);
    EXPECT_EQ(crosshair_records[2].xsize, 5);
    EXPECT_EQ(crosshair_records[3].xsize, 0);
}

TEST_F(SkyScripts, SkyBoxCyclesThroughRecordsByTheirDelays)
{
    Parse("0 { file first delay 2 set red 0.5 } 1 { file second delay 0 }", 1);
    EXPECT_EQ(rskybox_count, 2);
    EXPECT_STREQ(rskybox_records[0].name, "first");
    EXPECT_EQ(rskybox_records[0].red, 0.5f);
    // The script gives this record no colour, so green holds its default of 1.
    EXPECT_EQ(rskybox_records[1].green, 1);
    rskybox_textures[0][0] = 100;
    rskybox_textures[1][0] = 101;
    rskybox_enabled = 1;
    struct Step {
        double time;
        int face;
    } steps[] = {{0, 100}, {1, 100}, {1.99, 100}, {2, 101}, {2.01, 100}, {3, 100}, {4.02, 101}};
    for (const Step& s : steps) {
        cl.time = s.time;
        R_StepRskybox();
        EXPECT_EQ(skybox_textures[0], s.face) << "at " << s.time;
    }
}

TEST_F(SkyScripts, DisabledSkyBoxAndBadRecordNumbers)
{
    Parse("0 { file first delay 1 }", 1);
    rskybox_textures[0][0] = 100;
    // A marker different from the record's texture 100, so an unwanted copy would be noticed.
    skybox_textures[0] = 7;
    cl.time = 5;
    R_StepRskybox();
    EXPECT_EQ(skybox_textures[0], 7);  // not enabled
    rskybox_enabled = 1;
    // One past the last valid index; the step has to go back to record 0 instead of reading beyond
    // the table.
    rskybox_current = MAX_RSKYBOX;
    R_StepRskybox();
    EXPECT_EQ(rskybox_current, 0);
    EXPECT_EQ(skybox_textures[0], 100);
}

TEST_F(SkyScripts, RepeatedFileLinesNeverPushTheCountPastTheTable)
{
    // All the file words stand in one block, and each raises the count, so 20 more than the table
    // holds would overrun it without a limit.
    std::string script = "0 {";
    for (int i = 0; i < MAX_RSKYBOX + 20; i++)
        script += " file a";
    script += " }";
    Parse(script, 1);
    EXPECT_EQ(rskybox_count, MAX_RSKYBOX);
}

}  // namespace
