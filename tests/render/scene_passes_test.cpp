// Scene decisions: the far-to-near entity passes split by open air, the per-frame entity
// clamps, fading by distance, the frustum test, the viewport, the mirror-alpha clamp, when the
// weapon model is drawn, the sun's brightness drift, entity interpolation, and a view without
// a world.
#include "render/gl_rmain.h"

#include "client/chase.h"
#include "client/view.h"
#include "common/brush_model.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "render/gl_rsurf.h"
#include "render/gl_screen.h"
#include "tests/render/scene_fixture.h"

#include <cmath>

using namespace scene_test;

namespace {

// Checks the renderer's per-frame decisions one at a time, on globals set by hand. Before each
// test the fixture makes sure the renderer is running, empties the client state and the visible
// list, and points the scene's drawers at a function that only notes which entity it was handed.
// Tests of the passes add entities, run R_PrepareEntities, then draw and read the order back from
// that record. The others set the view, a cvar or the clock and compare what a call returns or
// leaves behind.
std::vector<RenderEntity*> drawn;
void Record(RenderEntity* ent) { drawn.push_back(ent); }

class Scene : public testing::Test {
protected:
    ModelRecord alias_model = {};
    ModelRecord brush_model = {};

    void SetUp() override
    {
        StartRenderer();
        // Cvar records last for the whole process, so only the first test to get here registers
        // this one. The sun test sets it by name.
        if (!Cvar_Lookup("dbrightness"))
            Cvar_RegisterVariable(&dbrightness);
        memset(&cl, 0, sizeof cl);
        // The entity table is global while the two models belong to the fixture object, which is
        // new for each test. Wiping the entries drops pointers to an earlier test's models.
        memset(client_entities, 0, sizeof(RenderEntity) * 64);
        num_visible_entities = 0;
        drawn.clear();
        // Every slot gets the same recorder, so the order is noted whatever the type of an
        // entity's model.
        scene_drawers = {Record, Record, Record, Record, Record};
        alias_model.type = ModelAlias;
        brush_model.type = ModelBrush;
        r_viewdef = {};
        r_view_origin = {0, 0, 0};
        gl_fademodels.value = 0;
    }

    // Fills an entry of the global table and appends it to the visible list. The two positions
    // differ: the entity at table index 12 can be third in the list, and r_entity_contents goes by
    // the place in the list, that is by the order of the Add calls.
    RenderEntity* Add(int index, const Vector3& origin, ModelRecord* model)
    {
        RenderEntity* ent = &client_entities[index];
        ent->origin = origin;
        ent->model = model;
        visible_entities[num_visible_entities++] = ent;
        return ent;
    }
};

TEST_F(Scene, PassesDrawFarToNearAndSplitByOpenAir)
{
    RenderEntity* near_air = Add(10, {100, 0, 0}, &alias_model);
    RenderEntity* far_air = Add(11, {0, 900, 0}, &brush_model);
    RenderEntity* mid_water = Add(12, {0, 0, -400}, &alias_model);
    RenderEntity* far_water = Add(13, {-800, 0, -400}, &alias_model);
    RenderEntity* at_eye = Add(14, {0, 0, 0}, &alias_model);
    Add(15, {50, 50, 50}, nullptr);
    R_PrepareEntities();
    // Set after R_PrepareEntities, so that nothing the preparation writes there can replace it.
    // Slots 2 and 3 are the third and fourth entities added, mid_water and far_water.
    r_entity_contents[2] = -3;
    r_entity_contents[3] = -3;

    // Pass 1 takes the entities outside open air: far_water, about 894 units away, comes before
    // mid_water at 400. Pass 0 takes the rest, 900 before 100. The entity without a model turns up
    // in neither.
    R_DrawEntityPass(1);
    EXPECT_EQ(drawn, (std::vector<RenderEntity*>{far_water, mid_water}));
    drawn.clear();
    R_DrawEntityPass(0);
    EXPECT_EQ(drawn, (std::vector<RenderEntity*>{far_air, near_air}));
    (void)at_eye;  // exactly at the view origin: never drawn
    drawn.clear();
    R_DrawEntityPass(0);
    EXPECT_TRUE(drawn.empty()) << "each entity is drawn once per frame";
}

// Alpha is kept above 0 and up to 1, scale above 0 and up to 4. A value outside its range is
// replaced by 1, not moved to the nearest limit: scale 4.5 gives 1, not 4. NaN also ends as 1.
TEST_F(Scene, EntitiesGetTheirAlphaScaleAndPitchMadeSafeEachFrame)
{
    struct Case {
        float alpha, scale, expect_alpha, expect_scale;
    } cases[] = {
        {0.5f, 2, 0.5f, 2}, {0, 0, 1, 1}, {-1, -3, 1, 1}, {1, 4, 1, 4}, {1.5f, 4.5f, 1, 1}, {NAN, NAN, 1, 1},
    };
    int index = 20;
    for (const Case& c : cases) {
        RenderEntity* ent = Add(index++, {1, 2, 3}, &alias_model);
        ent->alpha = c.alpha;
        ent->scale = c.scale;
    }
    // Makes table entry 1 the player's own entity. Its pitch is cut to three tenths, 30 to 9,
    // while its yaw stays at 90.
    cl.viewentity = 1;
    RenderEntity* player = Add(1, {5, 5, 5}, &alias_model);
    player->angles = {30, 90, 0};
    R_PrepareEntities();
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(client_entities[20 + i].alpha, cases[i].expect_alpha);
        EXPECT_FLOAT_EQ(client_entities[20 + i].scale, cases[i].expect_scale);
    }
    EXPECT_FLOAT_EQ(player->angles.x, 9);
    EXPECT_FLOAT_EQ(player->angles.y, 90);
}

// With fading on, the entity's own alpha is overwritten by one that falls with distance: still 1
// at 800, 0.5 at 1000. At 1300 it has reached 0.1 and the call returns 0, meaning do not draw. The
// effectnum of 7 is there to show that it is overwritten too, with 54 when the entity vanishes and
// 0 otherwise.
TEST_F(Scene, DistantAliasEntitiesFadeAndVanish)
{
    struct Case {
        float distance;
        int drawn;
        float alpha;
        int effectnum;
    } cases[] = {{1300, 0, 0.1f, 54}, {1000, 1, 0.5f, 0}, {800, 1, 1, 0}, {200, 1, 1, 0}};
    gl_fademodels.value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        RenderEntity ent = {};
        ent.origin = {0, c.distance, 0};
        ent.effectnum = 7;
        EXPECT_EQ(R_FadeByDistance(&ent), c.drawn);
        EXPECT_NEAR(ent.alpha, c.alpha, 1e-5);
        EXPECT_EQ(ent.effectnum, c.effectnum);
    }
    // With fading off, even 5000 units away the entity is drawn and its alpha is left alone.
    gl_fademodels.value = 0;
    RenderEntity ent = {};
    ent.origin = {0, 5000, 0};
    ent.alpha = 0.7f;
    EXPECT_EQ(R_FadeByDistance(&ent), 1);
    EXPECT_FLOAT_EQ(ent.alpha, 0.7f);
}

// With both angles at 90 the side planes run at 45 degrees, so a point is in view while its
// sideways distance is at most its distance ahead. The box from y 100 to 110 reaches only x 20 and
// is outside; the one from y 5 to 30 has a corner at x 20, y 5 and is kept. At fov_x 60 the limit
// at x 110 is about 63.5, which parts the last two boxes.
TEST_F(Scene, BoxesWhollyOutsideTheFrustumAreCulled)
{
    struct Case {
        float fov_x, fov_y;
        Vector3 mins, maxs;
        int outside;
    } cases[] = {
        {90, 90, {100, -10, -10}, {120, 10, 10}, 0},    // straight ahead
        {90, 90, {-120, -10, -10}, {-100, 10, 10}, 1},  // behind
        {90, 90, {10, 100, -5}, {20, 110, 5}, 1},       // far to the left
        {90, 90, {10, 5, -5}, {20, 30, 5}, 0},          // across the left plane
        {90, 90, {10, -5, 60}, {20, 5, 70}, 1},         // above
        {60, 40, {100, 70, -5}, {110, 80, 5}, 1},       // outside a narrow view
        {60, 40, {100, 40, -5}, {110, 50, 5}, 0},       // inside it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov_x << " " << c.mins.x << "," << c.mins.y << "," << c.mins.z);
        r_viewdef.fov_x = c.fov_x;
        r_viewdef.fov_y = c.fov_y;
        r_view_origin = {0, 0, 0};
        // R_BuildFrustum works from these axes and the angles in r_viewdef, so both must be set
        // before it. Zero angles look along +x.
        Math_AnglesToAxes({0, 0, 0}, &r_view_forward, &r_view_right, &r_view_up);
        R_BuildFrustum();
        EXPECT_EQ(R_BoxOutsideFrustum(c.mins, c.maxs), c.outside);
    }
}

// The rectangle is given from the top of the screen, the viewport from the bottom. In the third
// case the bottom edge is 480 - 30 - 400 = 50. The left, right and top edges lie inside the window
// and each move out by one pixel, giving x 39, width 562 and height 401. In the last case
// everything doubles, the bottom is (240 - 200) x 2 = 80, and edges on the window's border get no
// slack.
TEST_F(Scene, ViewportScalesTheViewRectangleWithAPixelOfSlack)
{
    struct Case {
        int x, y, w, h, sw, sh, gw, gh;
        ViewportRect expect;
    } cases[] = {
        {0, 0, 640, 480, 640, 480, 640, 480, {0, 0, 640, 480}},
        {0, 0, 640, 480, 640, 480, 1280, 960, {0, 0, 1280, 960}},
        {40, 30, 560, 400, 640, 480, 640, 480, {39, 50, 562, 401}},
        {0, 0, 320, 200, 320, 240, 640, 480, {0, 80, 640, 400}},
    };
    for (const Case& c : cases) {
        const ViewportRect v = R_ViewportFor(c.x, c.y, c.w, c.h, c.sw, c.sh, c.gw, c.gh);
        EXPECT_EQ(v.x, c.expect.x);
        EXPECT_EQ(v.y, c.expect.y);
        EXPECT_EQ(v.width, c.expect.width);
        EXPECT_EQ(v.height, c.expect.height);
    }
}

TEST_F(Scene, MirrorAlphaIsClampedIntoZeroToOne)
{
    const float cases[][2] = {{1.5f, 1}, {-2, 0}, {0.5f, 0.5f}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        Cvar_SetNumber("r_mirroralpha", c[0]);
        R_ClampMirrorAlpha();
        EXPECT_FLOAT_EQ(r_mirroralpha.value, c[1]) << c[0];
    }
    Cvar_SetNumber("r_mirroralpha", 1);
}

// Each row after the first changes one condition of the "alive" row, so a failure names the check
// that broke.
TEST_F(Scene, WeaponModelIsHiddenWhileDeadInvisibleOrChased)
{
    ModelRecord weapon = {};
    struct Case {
        const char* what;
        int health, items, chase, draw, has_model, visible;
    } cases[] = {
        {"alive", 100, 0, 0, 1, 1, 1},          {"dead", 0, 0, 0, 1, 1, 0},
        {"below zero", -20, 0, 0, 1, 1, 0},     {"invisible", 100, 0x80000, 0, 1, 1, 0},
        {"chase camera", 100, 0, 1, 1, 1, 0},   {"switched off", 100, 0, 0, 0, 1, 0},
        {"no weapon model", 100, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl.stats[STAT_HEALTH] = c.health;
        cl.items = c.items;
        chase_active.value = float(c.chase);
        Cvar_SetNumber("r_drawviewmodel", float(c.draw));
        cl.viewent.model = c.has_model ? &weapon : nullptr;
        EXPECT_EQ(R_ViewModelVisible(), c.visible);
    }
    chase_active.value = 0;
    Cvar_SetNumber("r_drawviewmodel", 1);
}

TEST_F(Scene, SeenSunDimsTheScreenDownToItsFloorAndUnseenSunLetsItBack)
{
    Cvar_SetNumber("gl_sun", 2);
    Cvar_SetNumber("dbrightness", 0);
    // More steps than needed, to show that the drift stops at its floor of -0.2. The second bound
    // lets the last step overshoot by no more than 0.0011.
    for (int i = 0; i < 300; i++)
        R_SunBrightnessStep(1);
    EXPECT_LE(dbrightness.value, -0.2f);
    EXPECT_GT(dbrightness.value, -0.2f - 0.0011f);
    for (int i = 0; i < 400; i++)
        R_SunBrightnessStep(0);
    EXPECT_GE(dbrightness.value, 0);
    EXPECT_LT(dbrightness.value, 0.0011f);
    // With gl_sun at 1 a seen sun leaves the brightness as it was.
    Cvar_SetNumber("gl_sun", 1);
    Cvar_SetNumber("dbrightness", 0.5f);
    R_SunBrightnessStep(1);
    EXPECT_FLOAT_EQ(dbrightness.value, 0.5f);
    Cvar_SetNumber("dbrightness", 0);
    Cvar_SetNumber("gl_sun", 2);
}

// The entity itself carries the state of the slide between calls, so the same one is used
// throughout and the clock only moves forward. The first call on a zeroed entity returns its
// placement as it is, with no slide from the origin.
TEST_F(Scene, EntitiesSlideToNewPlacesOverATenthOfASecondAndTurnTheShortWay)
{
    RenderEntity ent = {};
    Vector3 origin, angles;
    host_clock = 100;
    ent.origin = {0, 0, 0};
    ent.angles = {0, 350, 0};
    R_InterpolatedPlacement(&ent, &origin, &angles);
    EXPECT_FLOAT_EQ(origin.x, 0);
    EXPECT_FLOAT_EQ(angles.y, 350);

    host_clock = 100.05;
    ent.origin = {64, 0, 0};
    ent.angles = {0, 10, 0};
    R_InterpolatedPlacement(&ent, &origin, &angles);  // a new place: the slide starts
    EXPECT_FLOAT_EQ(origin.x, 0);
    EXPECT_FLOAT_EQ(angles.y, 350);

    // Half of the tenth of a second has passed since the slide began at 100.05, so x is half of 64
    // and the yaw is 350 plus half of the 20 degree turn.
    host_clock = 100.10;
    R_InterpolatedPlacement(&ent, &origin, &angles);
    EXPECT_NEAR(origin.x, 32, 0.05);
    EXPECT_NEAR(angles.y, 360, 0.05) << "350 to 10 turns through 360, not back through 180";

    // Past the end of the slide the placement stays at its target instead of running on. The yaw
    // comes out as 370, not wrapped to 10.
    host_clock = 100.30;
    R_InterpolatedPlacement(&ent, &origin, &angles);
    EXPECT_FLOAT_EQ(origin.x, 64);
    EXPECT_NEAR(angles.y, 370, 1e-3);

    host_clock = 102.0;  // more than a second later the slide starts again where it is
    ent.origin = {500, 0, 0};
    R_InterpolatedPlacement(&ent, &origin, &angles);
    EXPECT_FLOAT_EQ(origin.x, 500);
}

TEST_F(Scene, AViewWithoutAWorldEndsTheGame)
{
    cl.worldmodel = nullptr;
    EXPECT_THROW(R_RenderView(), HostAbort);
}

}  // namespace
