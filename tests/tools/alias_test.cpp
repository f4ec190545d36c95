// Alias models from the kit: header fields, section sizes, and packed vertices that unpack
// to the positions given.
#include "tools/kit/alias.h"

#include "tools/kit/bytes.h"

#include <gtest/gtest.h>

namespace {

// Bytes the sections take, from the format's record sizes.
size_t ExpectedSize(const KitAliasModel& m)
{
    // One byte per pixel, so a 32 by 32 skin takes 1024 bytes.
    const size_t skin = size_t(m.skin_width * m.skin_height);
    const size_t verts = m.texcoords.size();
    size_t n = KIT_ALIAS_HEADER_SIZE;
    // A single skin is a 4-byte type and its pixels. A group has a type, a count and then a 4-byte
    // interval with the pixels of each image: three 32 by 32 images take 8 + 3 * 1028 = 3092
    // bytes.
    for (const KitAliasSkin& s : m.skins)
        n += (s.images.size() > 1 || s.group) ? 4 + 4 + s.images.size() * (4 + skin) : 4 + skin;
    n += verts * 12 + m.triangles.size() * 16;
    // Two 4-byte bounds, a 16-byte name and 4 bytes per vertex: 56 bytes for the box's eight
    // corners.
    const size_t pose = 8 + 16 + verts * 4;
    // A single frame adds a 4-byte type, giving 60 bytes for the box. A group has a type, a count,
    // its own bounds and an interval per pose: two poses take 16 + 2 * 60 = 136 bytes.
    for (const KitAliasFrame& f : m.frames)
        n += (f.poses.size() > 1 || f.group) ? 4 + 4 + 8 + f.poses.size() * (4 + pose) : 4 + pose;
    return n;
}

}  // namespace

TEST(KitAlias, BoxModelHeaderAndSectionsAddUp)
{
    const KitAliasModel box = Kit_BoxAliasModel({-8, -8, 0}, {8, 8, 32}, 3, 20);
    const std::vector<uint8_t> mdl = Kit_MakeAliasModel(box);
    EXPECT_EQ(mdl.size(), ExpectedSize(box));
    KitReader r(mdl);
    EXPECT_EQ(r.str(4), "YVPO");
    EXPECT_EQ(r.i32(), KIT_ALIAS_VERSION);
    r.seek(48);
    // Braced initialisers are evaluated left to right, so the six reads happen in field order.
    // Ordinary function arguments would not promise that.
    const int32_t counts[] = {r.i32(), r.i32(), r.i32(), r.i32(), r.i32(), r.i32()};
    EXPECT_EQ(counts[0], 1);   // skins
    EXPECT_EQ(counts[1], 32);  // skin width
    EXPECT_EQ(counts[2], 32);  // skin height
    EXPECT_EQ(counts[3], 8);   // vertices
    EXPECT_EQ(counts[4], 12);  // triangles
    EXPECT_EQ(counts[5], 3);   // frames
}

TEST(KitAlias, BoxTrianglesRunClockwiseSeenFromOutside)
{
    // The renderer culls counter-clockwise faces, so every triangle's right-hand normal must
    // point into the box.
    const KitAliasModel box = Kit_BoxAliasModel({-8, -6, 0}, {8, 6, 32}, 1, 20);
    const std::vector<KitVec3>& v = box.frames[0].poses[0].vertices;
    ASSERT_EQ(box.triangles.size(), 12u);
    for (const KitAliasTriangle& t : box.triangles) {
        // A bad index must stop the test here, before it is used to index the eight corners below.
        for (int i : t.vertex)
            ASSERT_LT(i, 8);
        const KitVec3 a = v[size_t(t.vertex[0])], b = v[size_t(t.vertex[1])], c = v[size_t(t.vertex[2])];
        const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The box spans z from 0 to 32, so its centre is (0, 0, 16). A positive dot product means
        // the normal points inward: on the face x = 8, a normal along -x times the offset -8 is
        // above zero.
        const float to_centre[3] = {0 - a.x, 0 - a.y, 16 - a.z};
        EXPECT_GT(n[0] * to_centre[0] + n[1] * to_centre[1] + n[2] * to_centre[2], 0.0f);
    }
}

TEST(KitAlias, PackedVerticesUnpackToTheGivenPositions)
{
    const KitAliasModel box = Kit_BoxAliasModel({-8, -4, 0}, {8, 4, 24}, 2, 20);
    const std::vector<uint8_t> mdl = Kit_MakeAliasModel(box);
    // Each axis unpacks as origin + packed * scale; the scales start at byte 8 and the origins at
    // byte 20.
    const float scale[3] = {Kit_GetF32(mdl, 8), Kit_GetF32(mdl, 12), Kit_GetF32(mdl, 16)};
    const float origin[3] = {Kit_GetF32(mdl, 20), Kit_GetF32(mdl, 24), Kit_GetF32(mdl, 28)};

    // The frames follow the skin, the texture vertices and the triangles.
    size_t at = KIT_ALIAS_HEADER_SIZE + 4 + 32 * 32 + 8 * 12 + 12 * 16;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Kit_GetI32(mdl, at), 0);  // single frame
        // After the 4-byte type come the minimum at 4, the maximum at 8, the name at 12 and the
        // vertices at 28. Each vertex has its three packed coordinates first in a 4-byte record.
        const size_t bounds = at + 4, name = at + 12, verts = at + 28;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&mdl[name])), "frame" + std::to_string(frame));
        for (int v = 0; v < 8; ++v) {
            const KitVec3& want = box.frames[size_t(frame)].poses[0].vertices[size_t(v)];
            const float wanted[3] = {want.x, want.y, want.z};
            for (int axis = 0; axis < 3; ++axis) {
                const uint8_t packed = mdl[verts + size_t(v) * 4 + size_t(axis)];
                // Rounding to the nearest packed step moves a coordinate by half a step at most;
                // the extra 1e-4 allows for float error.
                EXPECT_NEAR(origin[axis] + packed * scale[axis], wanted[axis], scale[axis] / 2 + 1e-4);
                EXPECT_GE(packed, mdl[bounds + size_t(axis)]);      // within the frame's minimum
                EXPECT_LE(packed, mdl[bounds + 4 + size_t(axis)]);  // and maximum
            }
        }
        at = verts + 8 * 4;
    }
    // Two frames of 28 + 32 bytes must end exactly at the end of the file.
    EXPECT_EQ(at, mdl.size());
}

TEST(KitAlias, GroupsOfSkinsAndFramesCarryCountsAndIntervals)
{
    KitAliasModel m = Kit_BoxAliasModel({-1, -1, -1}, {1, 1, 1}, 1, 20);
    // The box starts with one image in its skin; a second is enough to make the writer emit a
    // group.
    m.skins[0].images.push_back(Kit_SolidPicture(32, 32, 30));
    m.skins[0].images.push_back(Kit_SolidPicture(32, 32, 40));
    KitAliasFrame group;
    group.poses = {m.frames[0].poses[0], m.frames[0].poses[0]};
    group.intervals = {0.25f, 0.5f};
    m.frames.push_back(group);
    const std::vector<uint8_t> mdl = Kit_MakeAliasModel(m);
    EXPECT_EQ(mdl.size(), ExpectedSize(m));

    size_t at = KIT_ALIAS_HEADER_SIZE;
    EXPECT_NE(Kit_GetI32(mdl, at), 0);          // a skin group
    EXPECT_EQ(Kit_GetI32(mdl, at + 4), 3);      // of three images
    // 8 bytes of type and count, 12 of intervals and two images of 1024 bytes put the third image
    // 2068 bytes into the skin section.
    EXPECT_EQ(mdl[at + 8 + 12 + 1024 * 2], 40); // the third image follows the intervals

    // The group was appended last, so its start is found by stepping back its 136 bytes from the
    // end. Its intervals begin at 16, after the type, count and bounds.
    at = mdl.size() - (4 + 4 + 8 + 2 * 4 + 2 * (24 + 8 * 4));
    EXPECT_NE(Kit_GetI32(mdl, at), 0);  // the frame group comes last
    EXPECT_EQ(Kit_GetI32(mdl, at + 4), 2);
    EXPECT_EQ(Kit_GetF32(mdl, at + 16), 0.25f);
    EXPECT_EQ(Kit_GetF32(mdl, at + 20), 0.5f);
}

TEST(KitAlias, OptionsWriteTheHeaderValuesALoaderMustRefuse)
{
    const KitAliasModel box = Kit_BoxAliasModel({-1, -1, -1}, {1, 1, 1}, 1, 20);
    KitAliasOptions bad;
    bad.version = 5;
    bad.frame_count = 2048;
    bad.skin_height = 1024;
    // The options replace header fields only. The counts start at byte 48, so skin height is at 56
    // and frame count at 68, while the pixels and the single frame are still written from the box.
    const std::vector<uint8_t> mdl = Kit_MakeAliasModel(box, bad);
    EXPECT_EQ(Kit_GetI32(mdl, 4), 5);
    EXPECT_EQ(Kit_GetI32(mdl, 56), 1024);
    EXPECT_EQ(Kit_GetI32(mdl, 68), 2048);
    EXPECT_EQ(mdl.size(), ExpectedSize(box));  // the data stays as given
}
