// Mirror views: the view reflected in floor, wall and slanted mirrors, which projection axis a
// mirror flips, the face's alpha over its reflection, the player seen in the mirror, and the
// mirror pass drawing each collected face's reflection in the far half of the depth range and
// handing the normal view back afterwards.
#include "render/gl_mirror.h"

#include <cmath>
#include <vector>

#include "common/brush_model.h"
#include "render/gl_rmain.h"
#include "render/gl_rsurf.h"
#include "tests/render/scene_fixture.h"

using namespace scene_test;

namespace {

BrushPlane Plane(Vector3 normal, float dist, int type)
{
    BrushPlane p = {};
    p.normal = normal;
    p.dist = dist;
    p.type = uint8_t(type);
    return p;
}

void ExpectNear(const Vector3& got, const Vector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

TEST(MirrorMaths, ViewIsReflectedInTheMirrorPlane)
{
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        BrushPlane plane;
        Vector3 origin, forward;
        float roll;
        Vector3 want_origin, want_angles;
        int flips_y;
    };
    const Case cases[] = {
        // Standing 64 above a floor mirror at height 0, looking level along +x: the eye goes
        // 64 below it, still looking along +x.
        {"floor, level", Plane({0, 0, 1}, 0, 2), {10, 20, 64}, {1, 0, 0}, 0, {10, 20, -64}, {0, 0, 0}, 1},
        // Looking down at a floor mirror at height 32: the reflection looks up at the same angle.
        {"floor, looking down", Plane({0, 0, 1}, 32, 2), {0, 0, 96}, {s, 0, -s}, 5, {0, 0, -32}, {-45, 0, -5}, 1},
        // Facing a wall mirror at x = 100 from x = 40: the eye goes to x = 160 and turns round.
        {"wall on x", Plane({1, 0, 0}, 100, 0), {40, 7, 30}, {1, 0, 0}, 10, {160, 7, 30}, {0, 180, -10}, 0},
        // A wall on y, seen obliquely: only the y parts are mirrored.
        {"wall on y", Plane({0, 1, 0}, -50, 1), {0, 0, 0}, {s, -s, 0}, 0, {0, -100, 0}, {0, 45, 0}, 0},
        // A slanted wall through the origin at 45 degrees between x and y.
        {"slanted wall", Plane({s, s, 0}, 0, 3), {10, 0, 0}, {1, 0, 0}, 0, {0, -10, 0}, {0, -90, 0}, 0},
        // A slanted ceiling still flips y: its normal has a z component.
        {"slanted ceiling", Plane({0, s, -s}, 0, 4), {0, 0, 0}, {0, 0, 1}, 0, {0, 0, 0}, {0, 90, 0}, 1},
    };
    for (const Case& c : cases) {
        const MirrorView v = R_ReflectView(c.plane, c.origin, c.forward, c.roll);
        ExpectNear(v.origin, c.want_origin, c.name);
        EXPECT_NEAR(v.angles.x, c.want_angles.x, 1e-2f) << c.name;
        EXPECT_NEAR(std::remainder(v.angles.y - c.want_angles.y, 360.0f), 0, 1e-2f) << c.name;
        EXPECT_NEAR(v.angles.z, c.want_angles.z, 1e-3f) << c.name;
        EXPECT_EQ(R_MirrorFlipsY(c.plane), c.flips_y) << c.name;
        // Reflecting twice gives the view back.
        const MirrorView back = R_ReflectView(c.plane, v.origin, v.forward, -c.roll);
        ExpectNear(back.origin, c.origin, c.name);
        ExpectNear(back.forward, c.forward, c.name);
    }
}

TEST(MirrorMaths, ForwardJustPastStraightDownStillGivesAPitch)
{
    // Rounding can leave a reflected forward vector a hair longer than 1.
    const MirrorView v = R_ReflectView(Plane({0, 0, 1}, 0, 2), {0, 0, 10}, {0, 0, 1.0000005f}, 0);
    EXPECT_FALSE(std::isnan(v.angles.x));
    EXPECT_NEAR(v.angles.x, 90, 1e-2f);
}

class Mirror : public testing::Test {
protected:
    BrushPlane floor = Plane({0, 0, 1}, 0, 2);
    BrushPlane wall = Plane({1, 0, 0}, 100, 0);
    BrushSurface faces[3] = {};

    void SetUp() override
    {
        StartRenderer();
        memset(&cl, 0, sizeof cl);
        num_visible_entities = 0;
        mirrorchain = nullptr;
        r_mirror_seen = r_mirror_pass = 0;
        r_viewdef = {};
        Cvar_Set("r_mirroralpha", "1");
    }
    void TearDown() override
    {
        mirror_scene_drawer = R_DrawScene;
        mirrorchain = nullptr;
        num_visible_entities = 0;
        Cvar_Set("r_mirroralpha", "1");
    }
    void Chain(std::initializer_list<BrushSurface*> list)
    {
        BrushSurface* next = nullptr;
        for (auto it = std::rbegin(list); it != std::rend(list); ++it) {
            (*it)->texturechain = next;
            next = *it;
        }
        mirrorchain = next;
        r_mirror_seen = 1;
    }
};

TEST_F(Mirror, FaceIsLaidOverItsReflectionAtTwoThirdsOfMirrorAlpha)
{
    const struct {
        const char* value;
        float alpha;
    } cases[] = {{"0.9", 0.6f}, {"0.3", 0.2f}, {"0", 0}};
    for (const auto& c : cases) {
        Cvar_Set("r_mirroralpha", c.value);
        EXPECT_NEAR(R_MirrorFaceAlpha(), c.alpha, 1e-5f) << c.value;
    }
}

TEST_F(Mirror, PlayerIsAddedToTheReflectionOnceAndOnlyWhileTheListHasRoom)
{
    const struct {
        const char* name;
        int viewentity;
        int listed;        // entries already in the list
        bool player_in;    // the player is among them
        int added;
    } cases[] = {
        {"empty list", 1, 0, false, 1},
        {"one short of full", 1, MAX_VISIBLE_ENTITIES - 1, false, 1},
        {"full", 1, MAX_VISIBLE_ENTITIES, false, 0},
        {"already listed in first person", 1, 3, true, 0},
        {"view entity out of range", MAX_CLIENT_ENTITIES, 0, false, 0},
        {"negative view entity", -1, 0, false, 0},
    };
    for (const auto& c : cases) {
        cl.viewentity = c.viewentity;
        num_visible_entities = c.listed;
        for (int i = 0; i < c.listed; i++)
            visible_entities[i] = &client_entities[2 + (i % 8)];
        if (c.player_in)
            visible_entities[c.listed - 1] = &client_entities[c.viewentity];
        EXPECT_EQ(R_MirrorAddViewEntity(), c.added) << c.name;
        EXPECT_EQ(num_visible_entities, c.listed + c.added) << c.name;
        if (c.added) {
            EXPECT_EQ(visible_entities[c.listed], &client_entities[c.viewentity]) << c.name;
        }
    }
}

struct Drawn {
    const BrushPlane* plane;
    int mirror_pass;
    Vector3 origin, angles;
    float depth_min, depth_max;
};
std::vector<Drawn> drawn;
BrushSurface* relink_to = nullptr;

void RecordScene()
{
    drawn.push_back({mirror_plane, r_mirror_pass, r_viewdef.origin, r_viewdef.angles, r_depth_min, r_depth_max});
    // The world walk of a reflected scene puts the mirror faces on their texture chains.
    if (relink_to)
        relink_to->texturechain = nullptr;
}

TEST_F(Mirror, EachMirrorIsDrawnFromItsReflectedViewAndTheNormalViewComesBack)
{
    faces[0].plane = &floor;
    faces[1].plane = &wall;
    faces[2].plane = nullptr;  // a face without a plane cannot be reflected in
    Chain({&faces[0], &faces[2], &faces[1]});
    cl.viewentity = 1;
    r_viewdef.origin = {40, 0, 64};
    r_viewdef.angles = {0, 0, 10};
    r_view_origin = r_viewdef.origin;
    r_view_forward = {1, 0, 0};
    r_world_matrix[0] = 7;
    drawn.clear();
    relink_to = nullptr;
    mirror_scene_drawer = RecordScene;

    R_RenderMirror();

    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].plane, &floor);
    ExpectNear(drawn[0].origin, {40, 0, -64}, "floor");
    ExpectNear(drawn[0].angles, {0, 0, -10}, "floor");
    EXPECT_EQ(drawn[1].plane, &wall);
    ExpectNear(drawn[1].origin, {160, 0, 64}, "wall");
    EXPECT_NEAR(std::fabs(drawn[1].angles.y), 180, 1e-2f);
    for (const Drawn& d : drawn) {
        EXPECT_EQ(d.mirror_pass, 1);
        EXPECT_EQ(d.depth_min, 0.5f);
        EXPECT_EQ(d.depth_max, 1.0f);
    }
    // The player sees himself.
    ASSERT_EQ(num_visible_entities, 1);
    EXPECT_EQ(visible_entities[0], &client_entities[1]);
    // Afterwards: list emptied, flags down, the normal view and its depth half back.
    EXPECT_EQ(mirrorchain, nullptr);
    EXPECT_EQ(r_mirror_seen, 0);
    EXPECT_EQ(r_mirror_pass, 0);
    EXPECT_EQ(mirror_plane, nullptr);
    ExpectNear(r_viewdef.origin, {40, 0, 64}, "view origin");
    ExpectNear(r_viewdef.angles, {0, 0, 10}, "view angles");
    ExpectNear(r_view_origin, {40, 0, 64}, "listener origin");
    EXPECT_EQ(r_world_matrix[0], 7);
    EXPECT_EQ(r_depth_min, 0.0f);
    EXPECT_EQ(r_depth_max, 0.5f);
}

TEST_F(Mirror, ChainRelinkedByTheReflectedSceneStillDrawsEveryMirror)
{
    faces[0].plane = &floor;
    faces[1].plane = &wall;
    Chain({&faces[0], &faces[1]});
    drawn.clear();
    relink_to = &faces[0];  // the first reflection cuts the chain after the first face
    mirror_scene_drawer = RecordScene;
    R_RenderMirror();
    EXPECT_EQ(drawn.size(), 2u);
}

TEST_F(Mirror, LoopedOrOverlongChainsAreCutAtTheirFaces)
{
    faces[0].plane = &floor;
    faces[1].plane = &wall;
    Chain({&faces[0], &faces[1]});
    faces[1].texturechain = &faces[0];  // loops back
    BrushSurface* out[MAX_MIRRORS];
    EXPECT_EQ(R_TakeMirrorFaces(out, MAX_MIRRORS), 2);
    EXPECT_EQ(mirrorchain, nullptr);

    static BrushSurface many[MAX_MIRRORS + 5];
    for (int i = 0; i < MAX_MIRRORS + 5; i++) {
        many[i] = {};
        many[i].plane = &floor;
        many[i].texturechain = i + 1 < MAX_MIRRORS + 5 ? &many[i + 1] : nullptr;
    }
    mirrorchain = &many[0];
    EXPECT_EQ(R_TakeMirrorFaces(out, MAX_MIRRORS), MAX_MIRRORS);
    EXPECT_EQ(mirrorchain, nullptr);
}

TEST_F(Mirror, FrameClearHandsTheSceneTheNearHalfOfTheDepthRange)
{
    r_depth_min = 0.3f;
    r_depth_max = 1;
    R_ClearViewBuffers();
    EXPECT_EQ(r_depth_min, 0.0f);
    EXPECT_EQ(r_depth_max, 0.5f);
}

}  // namespace
