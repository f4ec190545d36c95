// Alias drawing's animation rules: which pose a frame shows at a time, how the blend toward a
// pose rises and restarts, and the bounds of the shading table.
#include "render/gl_mdl.h"

#include "foundation/host.h"

#include <gtest/gtest.h>

namespace {

TEST(AliasDrawAnim, AFrameShowsThePoseOfItsTime)
{
    AliasFrameDesc group{};
    group.firstpose = 10;
    group.numposes = 4;
    group.interval = 0.1f;
    AliasFrameDesc single{};
    single.firstpose = 3;
    single.numposes = 1;
    AliasFrameDesc broken = group;
    broken.interval = 0;  // a group without a usable interval holds its first pose

    struct Case {
        const AliasFrameDesc* frame;
        double time;
        int pose;
        float interval;
    } cases[] = {
        {&group, 0.0, 10, 0.1f}, {&group, 0.25, 12, 0.1f}, {&group, 0.35, 13, 0.1f},
        {&group, 0.45, 10, 0.1f}, {&single, 7.3, 3, 0.1f}, {&broken, 5.0, 10, 0.1f},
    };
    for (const Case& c : cases) {
        float interval = -1;
        EXPECT_EQ(Alias_SelectPose(c.frame, c.time, &interval), c.pose) << c.time;
        EXPECT_FLOAT_EQ(interval, c.interval);
    }
}

TEST(AliasDrawAnim, TheBlendRisesOverOneIntervalAndRestartsOnAPoseChange)
{
    RenderEntity* ent = reinterpret_cast<RenderEntity*>(0x1000);
    Alias_ClearAnimStates();
    AliasAnimState* state = Alias_AnimState(ent);
    EXPECT_EQ(Alias_AnimState(ent), state);

    struct Step {
        int pose;
        double time;
        float slowmo;
        int paused;
        float blend;
    } steps[] = {
        {5, 1.00, 1, 0, 0.0f},   // a new pose starts at 0
        {5, 1.05, 1, 0, 0.5f},   // half an interval later
        {5, 1.30, 1, 0, 1.0f},   // held at 1
        {5, 1.02, 0.5f, 0, 0.1f},
        {5, 1.01, 1, 1, 1.0f},   // paused: the pose is shown whole
        {6, 2.00, 1, 0, 0.0f},   // another pose restarts the blend
    };
    for (const Step& s : steps)
        EXPECT_NEAR(Alias_PoseBlend(state, s.pose, 0.1f, s.time, s.slowmo, s.paused), s.blend, 1e-4) << s.time;
    EXPECT_EQ(state->pose1, 5);
    EXPECT_EQ(state->pose2, 6);
    // Another entity has its own state.
    EXPECT_NE(Alias_AnimState(reinterpret_cast<RenderEntity*>(0x2000)), state);
}

TEST(AliasDrawAnim, TheShadingTableStaysInItsBounds)
{
    EXPECT_FLOAT_EQ(r_avertexnormal_dots[0][0], 1.23f);
    EXPECT_FLOAT_EQ(r_avertexnormal_dots[1][6], 1.14f);
    for (int r = 0; r < SHADEDOT_ROWS; r++) {
        for (int n = 0; n < 256; n++) {
            if (n < 162) {
                EXPECT_GE(r_avertexnormal_dots[r][n], 0.7f);
                EXPECT_LE(r_avertexnormal_dots[r][n], 1.99f);
            } else {
                EXPECT_EQ(r_avertexnormal_dots[r][n], 1.0f);
            }
        }
    }
}

}  // namespace
