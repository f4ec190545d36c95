// Classic alias models and sprites made by the content kit load with the sizes, frames,
// poses and command lists they were written with, and broken files of either kind are
// refused with a recoverable error before anything is read outside them.
#include "foundation/host_error.h"
#include "render/gl_mdl.h"
#include "render/gl_model.h"
#include "render/gl_sprite.h"

#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/zone.h"
#include "tests/render/model_fixture.h"
#include "tests/support.h"
#include "tools/kit/alias.h"
#include "tools/kit/bytes.h"
#include "tools/kit/sprite.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Builds models and sprites in memory with the content kit, writes their bytes under yv1 in the
// test's base folder and loads them by name, so the whole way from disk to model record is run.
// The two loading tests compare the record and its data with the numbers the builders put in. The
// two refusal tests spoil one thing per case and expect the load to leave by a HostAbort
// exception. GroupedBox and TwoFrameSprite serve both kinds of test, so changing their sizes or
// frame order also moves expected values or byte offsets there.
class AliasSprite : public ModelFixture {
protected:
    // The name is given without yv1, which is only where the file lies on disk. A failed write is
    // recorded but does not stop the load that follows.
    ModelRecord* Load(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        EXPECT_TRUE(Kit_WriteFile(base.file("yv1/" + name), bytes));
        return Mod_FindOrLoad(name.c_str(), 0);
    }
};

// The kit's box brings two single frames, and the group added here becomes frame 2. Its four poses
// are copies of the first pose lifted by 0, 1, 2 and 3 units.
KitAliasModel GroupedBox()
{
    KitAliasModel model = Kit_BoxAliasModel({-8, -8, 0}, {8, 8, 32}, 2, 50);
    KitAliasFrame group;
    group.group = true;
    for (int i = 0; i < 4; i++) {
        KitAliasPose pose = model.frames[0].poses[0];
        for (KitVec3& v : pose.vertices)
            v.z += float(i);
        group.poses.push_back(pose);
    }
    group.intervals = {0.1f, 0.2f, 0.3f, 0.4f};
    model.frames.push_back(group);
    return model;
}

TEST_F(AliasSprite, AnAliasModelLoadsAsItWasWritten)
{
    KitAliasModel kit = GroupedBox();
    ModelRecord* m = Load("progs/ogre.mdl", Kit_MakeAliasModel(kit));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, ModelAlias);
    EXPECT_EQ(m->generation, 1);
    EXPECT_EQ(m->numframes, 3);
    EXPECT_EQ(m->effect_kind, 27);
    EXPECT_EQ(m->monster_index, 4);
    // Frame 1 grows the box by a unit, the group lifts it by up to three.
    EXPECT_NEAR(m->mins.x, -9, 0.5);
    EXPECT_NEAR(m->maxs.z, 35, 0.5);

    auto* h = static_cast<AliasHeader*>(Mod_Extradata(m));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->numverts, 8);
    EXPECT_EQ(h->numtris, 12);
    EXPECT_EQ(h->numskins, 1);
    EXPECT_EQ(h->skinwidth, 32);
    // Two single frames of one pose each plus the group's four make six, so the group owns poses 2
    // to 5.
    EXPECT_EQ(h->numposes, 6);
    AliasFrameDesc* frames = Alias_FrameDescs(h);
    EXPECT_STREQ(frames[1].name, "frame1");
    EXPECT_EQ(frames[1].firstpose, 1);
    EXPECT_EQ(frames[2].firstpose, 2);
    EXPECT_EQ(frames[2].numposes, 4);
    EXPECT_FLOAT_EQ(frames[2].interval, 0.1f);
    // The skin is 32 texels wide, so this is row 16, column 16, byte 528, well away from the
    // edges.
    EXPECT_EQ(Alias_SkinPixels(h, 0)[16 * 32 + 16], 50) << "the skin's inside keeps its colour";

    // The command list covers every triangle once, with coordinates inside the skin.
    int triangles = 0, vertices = 0;
    AliasCommand* cmd = Alias_Commands(h);
    // A count of zero ends the list. Otherwise its absolute value is the number of vertices in the
    // run, each with two coordinates before the next count. A run of n vertices draws n - 2
    // triangles, so 4 vertices give 2.
    for (int count; (count = (cmd++)->count) != 0;) {
        int n = count < 0 ? -count : count;
        ASSERT_GE(n, 3);
        triangles += n - 2;
        vertices += n;
        for (int i = 0; i < 2 * n; i++) {
            float st = (cmd++)->coord;
            EXPECT_GT(st, 0.0f);
            EXPECT_LT(st, 1.0f);
        }
    }
    EXPECT_EQ(triangles, 12);
    // A pose stores one vertex for each vertex in the command list, so a corner used by several
    // runs is repeated and this is not the model's 8 vertices.
    EXPECT_EQ(vertices, h->poseverts);

    // Pose 5 is pose 2 raised by three packed steps at every vertex.
    AliasPackedVertex* poses = Alias_PoseVerts(h);
    std::set<int> rises;
    for (int k = 0; k < h->poseverts; k++) {
        // Poses lie one after another, poseverts entries each, in the same vertex order, so equal
        // k means the same corner in both.
        const AliasPackedVertex& a = poses[2 * h->poseverts + k];
        const AliasPackedVertex& b = poses[5 * h->poseverts + k];
        EXPECT_EQ(a.v[0], b.v[0]);
        // Packed differences become units when multiplied by the scale, and rounding absorbs the
        // packing error. The set must end up holding just 3, so one stray vertex is enough to
        // fail.
        rises.insert(int(std::lround((b.v[2] - a.v[2]) * h->scale.z)));
    }
    EXPECT_EQ(rises, std::set<int>{3});
}

TEST_F(AliasSprite, BrokenAliasModelsAreRefused)
{
    const KitAliasModel box = Kit_BoxAliasModel({-8, -8, 0}, {8, 8, 32}, 2, 50);
    const std::vector<uint8_t> good = Kit_MakeAliasModel(box);
    // The options change what the file claims while the box stays the same, so a frame count of 3
    // promises one frame more than the box has.
    auto with = [&](auto change) {
        KitAliasOptions options;
        change(options);
        return Kit_MakeAliasModel(box, options);
    };
    // Works on a copy, so good stays whole for the later cases and for the final load.
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        Kit_PutI32(bytes, offset, value);
        return bytes;
    };
    // After the header come a 4-byte skin type and 32 x 32 pixels, then 8 skin vertices of 12
    // bytes, then the triangles. A triangle's first vertex index is 4 bytes in. With 8 vertices
    // the valid indices are 0 to 7, so the patched 8 is just past the end.
    constexpr size_t skins_end = KIT_ALIAS_HEADER_SIZE + 4 + 32 * 32;
    constexpr size_t triangles = skins_end + 8 * 12;
    KitAliasModel zero_interval = GroupedBox();
    // The zero sits behind a good first interval, so a check of the first one alone would miss it.
    zero_interval.frames[2].intervals[1] = 0;
    KitAliasModel skin_group = box;
    skin_group.skins[0].group = true;
    std::vector<uint8_t> huge_skin_group = Kit_MakeAliasModel(skin_group);
    // In a skin group the number of skins follows the 4-byte type. It is patched afterwards to
    // 16777216, far more than the file could hold.
    Kit_PutI32(huge_skin_group, KIT_ALIAS_HEADER_SIZE + 4, 1 << 24);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version", with([](auto& o) { o.version = 7; })},
        {"no frames", with([](auto& o) { o.frame_count = 0; })},
        {"2048 frames", with([](auto& o) { o.frame_count = 2048; })},
        {"more frames than written", with([](auto& o) { o.frame_count = 3; })},
        {"no skins", with([](auto& o) { o.skin_count = 0; })},
        {"1025 skins", with([](auto& o) { o.skin_count = 1025; })},
        {"more skins than written", with([](auto& o) { o.skin_count = 40; })},
        {"skin height 1024", with([](auto& o) { o.skin_height = 1024; })},
        {"skin height 0", with([](auto& o) { o.skin_height = 0; })},
        {"skin width 0", with([](auto& o) { o.skin_width = 0; })},
        {"skin width beyond the file", with([](auto& o) { o.skin_width = 2000; })},
        {"4096 vertices", with([](auto& o) { o.vertex_count = 4096; })},
        {"8192 triangles", with([](auto& o) { o.triangle_count = 8192; })},
        {"more triangles than written", with([](auto& o) { o.triangle_count = 100; })},
        {"triangle vertex", patched(triangles + 4, 8)},
        {"negative triangle vertex", patched(triangles + 8, -1)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
        {"zero frame interval", Kit_MakeAliasModel(zero_interval)},
        {"huge skin group", huge_skin_group},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a new name, because a refused model keeps its record and a reused name
        // would find it.
        std::string name = "progs/bad" + std::to_string(n++) + ".mdl";
        EXPECT_TRUE(Kit_WriteFile(base.file("yv1/" + name), c.bytes));
        EXPECT_THROW(Mod_FindOrLoad(name.c_str(), 0), HostAbort);
        // The record must still be marked as needing a load, or a later request could take the
        // half-read model for a finished one.
        EXPECT_EQ(Mod_FindEntry(name.c_str())->needload, 1);
    }
    // The unspoiled bytes load after all those aborts, which shows that the changes caused the
    // refusals and that the loader recovers.
    EXPECT_NE(Load("progs/good.mdl", good), nullptr);
}

// Frame 0 is a single 64 x 32 picture and frame 1 a group of three 16 x 16 ones. The single frame
// comes first, and the offsets in the refusal test count on that.
KitSprite TwoFrameSprite()
{
    KitSprite sprite;
    KitSpriteFrame single;
    single.images.push_back(Kit_SpriteImage(Kit_SolidPicture(64, 32, 7)));
    sprite.frames.push_back(single);
    KitSpriteFrame group;
    group.group = true;
    for (int i = 0; i < 3; i++)
        group.images.push_back(Kit_SpriteImage(Kit_SolidPicture(16, 16, uint8_t(i))));
    group.intervals = {0.1f, 0.2f, 0.3f};
    sprite.frames.push_back(group);
    return sprite;
}

TEST_F(AliasSprite, ASpriteLoadsAsItWasWritten)
{
    ModelRecord* m = Load("progs/s_light.spr", Kit_MakeSprite(TwoFrameSprite()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->type, ModelSprite);
    EXPECT_EQ(m->numframes, 2);
    EXPECT_EQ(m->halo_size, 100);
    // The bounds come from the largest picture: half of 64 is 32 along x and y, half of 32 is 16
    // along z.
    EXPECT_EQ(m->mins.x, -32);
    EXPECT_EQ(m->mins.z, -16);
    EXPECT_EQ(m->maxs.y, 32);
    auto* sprite = static_cast<SpriteData*>(m->cache.data);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->maxwidth, 64);
    // The type tells whether frame or group is the pointer to follow, so it is asserted before
    // either is read.
    ASSERT_EQ(sprite->frames[0].type, SPR_SINGLE);
    const SpriteFrame* f = sprite->frames[0].frame;
    EXPECT_EQ(f->width, 64);
    EXPECT_EQ(f->right - f->left, 64);
    EXPECT_EQ(f->up - f->down, 32);
    ASSERT_EQ(sprite->frames[1].type, SPR_GROUP);
    const SpriteGroup* g = sprite->frames[1].group;
    EXPECT_EQ(g->numframes, 3);
    // Intervals are kept as written, since a running sum would give 0.6 here.
    EXPECT_FLOAT_EQ(g->intervals[2], 0.3f);
    EXPECT_EQ(g->frames[1]->width, 16);
}

TEST_F(AliasSprite, BrokenSpritesAreRefused)
{
    const std::vector<uint8_t> good = Kit_MakeSprite(TwoFrameSprite());
    constexpr size_t first_frame = KIT_SPRITE_HEADER_SIZE + 4;
    // Skips the first picture's 16-byte header, its 64 x 32 pixels and the next frame's 4-byte
    // type, which lands on the group's picture count. Within a picture header the width is at byte
    // 8 and the height at byte 12.
    constexpr size_t group = first_frame + 16 + 64 * 32 + 4;
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        Kit_PutI32(bytes, offset, value);
        return bytes;
    };
    KitSprite zero = TwoFrameSprite();
    zero.frames[1].intervals[0] = 0;
    KitSpriteOptions v2;
    v2.version = 2;
    KitSpriteOptions none;
    none.frame_count = 0;
    KitSpriteOptions many;
    // Claims 67108864 frames, so the count has to be held against the file's size before it is
    // relied on.
    many.frame_count = 1 << 26;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"version", Kit_MakeSprite(TwoFrameSprite(), v2)},
        {"no frames", Kit_MakeSprite(TwoFrameSprite(), none)},
        {"frames beyond the file", Kit_MakeSprite(TwoFrameSprite(), many)},
        {"frame width", patched(first_frame + 8, 1 << 20)},
        {"frame height beyond the file", patched(first_frame + 12, 4000)},
        {"negative frame size", patched(first_frame + 8, -64)},
        {"group count", patched(group, 1 << 24)},
        {"empty group", patched(group, 0)},
        {"zero interval", Kit_MakeSprite(zero)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "progs/bad" + std::to_string(n++) + ".spr";
        EXPECT_TRUE(Kit_WriteFile(base.file("yv1/" + name), c.bytes));
        // The exception has to come out of the load itself, and the loop then goes on to the next
        // case in the same process.
        EXPECT_THROW(Mod_FindOrLoad(name.c_str(), 0), HostAbort);
    }
}

}  // namespace
