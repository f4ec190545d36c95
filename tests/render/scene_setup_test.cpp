// Renderer set-up: every cvar with its default and archive flag, the placeholder wall texture's
// checkerboard levels, the player-colour translation and skin resampling, and the new-map reset.
#include "render/gl_rmisc.h"

#include "common/brush_model.h"
#include "render/gl_rlight.h"
#include "render/vid.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/alias.h"
#include "tools/kit/bytes.h"

using namespace scene_test;

namespace {

// Checks what the renderer sets up at start-up, for a new map and for a player's skin. The fixture
// makes sure the renderer is running, then gives each test an empty client state and an empty
// console, since one test reads printed messages back. The table and image builders are called
// directly and their output compared value by value. The map reset and the skin translation work
// through globals, which the tests fill beforehand with values that must change or must be
// noticed.
class RendererSetup : public testing::Test {
protected:
    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
        Core_ClearConsole();
    }
};

TEST_F(RendererSetup, StartupRegistersEveryCvarWithItsDefault)
{
    struct Case {
        const char* name;
        const char* text;
        int archive;
    } cases[] = {
        {"r_norefresh", "0", 0}, {"r_drawviewmodel", "1", 0}, {"r_shadows", "1", 1}, {"r_mirroralpha", "1", 1},
        {"r_speeds", "0", 0}, {"gl_finish", "0", 1}, {"gl_clear", "1", 1}, {"gl_doubleeys", "1", 0},
        {"gl_fogenable", "0", 1}, {"gl_fogstart", "50.0", 1}, {"gl_fogend", "800.0", 1},
        {"gl_fogred", "0.6", 1}, {"gl_fogblue", "0.4", 1}, {"gl_foggreen", "0.5", 1},
        {"sbar_weaponsalpha", "0.5", 1}, {"con_alpha", "0.5", 1}, {"r_wave", "8", 1}, {"gl_fbr", "1", 1},
        {"gl_wireframe", "0", 0}, {"gl_cull", "0", 1}, {"gl_sun_z", "4000", 1}, {"gl_sun", "2", 1},
        {"r_ambient", "2", 1}, {"r_ambient2", "3", 1}, {"gl_themefolder", "textures", 0},
        {"gl_decalfolder", "mapmodel", 0}, {"gl_detailscale", "4", 1}, {"zone_start", "1", 1},
        {"zone_end", "2048", 1}, {"zone_enable", "0", 1}, {"extra_fx", "1", 1}, {"softshadow", "1", 1},
        {"sound_block", "1", 1}, {"mod_zwater", "0", 1}, {"gl_geocaustics", "0", 1},
    };
    // The text is compared as written, so "50.0" and "50" would count as different defaults.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConsoleVar* var = Cvar_Lookup(c.name);
        ASSERT_NE(var, nullptr);
        EXPECT_STREQ(var->text, c.text);
        EXPECT_EQ(var->archive, c.archive);
    }
    for (const char* command : {"timerefresh", "pointfile", "loadzone", "savezone", "zone", "auto2zone"})
        EXPECT_TRUE(Cmd_IsDefined(command)) << command;
}

// Each level is cut into four quarters: a pixel is 255 when x and y fall in the same half and 0
// otherwise. The pixels checked sit at the corners and on both sides of the middle.
TEST_F(RendererSetup, NoTextureIsATwoByTwoCheckerboardAtEveryLevel)
{
    R_CreateNoTexture();
    ASSERT_NE(r_notexture_mip, nullptr);
    const BrushTexture* tx = r_notexture_mip;
    EXPECT_EQ(tx->width, 16);
    EXPECT_EQ(tx->height, 16);
    EXPECT_EQ(tx->name[0], 0);
    const int side[4] = {16, 8, 4, 2};
    for (int m = 0; m < 4; m++) {
        SCOPED_TRACE(m);
        // Offsets are in bytes from the start of the texture record, and the levels follow each
        // other without gaps: level 1 starts 16 x 16 = 256 bytes after level 0, level 2 another 64
        // on, and level 3 another 16.
        if (m > 0) {
            EXPECT_EQ(tx->offsets[m], tx->offsets[m - 1] + side[m - 1] * side[m - 1]);
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(tx) + tx->offsets[m];
        const int half = side[m] / 2;
        struct Pixel {
            int x, y, value;
        } pixels[] = {{0, 0, 255}, {half - 1, half - 1, 255}, {half, 0, 0}, {0, half, 0},
                      {half, half, 255}, {side[m] - 1, side[m] - 1, 255}, {side[m] - 1, 0, 0}};
        for (const Pixel& px : pixels)
            EXPECT_EQ(p[px.y * side[m] + px.x], px.value) << px.x << "," << px.y;
    }
}

// The low four bits choose the pants row and the next four the shirt row, each row being 16
// palette indexes. Table entries 16 to 31 are the shirt and 96 to 111 the pants. Rows below 8 are
// copied forwards and rows from 8 up backwards: 0x4C gives shirt 4, 64 to 79, and pants 12, 207
// down to 192.
TEST_F(RendererSetup, PlayerColoursTranslateTheShirtAndPantsRamps)
{
    struct Case {
        int colours;
        int shirt0, shirt15, pants0, pants15;
    } cases[] = {
        {0x00, 0, 15, 0, 15},
        {0x4C, 64, 79, 207, 192},      // pants 12 -> 0xC0: reversed
        {0xD3, 223, 208, 48, 63},      // shirt 13 -> 0xD0: reversed
        {0x7F, 112, 127, 255, 240},
        {0x108, 0, 15, 128 + 15, 128},  // bits above the byte are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        uint8_t table[256];
        R_BuildSkinTranslation(c.colours, table);
        EXPECT_EQ(table[16], c.shirt0);
        EXPECT_EQ(table[31], c.shirt15);
        EXPECT_EQ(table[96], c.pants0);
        EXPECT_EQ(table[111], c.pants15);
        // The entries just outside the two ramps, and the ends of the table, must map to
        // themselves.
        for (int i : {0, 15, 32, 95, 112, 255})
            EXPECT_EQ(table[i], i);
    }
}

TEST_F(RendererSetup, SkinsResampleRowsAndColumnsFromHalfAStepIn)
{
    // A 4 x 2 skin of indexes 0..7 stretched to 8 x 4 and shrunk to 2 x 1.
    const uint8_t skin[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t identity[256];
    for (int i = 0; i < 256; i++)
        identity[i] = uint8_t(i);
    // Each palette entry carries its own index in the low byte, so masking a result with 0xFF
    // tells which skin pixel it was taken from.
    for (int i = 0; i < 8; i++)
        palette_rgba[i] = 0xFF000000u | uint32_t(i);
    uint32_t big[32];
    // Columns advance by 4 / 8 = 0.5 from a start of 0.25, so they read 0.25, 0.75, 1.25 and so
    // on, cut down to 0, 0, 1. Each source row serves two output rows.
    R_ResampleSkin(skin, 4, 2, identity, big, 8, 4);
    const int big_expect[4][8] = {{0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}, {4, 4, 5, 5, 6, 6, 7, 7},
                                  {4, 4, 5, 5, 6, 6, 7, 7}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(big[y * 8 + x] & 0xFF, uint32_t(big_expect[y][x])) << x << "," << y;
    uint32_t small[2];
    // The column step is now 2 and starts at 1, which picks columns 1 and 3; a start at 0 would
    // give 0 and 2. The single output row comes from source row 0, as values from row 1 would be 5
    // and 7.
    R_ResampleSkin(skin, 4, 2, identity, small, 2, 1);
    EXPECT_EQ(small[0] & 0xFF, 1u);
    EXPECT_EQ(small[1] & 0xFF, 3u);
}

// The leaf fragments, view leaf and light stamp are given non-empty values first, so that the test
// fails if the reset skips one of them. numleafs matches the array because the reset walks that
// many leaves.
TEST_F(RendererSetup, NewMapSetsEveryStyleTo264AndDropsTheLeafFragments)
{
    BrushLeaf leafs[3] = {};
    Efrag frag = {};
    for (BrushLeaf& leaf : leafs)
        leaf.efrags = &frag;
    ModelRecord world = {};
    world.type = ModelBrush;
    world.numleafs = 3;
    world.leafs = leafs;
    cl.worldmodel = &world;
    r_viewleaf = &leafs[1];
    r_dlight_stamp = 9;
    R_PrepareMap();
    for (int v : r_lightstyle_values)
        ASSERT_EQ(v, 264);
    for (const BrushLeaf& leaf : leafs)
        EXPECT_EQ(leaf.efrags, nullptr);
    EXPECT_EQ(r_viewleaf, nullptr);
    EXPECT_EQ(r_dlight_stamp, 0);
    EXPECT_EQ(world_render_entity.model, &world);
}

TEST_F(RendererSetup, TranslateSkinChecksTheSlotAndFallsBackToTheFirstSkin)
{
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/progs/player.mdl"),
                              Kit_MakeAliasModel(Kit_BoxAliasModel({-16, -16, -24}, {16, 16, 32}, 1, 40))));
    ModelRecord* player = Mod_FindOrLoad("progs/player.mdl", 1);
    ASSERT_NE(player, nullptr);
    static PlayerScore scores[PLAYER_MAX_SLOTS];
    cl.scores = scores;
    cl.maxclients = 4;
    scores[2].colors = 0xD3;
    // Player slots count from 0 and their entities from 1, so slot 2 belongs to entity 3. The
    // messages name the slot.
    client_entities[3] = {};
    client_entities[3].model = player;
    struct Case {
        int skin;
        const char* message;
    } cases[] = {{0, nullptr}, {7, "(2): Invalid player skin #7"}, {-1, "(2): Invalid player skin #-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skin);
        Core_ClearConsole();
        client_entities[3].skin = c.skin;
        R_TranslateSkin(2);
        const bool printed = Core_ConsoleText().find("Invalid player skin") != std::string::npos;
        EXPECT_EQ(printed, c.message != nullptr) << Core_ConsoleText();
        if (c.message) {
            EXPECT_NE(Core_ConsoleText().find(c.message), std::string::npos) << Core_ConsoleText();
        }
    }
    // Slots outside the players, and a slot whose entity has no model, change nothing.
    Core_ClearConsole();
    // The skin is still -1 from the last case, so slot 2 stays silent only if the missing model
    // stops the call before the skin is checked. PLAYER_MAX_SLOTS is the first index past the end
    // of the scores.
    client_entities[3].model = nullptr;
    for (int slot : {-1, 2, PLAYER_MAX_SLOTS, 1 << 20})
        R_TranslateSkin(slot);
    EXPECT_EQ(Core_ConsoleText().find("Invalid"), std::string::npos);
    cl.scores = nullptr;
}

}  // namespace
