// The model table: names found exactly (case counts), a full table and over-long names
// refused without ending the process, placeholder and picture names, the loader picked by
// magic, reloads after a level change and after a cache flush, visibility-row decompression
// that stays inside its data and its row, the point-to-leaf walk, and the built-in effects.
#include "render/gl_model.h"

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "render/gl_mdl.h"
#include "tests/render/model_fixture.h"
#include "tests/support.h"
#include "tools/kit/alias.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the model table through its public calls and checks the records that come back. A test
// usually plants files with Write, looks a name up with Mod_FindEntry or Mod_FindOrLoad, and then
// reads the record's fields or its cached data. The table, the hunk and the cache are
// process-wide, so tests count on the base fixture's SetUp having run first, and the exact counts
// of known models hold only from that start. The decompression and leaf-walk tests bypass the
// table and build their records on the stack.
class ModelTable : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Taken after the base SetUp, so that freeing back to this mark drops what a test loaded
        // and keeps what the fixture itself put on the low hunk.
        level_mark = Hunk_GetLowMark();
    }

    int level_mark = 0;

    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // A failed write ends only this helper, not the test that called it; the test is still
        // marked as failed.
        ASSERT_TRUE(Kit_WriteFile(base.file("yv1/" + name), bytes));
    }

    std::vector<uint8_t> BoxModel(int frames = 3)
    {
        return Kit_MakeAliasModel(Kit_BoxAliasModel({-16, -16, -24}, {16, 16, 32}, frames, 40));
    }
};

TEST_F(ModelTable, NamesAreFoundExactlyAndCaseMakesANewEntry)
{
    // The two spellings differ only in the case of one letter, so a count of 2 shows that the
    // repeated lookup added nothing and the capital made its own entry. Entering a name reads no
    // file, which is why needload is still 1.
    ModelRecord* player = Mod_FindEntry("progs/player.mdl");
    EXPECT_EQ(Mod_FindEntry("progs/player.mdl"), player);
    EXPECT_NE(Mod_FindEntry("progs/Player.mdl"), player);
    EXPECT_EQ(mod_numknown, 2);
    EXPECT_EQ(player->needload, 1);

    // An empty name gives a usable blank record that lies outside mod_table. The two pointer
    // comparisons prove that, and the null nodes show that it carries no map data.
    ModelRecord* blank = Mod_FindEntry("");
    EXPECT_EQ(mod_numknown, 2) << "an empty name is never entered";
    EXPECT_TRUE(blank < mod_table || blank >= mod_table + MAX_MOD_KNOWN);
    EXPECT_EQ(blank->type, ModelBrush);
    EXPECT_EQ(blank->nodes, nullptr);
}

TEST_F(ModelTable, AFullTableAndOverlongNamesAreRecoverableErrors)
{
    // A name of MAX_MOD_NAME characters leaves no room for its terminating zero and is refused;
    // one character less is the longest that fits.
    EXPECT_THROW(Mod_FindEntry(std::string(MAX_MOD_NAME, 'a').c_str()), HostAbort);
    EXPECT_NE(Mod_FindEntry(std::string(MAX_MOD_NAME - 1, 'a').c_str()), nullptr);
    // Starts at the current count rather than at 0, because the long name just accepted already
    // holds a slot. Each new name adds one entry, so the loop ends with the table exactly full.
    for (int i = mod_numknown; i < MAX_MOD_KNOWN; i++)
        Mod_FindEntry(("progs/m" + std::to_string(i) + ".mdl").c_str());
    EXPECT_EQ(mod_numknown, MAX_MOD_KNOWN);
    EXPECT_THROW(Mod_FindEntry("progs/onetoomany.mdl"), HostAbort);
    EXPECT_NE(Mod_FindEntry("progs/m5.mdl"), nullptr) << "known names are still found";
}

TEST_F(ModelTable, EffectCarriersLoadWithoutAFile)
{
    // No file is written here, so the load can succeed only because the name is recognised. What
    // comes back is a placeholder alias model of one triangle in one frame, and draw_mesh 0 keeps
    // that triangle from being drawn.
    ModelRecord* sun = Mod_FindOrLoad("progs/fx_sun.mdl", 1);
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->fx_placeholder, 1);
    EXPECT_EQ(sun->type, ModelAlias);
    EXPECT_EQ(sun->effect_kind, 18);
    EXPECT_EQ(sun->draw_mesh, 0);
    EXPECT_EQ(sun->no_shadow, 1);
    auto* header = static_cast<AliasHeader*>(Mod_Extradata(sun));
    EXPECT_EQ(header->numverts, 3);
    EXPECT_EQ(header->numtris, 1);
    EXPECT_EQ(header->numframes, 1);
}

TEST_F(ModelTable, TheLoaderIsPickedByMagicAndMissingFilesGiveNull)
{
    Write("progs/box.mdl", BoxModel());
    Write("pics/logo.lmp", BoxModel());  // a picture name wins over the file's magic
    // These first four bytes match no known model format, so the record falls to the brush type.
    // The caller still gets a record instead of an abort, and numvertexes of -1 marks it as
    // holding no usable map.
    Write("maps/junk.bsp", std::vector<uint8_t>{'J', 'U', 'N', 'K', 1, 2, 3, 4});
    EXPECT_EQ(Mod_FindOrLoad("progs/box.mdl", 0)->type, ModelAlias);
    EXPECT_EQ(Mod_FindOrLoad("pics/logo.lmp", 0)->type, ModelPicture);
    ModelRecord* junk = Mod_FindOrLoad("maps/junk.bsp", 0);
    EXPECT_EQ(junk->type, ModelBrush);
    EXPECT_EQ(junk->numvertexes, -1);

    // With 0 as the second argument a missing file gives null rather than an error. The name's
    // record still has needload 1, so a later request tries the file again.
    EXPECT_EQ(Mod_FindOrLoad("progs/absent.mdl", 0), nullptr);
    EXPECT_EQ(Mod_FindEntry("progs/absent.mdl")->needload, 1);
}

TEST_F(ModelTable, ALevelChangeReloadsMapsButKeepsCachedModels)
{
    MapCompiled map;
    ASSERT_TRUE(MapC_Compile(MapC_BoxRoom(), map));
    Write("maps/room.bsp", map.bsp);
    Write("progs/box.mdl", BoxModel());
    ModelRecord* room = Mod_FindOrLoad("maps/room.bsp", 1);
    ModelRecord* box = Mod_FindOrLoad("progs/box.mdl", 1);
    ASSERT_NE(box->cache.data, nullptr);

    // Only the map is marked for reloading. The alias model's data sits in the cache, which a
    // level change leaves alone, so its needload stays 0.
    Mod_InvalidateAll();
    EXPECT_EQ(room->needload, 1);
    EXPECT_EQ(box->needload, 0);
    // Releases the hunk as a level change does. Pointers the room's record held into that memory
    // must not be followed until the map has been loaded again below.
    Hunk_FreeToLowMark(level_mark);
    // Without its file, the model can only come back from the cache.
    std::remove(base.file("yv1/progs/box.mdl").c_str());

    // The reload fills the same record, so pointers to it taken before the level change stay
    // valid. The leaf lookup then walks the freshly loaded nodes.
    EXPECT_EQ(Mod_FindOrLoad("maps/room.bsp", 1), room);
    EXPECT_EQ(room->needload, 0);
    EXPECT_NE(Mod_PointInLeaf({0, 0, 24}, room), nullptr);
    EXPECT_EQ(Mod_FindOrLoad("progs/box.mdl", 0), box) << "not reloaded while cached";
    EXPECT_NE(Cache_Lookup(&box->cache), nullptr);
}

TEST_F(ModelTable, CachedModelsComeBackAfterAFlush)
{
    // Five frames instead of the default three, so the header read after the flush can be matched
    // to this file; index 4 below is the last frame.
    Write("progs/box.mdl", BoxModel(5));
    ModelRecord* box = Mod_FindOrLoad("progs/box.mdl", 1);
    ASSERT_NE(box->cache.data, nullptr);
    Cache_FlushAll_f();
    EXPECT_EQ(box->cache.data, nullptr);

    // The flush left cache.data null, so Mod_Extradata has to read the file again before it can
    // return a header. Callers should fetch the header anew rather than keep it across anything
    // that can empty the cache.
    auto* header = static_cast<AliasHeader*>(Mod_Extradata(box));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->numframes, 5);
    EXPECT_EQ(Alias_FrameDescs(header)[4].numposes, 1);

    // The same through a lookup by name, as the client's precache does.
    Cache_FlushAll_f();
    // Touching a name does not bring flushed data back; the load on the last line does.
    Mod_TouchByName("progs/box.mdl");
    EXPECT_EQ(box->cache.data, nullptr);
    EXPECT_NE(Mod_FindOrLoad("progs/box.mdl", 0)->cache.data, nullptr);
}

TEST_F(ModelTable, ADedicatedServerLoadsThePlayerModel)
{
    Write("progs/player.mdl", BoxModel());
    sys_dedicated = 1;
    ModelRecord* player = Mod_FindOrLoad("progs/player.mdl", 1);
    // Put back before the first assertion, since a failing ASSERT leaves the test at once and
    // would otherwise leave later tests running as a dedicated server.
    sys_dedicated = 0;
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->effect_kind, 27);
    EXPECT_EQ(player->monster_index, 0);
    EXPECT_NE(Mod_Extradata(player), nullptr);
}

// A model record holding only what the row decompression reads.
struct VisCase {
    const char* what;
    // The row takes one bit per leaf, rounded up to whole bytes: 9 leafs need 2 bytes and 32 need
    // 4.
    int leafs;
    std::vector<uint8_t> data;
    std::vector<uint8_t> row;
};

TEST_F(ModelTable, VisibilityRowsStayInsideTheirDataAndTheirRow)
{
    // A zero byte in the data is followed by a count of zero bytes to write; other bytes are
    // copied. In the second case 01, then 00 02, then 80 becomes 01 00 00 80. In the third, 07
    // fills the first of two bytes and the run of 255 is cut to the one that is left. Where the
    // data stops early, the rest of the row is zero, meaning not visible.
    const VisCase cases[] = {
        {"plain bytes", 16, {0x81, 0x42}, {0x81, 0x42}},
        {"zero run", 32, {0x01, 0x00, 0x02, 0x80}, {0x01, 0x00, 0x00, 0x80}},
        {"run cut at the row's end", 16, {0x07, 0x00, 0xff}, {0x07, 0x00}},
        {"row one byte longer than the leafs", 9, {0x00, 0x05}, {0x00, 0x00}},
        {"data ends inside a run", 24, {0x03, 0x00}, {0x03, 0x00, 0x00}},
        {"data ends early", 32, {0x05}, {0x05, 0x00, 0x00, 0x00}},
        {"no leafs", 0, {0xff}, {}},
    };
    for (const VisCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Heap copies of exactly the data, so the sanitizer sees any read past it.
        std::vector<uint8_t> data = c.data;
        ModelRecord model{};
        model.numleafs = c.leafs;
        model.visdata = data.data();
        model.visdata_size = int(data.size());
        // The row is in memory the caller does not own, so it is copied out for the comparison
        // before the next call.
        const uint8_t* row = Mod_ExpandVisRow(model.visdata, &model);
        EXPECT_EQ(std::vector<uint8_t>(row, row + c.row.size()), c.row);
    }

    // Without visibility data everything counts as visible: 20 leafs need 3 bytes, and each is
    // 0xff, including the four spare bits of the last one.
    ModelRecord model{};
    model.numleafs = 20;
    const uint8_t* all = Mod_ExpandVisRow(nullptr, &model);
    EXPECT_EQ(std::vector<uint8_t>(all, all + 3), std::vector<uint8_t>(3, 0xff));
}

TEST_F(ModelTable, APointOnAPlaneGoesToTheFirstChild)
{
    // The plane is x = 8. The point at x = 8 has distance 0 and must go to child 0, the same side
    // as x = 100, while x = 7.9 has distance -0.1 and goes to child 1.
    BrushPlane plane{{1, 0, 0}, 8, 0, 0};
    BrushLeaf leafs[2] = {};
    leafs[0].contents = CONTENTS_EMPTY;
    leafs[1].contents = CONTENTS_SOLID;
    BrushNode node{};
    node.plane = &plane;
    // Leafs and nodes share the child pointers, so the walk has to tell them apart from the object
    // itself; the nonzero contents set above mark these two as leafs.
    node.children[0] = reinterpret_cast<BrushNode*>(&leafs[0]);
    node.children[1] = reinterpret_cast<BrushNode*>(&leafs[1]);
    ModelRecord model{};
    model.nodes = &node;
    model.numnodes = 1;
    EXPECT_EQ(Mod_PointInLeaf({8, 0, 0}, &model), &leafs[0]);
    EXPECT_EQ(Mod_PointInLeaf({7.9f, 0, 0}, &model), &leafs[1]);
    EXPECT_EQ(Mod_PointInLeaf({100, 0, 0}, &model), &leafs[0]);
}

struct EffectCase {
    const char* name;
    int kind, halo;
    float glow;
    int no_shadow, fullbright, draw_mesh;
};

TEST_F(ModelTable, BuiltInEffectsFollowTheModelName)
{
    // Kind and glow are chosen separately: bigflare has a glow of 40 but kind 0. The two fx_ names
    // are the rows with draw_mesh 0, and armor shows the defaults of a name that matches nothing.
    const EffectCase cases[] = {
        {"progs/missile.mdl", 1, 0, 6, 1, 0, 1},
        {"progs/lavaball.mdl", 9, 220, 0, 1, 1, 1},
        {"progs/flame2.mdl", 4, 90, 0, 1, 1, 1},
        {"progs/fire.spr", 2, 0, 0, 1, 0, 1},  // the "progs/fire" prefix wins; kind 2 drops its halo
        {"progs/s_light.spr", 19, 100, 20, 1, 0, 1},
        {"progs/glow_red.mdl", 15, 0, 24, 0, 0, 1},
        {"progs/bolt.mdl", 3, 10, 24, 1, 1, 1},
        {"progs/gib2.mdl", 23, 0, 0, 1, 0, 1},
        {"progs/candle1.mdl", 25, 0, 0, 0, 0, 1},
        {"progs/shambler.mdl", 27, 0, 0, 0, 0, 1},
        {"progs/v_spike.mdl", 6, 0, 10, 1, 0, 1},
        {"progs/fx_fm.mdl", 11, 0, 0, 1, 0, 0},
        {"progs/fx_enginefire.mdl", 8, 0, 30, 1, 0, 0},
        {"progs/bigflare.spr", 0, 0, 40, 0, 0, 1},
        {"progs/multimisil.mdl", 7, 0, 6, 0, 0, 1},
        {"progs/armor.mdl", 0, 0, 0, 0, 0, 1},
    };
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Entering the name is enough, as the effects depend on the name alone and no model file
        // is needed.
        ModelRecord* m = Mod_FindEntry(c.name);
        Mod_ApplyBuiltinEffects(m);
        EXPECT_EQ(m->effect_kind, c.kind);
        EXPECT_EQ(m->halo_size, c.halo);
        EXPECT_EQ(m->glow_radius, c.glow);
        EXPECT_EQ(m->no_shadow, c.no_shadow);
        EXPECT_EQ(m->fullbright, c.fullbright);
        EXPECT_EQ(m->draw_mesh, c.draw_mesh);
    }
    // Finds the record the loop already filled. The player model has the same kind 27 but
    // monster_index 0, so the index is set apart from the kind.
    EXPECT_EQ(Mod_FindEntry("progs/shambler.mdl")->monster_index, 6);
}

}  // namespace
