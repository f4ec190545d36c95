// Model loads are all or nothing: a file refused part way through leaves no record, cache
// block or hunk behind, so loading the same bad file again fails again (instead of handing
// back the half-built model as loaded), a good file under that name then loads, and the
// names of the ".skin" files listed on the way are not leaked.
#include "render/gl_md3.h"

#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "tests/render/model_fixture.h"
#include "tools/kit/alias.h"
#include "tools/kit/bytes.h"
#include "tools/kit/sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A YVP3 model of one surface: a triangle of three vertices over one frame with `shaders`
// shader records; its second corner names vertex `tri_vertex`. The checks of both the shader
// count and the corners come after the block is sized, where a half-built block could be left.
std::vector<uint8_t> MakeK3(int shaders, int tri_vertex)
{
    KitWriter w;
    w.raw("YVP3", 4);
    w.i32(15);
    w.str("model", 64);
    for (int v : {0, 1, 0, 1, 0, 108, 108 + 56, 108 + 56})  // flags, frames, tags, surfaces, skins, offsets
        w.i32(v);
    const size_t end_at = w.mark();
    w.i32(0);
    for (float v : {-1.f, -2.f, -3.f, 4.f, 5.f, 6.f, 0.f, 0.f, 0.f, 7.f})
        w.f32(v);
    w.str("f0", 16);
    const int ofs_tris = 108, ofs_shaders = ofs_tris + 12, ofs_st = ofs_shaders + 68 * shaders;
    const int ofs_xyz = ofs_st + 8 * 3, ofs_end = ofs_xyz + 8 * 3;
    w.raw("YVP3", 4);
    w.str("torso", 64);
    for (int v : {0, 1, shaders, 3, 1, ofs_tris, ofs_shaders, ofs_st, ofs_xyz, ofs_end})
        w.i32(v);
    w.i32(0);
    w.i32(tri_vertex);
    w.i32(2);
    for (int i = 0; i < shaders; i++) {
        w.str("models/torso.tga", 64);
        w.i32(i);
    }
    for (int i = 0; i < 6; i++)
        w.f32(0.5f);
    for (int v = 0; v < 3; v++) {
        w.i16(64);
        w.i16(-32);
        w.i16(int16_t(v * 128));
        w.u16(0);
    }
    w.patch_i32(end_at, int32_t(w.size()));
    return w.bytes;
}

// A YVP2 model: one triangle whose third corner names vertex `tri_vertex`, one strip command
// naming vertex `cmd_vertex`, two frames.
std::vector<uint8_t> MakeK2(int tri_vertex, int cmd_vertex)
{
    const int numverts = 3, numst = 3, numtris = 1, numframes = 2, numskins = 1;
    const int framesize = 40 + 4 * numverts;
    const int numglcmds = 1 + 3 * 3 + 1;
    const int ofs_skins = 68, ofs_st = ofs_skins + 64 * numskins, ofs_tris = ofs_st + 4 * numst;
    const int ofs_frames = ofs_tris + 12 * numtris, ofs_glcmds = ofs_frames + framesize * numframes;
    const int ofs_end = ofs_glcmds + 4 * numglcmds;
    KitWriter w;
    w.raw("YVP2", 4);
    for (int v : {8, 8, 8, framesize, numskins, numverts, numst, numtris, numglcmds, numframes, ofs_skins, ofs_st,
                  ofs_tris, ofs_frames, ofs_glcmds, ofs_end})
        w.i32(v);
    w.str("skins/k2", 64);
    for (int i = 0; i < numst; i++) {
        w.i16(int16_t(i));
        w.i16(int16_t(i));
    }
    for (int v : {0, 1, tri_vertex, 0, 1, 2})
        w.u16(uint16_t(v));
    for (int f = 0; f < numframes; f++) {
        for (int k = 0; k < 6; k++)
            w.f32(k < 3 ? 2.0f : 10.0f);
        w.str("frame" + std::to_string(f), 16);
        for (int v = 0; v < numverts; v++)
            w.u32(uint32_t(f + v));
    }
    w.i32(3);
    for (int v = 0; v < 3; v++) {
        w.f32(0.25f * v);
        w.f32(0.5f);
        w.i32(v == 2 ? cmd_vertex : v);
    }
    w.i32(0);
    return w.bytes;
}

// A classic box model whose first triangle names vertex `vertex`.
std::vector<uint8_t> MakeClassic(int vertex)
{
    KitAliasModel box = Kit_BoxAliasModel({-8, -8, 0}, {8, 8, 32}, 2, 50);
    box.triangles[0].vertex[1] = vertex;
    return Kit_MakeAliasModel(box);
}

// A sprite of one group of two 8 x 8 images whose second interval is `second_end` (cumulative:
// not after the first, 0.1, is refused once the first image is already on the hunk).
std::vector<uint8_t> MakeSprite(float second_end)
{
    KitPicture square;
    square.width = square.height = 8;
    square.pixels.assign(64, 15);
    KitSprite sprite;
    KitSpriteFrame group;
    group.group = true;
    group.images = {Kit_SpriteImage(square), Kit_SpriteImage(square)};
    group.intervals = {0.1f, second_end};
    sprite.frames.push_back(group);
    return Kit_MakeSprite(sprite);
}

// Free zone space in kilobyte blocks (what is left after the loads' own use).
int ZoneFreeKilobytes()
{
    std::vector<void*> taken;
    while (void* block = Z_TagMalloc(1024, 1))
        taken.push_back(block);
    for (void* block : taken)
        Z_Free(block);
    return int(taken.size());
}

class ModelLoadAllOrNothing : public ModelFixture {};

struct LoaderCase {
    const char* what;
    const char* name;
    std::vector<uint8_t> bad;
    std::vector<uint8_t> good;
    ModelType type;
};

TEST_F(ModelLoadAllOrNothing, ABadFileLoadedTwiceFailsTwiceAndAGoodOneThenLoads)
{
    const LoaderCase cases[] = {
        {"third generation, two shaders", "progs/twoshaders.md3", MakeK3(2, 1), MakeK3(1, 1), ModelTagged},
        {"third generation, triangle vertex", "progs/badcorner.md3", MakeK3(1, 3), MakeK3(1, 1), ModelTagged},
        {"second generation, triangle vertex", "progs/badcorner.md2", MakeK2(3, 2), MakeK2(2, 2), ModelAlias},
        {"second generation, command vertex", "progs/badcommand.md2", MakeK2(2, 99), MakeK2(2, 2), ModelAlias},
        {"classic, triangle vertex", "progs/badcorner.mdl", MakeClassic(99), MakeClassic(1), ModelAlias},
        {"sprite, group interval", "progs/badgroup.spr", MakeSprite(-1), MakeSprite(0.2f), ModelSprite},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteGameFile(c.name, c.bad));
        const int low_mark = Hunk_GetLowMark();
        EXPECT_THROW(Mod_FindOrLoad(c.name, 0), HostAbort);
        EXPECT_THROW(Mod_FindOrLoad(c.name, 0), HostAbort) << "the second load must fail too";
        ModelRecord* record = Mod_FindEntry(c.name);
        EXPECT_EQ(record->needload, 1);
        EXPECT_EQ(Cache_Lookup(&record->cache), nullptr) << "nothing of the refused file is cached";
        EXPECT_EQ(Hunk_GetLowMark(), low_mark) << "nothing of the refused file stays on the hunk";

        ASSERT_TRUE(WriteGameFile(c.name, c.good));
        ModelRecord* loaded = Mod_FindOrLoad(c.name, 0);
        ASSERT_EQ(loaded, record);
        EXPECT_EQ(loaded->type, c.type);
        EXPECT_NE(Mod_Extradata(loaded), nullptr);
    }
}

TEST_F(ModelLoadAllOrNothing, RefusedThirdGenerationLoadsLeakNoSkinFileNames)
{
    for (const char* name : {"progs/leaky_default.skin", "progs/leaky_red.skin", "progs/leaky_blue.skin"})
        ASSERT_TRUE(WriteGameFile(name, {'t', 'o', 'r', 's', 'o', ',', 'x', '\r', '\n'}));
    ASSERT_TRUE(WriteGameFile("progs/leaky.md3", MakeK3(1, 3)));
    const int before = ZoneFreeKilobytes();
    for (int i = 0; i < 200; i++)
        EXPECT_THROW(Mod_FindOrLoad("progs/leaky.md3", 0), HostAbort);
    // Three names each time: 200 leaking loads would take tens of kilobytes.
    EXPECT_EQ(ZoneFreeKilobytes(), before);
}

}  // namespace
