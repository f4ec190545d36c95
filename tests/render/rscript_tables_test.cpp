// Texture and model scripts: what each keyword records, which record a name finds, how stage
// chains end, what a model script puts into a model, and that counts from the files never
// reach past the tables.

#include "foundation/host.h"
#include "render/gl_rscript.h"
#include "render/gl_modelfx.h"
#include "render/draw.h"
#include "tests/render/model_fixture.h"

#include <cmath>
#include <string>

namespace {

// Feeds script text straight to the parsers and reads the global tables rscripts and mscripts that
// they fill. Records are numbered from 1 in the order of their blocks, and index 0 is the answer
// for "no script", so the tests can name records by position. That numbering depends on SetUp
// clearing the tables before each test. Animation is timed by host_gameclock and the coordinate
// transforms by host_clock, so tests of either set the clock they need before calling.
class ScriptTest : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        RScript_ClearAll();
        host_gameclock = 1.0;
        host_clock = 0.0;
    }
    void Textures(const std::string& text) { RScript_ParseTextureScripts(text.data(), int(text.size())); }
    void Models(const std::string& text) { RScript_ParseModelScripts(text.data(), int(text.size())); }
};

TEST_F(ScriptTest, TextureKeywordsFillTheirFields)
{
    // Twenty-five names are more than a record stores. The count is kept as written while only the
    // first 20 names are, so code that walks the frames must not trust anim_count as a bound.
    std::string anim = "anim 25";
    for (int i = 0; i < 25; i++)
        anim += " f" + std::to_string(i);
    // Mixes in a setting and a keyword the parser does not know, to show that the values around
    // them still land in the right fields. smokefire's 7.8 is cut to the whole number 7, and
    // islava is recorded in flag_lavawater.
    Textures("water1 { map other " + anim +
             " scroll 2 3 turb 4 5 turbvert 6 7 8 9 set alpha 0.5 set blendfunc 1 set texscale 2"
             " set animtime 0.25 set envmap 3 set bogus 9 smokefire 7.8 1.5 islava frain unknownword"
             " }");
    const TextureScript& s = rscripts[1];
    EXPECT_STREQ(s.name, "water1");
    EXPECT_STREQ(s.map_name, "other");
    EXPECT_EQ(s.anim_count, 25);
    EXPECT_STREQ(s.anim_names[19], "f19");  // the last five were read and dropped
    EXPECT_EQ(s.flag_scroll, 1);
    EXPECT_FLOAT_EQ(s.scroll_s, 2);
    EXPECT_FLOAT_EQ(s.scroll_t, 3);
    EXPECT_FLOAT_EQ(s.turb_a, 4);
    EXPECT_FLOAT_EQ(s.turb_b, 5);
    EXPECT_FLOAT_EQ(s.turbvert_value, 6);
    EXPECT_FLOAT_EQ(s.alpha, 0.5f);
    EXPECT_EQ(s.blend, 1);
    EXPECT_FLOAT_EQ(s.texscale, 2);
    EXPECT_FLOAT_EQ(s.animtime, 0.25f);
    EXPECT_EQ(s.envmap, 3);
    EXPECT_EQ(s.smokefire_a, 7);
    EXPECT_FLOAT_EQ(s.smokefire_b, 1.5f);
    EXPECT_EQ(s.flag_lavawater, 1);
    EXPECT_EQ(s.flag_frain, 1);
    // No second record was begun, so the surplus frame names and the unknown words were consumed
    // inside water1's block.
    EXPECT_EQ(rscripts[2].name[0], 0);
}

TEST_F(ScriptTest, NamesFindTheFirstRecordAndNamelessBlocksAreNeverFound)
{
    // The nameless block still uses up record 1, which puts Rock at 2, rock at 3 and the long name
    // at 4. Letter case is ignored, so both spellings find record 2 and the later duplicate is
    // never reached. An empty or null name gives 0 rather than the nameless record.
    Textures("{ scroll 1 1 } Rock { set alpha 0.3 } rock { set alpha 0.9 } long" + std::string(80, 'x') +
             " { }");
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"rock", 2}, {"ROCK", 2}, {"", 0}, {"missing", 0}, {nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RScript_FindTexture(c.name), c.index) << (c.name ? c.name : "null");
    // A long name is cut to its field.
    EXPECT_EQ(strlen(rscripts[4].name), size_t(RSCRIPT_NAME_SIZE - 1));
}

TEST_F(ScriptTest, StageChainsEndWhereTheyLoopBack)
{
    // A stage link names another script, and following links must come to an end. The script self
    // loses its link to itself, a keeps its link to b, and b's link back to a is cut, which leaves
    // 2, 3, 0. The unknown name in c gives 0 as well.
    Textures("self { stage self } a { stage b } b { stage a } c { stage nowhere }");
    EXPECT_EQ(RScript_FindTexture("self"), 1);
    EXPECT_EQ(rscripts[1].next_stage, 0);
    EXPECT_EQ(RScript_FindTexture("a"), 2);
    EXPECT_EQ(rscripts[2].next_stage, 3);
    EXPECT_EQ(rscripts[3].next_stage, 0);
    EXPECT_EQ(RScript_FindTexture("c"), 4);
    EXPECT_EQ(rscripts[4].next_stage, 0);
    // An empty map name takes the script's own name.
    EXPECT_STREQ(rscripts[4].map_name, "c");
}

TEST_F(ScriptTest, MissingGrassModelAndDetailTextureClearTheirFlags)
{
    // Neither the grass models nor the detail texture exist, so the flags end at 0 and nothing
    // later tries to use them. The threshold keeps its parsed value; the flag is what decides.
    Textures("g { grass progs/none.mdl 0.5 grass2 progs/none2.mdl 1 detail nodetail 4 }");
    ASSERT_EQ(RScript_FindTexture("g"), 1);
    EXPECT_EQ(rscripts[1].flag_grass, 0);
    EXPECT_EQ(rscripts[1].flag_grass2, 0);
    EXPECT_EQ(rscripts[1].flag_detail, 0);
    EXPECT_FLOAT_EQ(rscripts[1].grass_threshold, 0.5f);
}

TEST_F(ScriptTest, RecordsPastTheTableAreReadAndIgnored)
{
    std::string text;
    // Usable records run from 1 to 511. The scripts after that are still read through to their
    // closing braces, but are not stored, so looking them up gives 0.
    for (int i = 1; i <= 600; i++)
        text.append("t").append(std::to_string(i)).append(" { anim 2 x y } ");
    Textures(text);
    EXPECT_EQ(RScript_FindTexture("t511"), 511);
    EXPECT_EQ(RScript_FindTexture("t512"), 0);
    EXPECT_EQ(RScript_FindTexture("t600"), 0);
}

TEST_F(ScriptTest, AnimationFramesStayInsideTheStoredFrames)
{
    // These are hostile counts for the frame choice: a million frames with three names, no frames,
    // a frame time of 0, and a negative count.
    Textures("big { anim 1000000 a b c } none { anim 0 } still { anim 3 a b c set animtime 0 }"
             " neg { anim -5 a }");
    // Gives the 20 stored frames the numbers 101 to 120, so a result outside that range would show
    // a read past the stored frames.
    for (int i = 1; i <= 20; i++)
        rscripts[1].anim_texnums[i - 1] = 100 + i;
    rscripts[1].anim_names[0][0] = 'a';
    struct Case {
        int index;
        double now;
    } cases[] = {{1, 5.0}, {1, 1e6}, {1, 0.5}, {2, 10.0}, {3, 10.0}, {4, 10.0}, {0, 1.0}, {512, 1.0}, {-3, 1.0}};
    // Record 1 must give one of its stored textures at each time, even a million seconds in. The
    // other indices give 0; among them 0, 512 and -3 are not usable records at all.
    for (const Case& c : cases) {
        host_gameclock = c.now;
        const int tex = RScript_AnimFrame(c.index);
        if (c.index == 1) {
            EXPECT_GE(tex, 101);
            EXPECT_LE(tex, 120);
        } else {
            EXPECT_EQ(tex, 0) << c.index;
        }
    }
    // One-second frames of three: two and a half seconds in, the third frame shows.
    Textures("");
    // Clears the earlier scripts so that "three" becomes record 1 and its texture numbers start
    // afresh.
    RScript_ClearAll();
    Textures("three { anim 3 a b c }");
    rscripts[1].anim_texnums[0] = 7, rscripts[1].anim_texnums[1] = 8, rscripts[1].anim_texnums[2] = 9;
    host_gameclock = 2.5;
    EXPECT_EQ(RScript_AnimFrame(1), 9);
}

TEST_F(ScriptTest, CoordinateTransforms)
{
    Textures("plain { } scroll { scroll 2 3 set texscale 2 } flat { turb 10 0 }");
    host_clock = 1.5;
    // The wobble expected for an input of 0.25 at clock 1.5 with "turb 10 0", about 0.94. Both
    // axes are given the same input, so one value serves for s and t.
    const float flat = 0.25f + sinf(0.025f + 1.5f) * sinf((1.5f + 0.025f) * 10 * 0.05f);
    struct Case {
        int index;
        // The input coordinate, then the expected s and t. For the scrolling script the offset is
        // speed times clock and is added before scaling: s is (0.25 + 2 x 1.5) x 2 = 6.5 and t is
        // (0.25 + 3 x 1.5) x 2 = 9.5. Indices 0 and 512 return the input unchanged.
        float x, s, t;
    } cases[] = {
        {0, 0.25f, 0.25f, 0.25f},
        {512, 0.25f, 0.25f, 0.25f},
        {1, 0.25f, 0.25f, 0.25f},
        {2, 0.25f, (0.25f + 3.0f) * 2, (0.25f + 4.5f) * 2},
        // A zero turbulence divisor counts as 1: a finite wobble.
        {3, 0.25f, flat, flat},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(RScript_TransformS(c.x, c.index), c.s) << c.index;
        EXPECT_FLOAT_EQ(RScript_TransformT(c.x, c.index), c.t) << c.index;
    }
}

TEST_F(ScriptTest, ModelScriptsFillTheModelsScriptWords)
{
    // The torch appears twice to show that the first record wins: its corona is 40, cut from 40.7,
    // and not 99.
    Models("progs/torch.mdl { corona 40.7 } progs/lamp.mdl { use_FIRELAMP use_LIGHT glow 1 0.5 0.2 80"
           " fullbright noshadown use_GRASS2 use_FLIES1 } progs/fx.mdl { effects 1 2 7 effects 4 8 9 flags 16 }"
           " progs/torch.mdl { corona 99 }");
    ModelRecord torch = {}, lamp = {}, fx = {};
    // Set before the script is applied, to show that a model's own kind survives.
    fx.effect_kind = 5;
    EXPECT_EQ(RScript_ApplyModelScript("PROGS/TORCH.MDL", &torch), 1);
    EXPECT_EQ(torch.halo_size, 40);
    // A model without a kind of its own gets 29, the kind under which the effects are chosen by
    // script_flags. A corona alone sets none of those flags.
    EXPECT_EQ(torch.effect_kind, 29);
    for (int slot = 0; slot < MODEL_SCRIPT_FLAGS; slot++)
        EXPECT_EQ(torch.script_flags[slot], 0) << slot;

    EXPECT_EQ(RScript_ApplyModelScript("progs/lamp.mdl", &lamp), 2);
    struct Slot {
        // The last two slots, for kinds 35 and 1, have no keyword in the lamp's script and must
        // stay 0.
        int slot, value;
    } lamp_slots[] = {{RScript_KindSlot(2), 1}, {RScript_KindSlot(34), 1}, {RScript_KindSlot(21), 1},
                      {MSLOT_GRASS2, 1},        {MSLOT_FLIES, 1},         {RScript_KindSlot(35), 0},
                      {RScript_KindSlot(1), 0}};
    for (const Slot& s : lamp_slots)
        EXPECT_EQ(lamp.script_flags[s.slot], s.value) << s.slot;
    EXPECT_EQ(lamp.fullbright, 1);
    EXPECT_EQ(lamp.no_shadow, 1);
    EXPECT_FLOAT_EQ(mscripts[2].glow_green, 0.5f);
    EXPECT_EQ(mscripts[2].glow_radius, 80);

    // Two effects lines in one block add up: 1 and 4 give 5, and 2 and 8 give 10. The third number
    // is not combined; the later 9 replaces 7.
    EXPECT_EQ(RScript_ApplyModelScript("progs/fx.mdl", &fx), 3);
    EXPECT_EQ(fx.script_flags[MSLOT_EFFECTS], 5);
    EXPECT_EQ(fx.script_flags[MSLOT_EFFECTS2], 10);
    EXPECT_EQ(fx.script_flags[MSLOT_EFFECTNUM], 9);
    EXPECT_EQ(fx.flags, 16);
    EXPECT_EQ(fx.script_flags[RScript_KindSlot(35)], 1);
    EXPECT_EQ(fx.effect_kind, 5);  // a model with its own kind keeps it

    EXPECT_EQ(RScript_ApplyModelScript("progs/none.mdl", &torch), 0);
    // With a null model the record's index is still returned and nothing is written, so the call
    // also serves as a plain lookup.
    EXPECT_EQ(RScript_ApplyModelScript("progs/lamp.mdl", nullptr), 2);
    // A kind without a script slot gives -1, which must be checked before it is used to index
    // script_flags.
    EXPECT_EQ(RScript_KindSlot(3), -1);
}

TEST_F(ScriptTest, MissingScriptFilesLeaveTheTablesEmpty)
{
    // With no script files present, both loaders return normally and leave record 1 nameless.
    RScript_LoadTextureScripts();
    RScript_LoadModelScripts();
    EXPECT_EQ(rscripts[1].name[0], 0);
    EXPECT_EQ(mscripts[1].name[0], 0);
    ASSERT_TRUE(WriteGameFile("scripts/models.txt", std::vector<uint8_t>{'m', ' ', '{', ' ', 'f', 'u', 'l', 'l', 'b',
                                                                          'r', 'i', 'g', 'h', 't', ' ', '}'}));
    // The search path is set up again after the file is written and before the second load, so the
    // loader looks through the directory as it now stands.
    COM_SetupSearchPath();
    RScript_LoadModelScripts();
    EXPECT_STREQ(mscripts[1].name, "m");
    EXPECT_EQ(mscripts[1].fullbright, 1);
}

TEST(ModelEffects, FootstepPatternsAndVolume)
{
    int count = 0;
    const int* frames = R_FootstepFrames(5, &count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(frames[3], 23);
    // Indices without a pattern, on both sides of the valid ones, give null and also reset the
    // count, which still held 4 from the call above.
    for (int index : {-1, 7, 254, 300}) {
        EXPECT_EQ(R_FootstepFrames(index, &count), nullptr);
        EXPECT_EQ(count, 0);
    }
    // The volume varies from call to call, so many draws are checked against the range, both ends
    // included.
    for (int i = 0; i < 200; i++) {
        const float v = R_FootstepVolume();
        EXPECT_GE(v, 0.9f);
        EXPECT_LE(v, 1.0f);
    }
    // There is nothing to compare: a null entity must simply be ignored, and the test passes if
    // the call returns.
    R_RunModelEffects(nullptr);
}

}  // namespace
