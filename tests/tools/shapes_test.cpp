// Models built from parts: every part is a closed box of its own in every frame, with texture
// vertices inside its own skin cell, and the cells keep their colours through the engine's
// background fill of a loaded skin (which would blacken a part that owned the corner pixel).
// Poses that do not match make no model.
#include "render/gl_mdl.h"
#include "tools/kit/palette.h"
#include "tools/kit/shapes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KitShapePose Pose(float lift)
{
    const int ramps[9] = {KIT_RAMP_BRICK, KIT_RAMP_STEEL, KIT_RAMP_MOSS, KIT_RAMP_AMBER, KIT_RAMP_TEAL,
                          KIT_RAMP_VIOLET, KIT_RAMP_UMBER, KIT_RAMP_SKY, KIT_RAMP_PINE};
    KitShapePose pose{"p", {}};
    for (int i = 0; i < 9; ++i)
        pose.parts.push_back(Kit_BoxPart(KitVec3{float(i) * 10, 0, lift}, KitVec3{float(i) * 10 + 8, 8, lift + 8},
                                         ramps[i], 8));
    pose.parts[3] = Kit_TurnedPart(pose.parts[3], 2, 30, KitVec3{34, 4, lift});
    return pose;
}

TEST(Shapes, PartsAreBoxesWithTheirOwnSkinCellThatSurvivesTheLoadersFill)
{
    const KitAliasModel m = Kit_ShapeAliasModel({Pose(0), Pose(5)});
    ASSERT_EQ(m.frames.size(), 2u);
    EXPECT_EQ(m.texcoords.size(), 9u * 8);
    EXPECT_EQ(m.triangles.size(), 9u * 12);
    EXPECT_FLOAT_EQ(m.frames[1].poses[0].vertices[0].z - m.frames[0].poses[0].vertices[0].z, 5);
    for (size_t t = 0; t < m.triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.triangles[t].vertex[k] / 8, int(t / 12)) << "a triangle of part " << t / 12;

    // The skin as the engine keeps it after loading.
    ASSERT_EQ(m.skins.size(), 1u);
    KitPicture skin = m.skins[0].images[0];
    Mod_FillSkinBackground(skin.pixels.data(), skin.width, skin.height);
    for (int part = 0; part < 9; ++part) {
        const int expected_ramp = Pose(0).parts[size_t(part)].ramp;
        for (int k = 0; k < 8; ++k) {
            const KitAliasTexCoord& tc = m.texcoords[size_t(part) * 8 + size_t(k)];
            // Inside the part's 8 x 8 cell, away from its edge (filtering stays in the cell).
            EXPECT_EQ(tc.s / 8 + 8 * (tc.t / 8), part);
            EXPECT_GE(tc.s % 8, 1);
            EXPECT_LE(tc.s % 8, 6);
            const int index = skin.pixels[size_t(tc.t) * size_t(skin.width) + size_t(tc.s)];
            EXPECT_EQ(index / 16, expected_ramp) << "part " << part << " corner " << k;
        }
    }

    KitShapePose short_pose = Pose(0);
    short_pose.parts.pop_back();
    EXPECT_TRUE(Kit_ShapeAliasModel({Pose(0), short_pose}).frames.empty());
}

}  // namespace
