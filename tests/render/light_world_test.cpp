// Light styles follow their patterns, the light under a point comes from the floor's samples,
// dynamic lights mark only the surfaces they reach (each light its own bit), and entities are
// linked into the leaves their boxes touch and unlinked again.
#include "render/gl_rlight.h"

#include "client/client.h"
#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "render/gl_refrag.h"
#include "render/gl_rsurf.h"
#include "render/render.h"
#include "tests/render/model_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Base for tests on a compiled map. SetUp clears the client, light and style state, Load builds a
// map description into a real BSP and makes it the world, and SeeFrom sets the viewpoint and marks
// what is visible from it. Load must come before SeeFrom, which looks up the leaf in
// cl.worldmodel.
class LightWorld : public ModelFixture {
protected:
    LightWorld() : ModelFixture(48 << 20) {}

    void SetUp() override
    {
        ModelFixture::SetUp();
        memset(&cl, 0, sizeof cl);
        memset(dynamic_lights, 0, sizeof dynamic_lights);
        memset(light_styles, 0, sizeof light_styles);
        // 256 is the neutral style value: it leaves a sample at its own strength.
        for (int& v : r_lightstyle_values)
            v = 256;
        r_ambient.value = 2;
        r_framecount = 7;
        r_viewleaf = nullptr;
        r_dlight_stamp = 0;
    }

    // Compiles, writes and loads the map, so the tests run on data that went through the loader.
    // The checks are EXPECT ones because ASSERT can only be used in functions returning void.
    ModelRecord* Load(const MapDescription& desc)
    {
        MapCompiled out;
        std::string error;
        EXPECT_TRUE(MapC_Compile(desc, out, &error)) << error;
        EXPECT_TRUE(Kit_WriteFile(base.file("yv1/maps/t.bsp"), out.bsp));
        ModelRecord* world = Mod_FindOrLoad("maps/t.bsp", 1);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        return world;
    }

    void SeeFrom(const Vector3& view)
    {
        // The view leaf must be set first, since the marking starts from it.
        r_viewleaf = Mod_PointInLeaf(view, cl.worldmodel);
        R_MarkVisibleLeaves();
    }
};

// Without lights and with an ambient level, the floor's samples have one known value, so the
// expected light can be worked out by hand.
MapDescription PlainRoom(int level)
{
    MapDescription desc = MapC_BoxRoom();
    desc.lights.clear();
    desc.ambient_light = level;
    return desc;
}

// Surfaces on the axial plane z = height, whichever side faces the room.
std::vector<BrushSurface*> SurfacesAtHeight(ModelRecord* world, float height)
{
    std::vector<BrushSurface*> found;
    for (int i = 0; i < world->numsurfaces; i++) {
        BrushSurface* s = &world->surfaces[i];
        // An exact comparison is enough here, as the heights asked for are the whole numbers 0 and
        // 192.
        if (s->plane->type == 2 && s->plane->dist == height)
            found.push_back(s);
    }
    return found;
}

TEST_F(LightWorld, StylesFollowTheirPatternsTenTimesASecond)
{
    // Each letter is worth 25 per step above 'a', so 'm' gives 300 and 'z' 625. The letter is
    // chosen by the time in tenths of a second, wrapped to the length: 0.25 is step 2, back at 'a'
    // in "az". At -0.1 the step is -1, which wraps to the 'c' of "abc", 50. An empty pattern gives
    // 256.
    struct Case {
        const char* pattern;
        double time;
        int value;
    } cases[] = {
        {"az", 0.0, 0},  {"az", 0.1, 625}, {"az", 0.25, 0}, {"m", 3.7, 300},
        {"", 1.0, 256},  {"abc", -0.1, 50},  // before zero still a letter of the pattern
    };
    for (const Case& c : cases) {
        snprintf(light_styles[3].map, sizeof light_styles[3].map, "%s", c.pattern);
        light_styles[3].length = int(strlen(c.pattern));
        cl.time = c.time;
        R_UpdateLightStyles();
        EXPECT_EQ(r_lightstyle_values[3], c.value) << c.pattern << " at " << c.time;
        EXPECT_EQ(r_lightstyle_values[64], 256) << "styles past 63 are never animated";
    }
}

TEST_F(LightWorld, LightUnderAPointComesFromTheFloorBelow)
{
    ModelRecord* world = Load(PlainRoom(100));
    // The result is sample * style / 256 plus the ambient 2: at style 512 that is 200 + 2. Without
    // light data it is a flat 255, with no ambient added.
    struct Case {
        int style_value;
        bool light_data;
        float expected;
    } cases[] = {
        {256, true, 102},   // the sample (100) plus r_ambient
        {512, true, 202},
        {0, true, 2},
        {256, false, 255},  // a world without light data lights everything fully
    };
    uint8_t* lightdata = world->lightdata;
    for (const Case& c : cases) {
        r_lightstyle_values[0] = c.style_value;
        world->lightdata = c.light_data ? lightdata : nullptr;
        R_SampleLightAt({10, -20, 64});
        for (float colour : r_lightsample.colour)
            EXPECT_FLOAT_EQ(colour, c.expected) << c.style_value << " " << c.light_data;
        // Without light data only the colour is checked, so the plane and the meeting point are
        // looked at just for the lit cases.
        if (c.light_data) {
            ASSERT_NE(r_lightsample.plane, nullptr);
            EXPECT_NEAR(r_lightsample.spot.z, 0, 0.01) << "the segment met the floor";
        }
    }
    world->lightdata = lightdata;
}

TEST_F(LightWorld, FaceWithoutSamplesGivesOnlyTheAmbient)
{
    ModelRecord* world = Load(PlainRoom(100));
    // The world keeps its light data and only the floor loses its samples. This must give the
    // ambient 2 and not the 255 of a world without any light data.
    for (BrushSurface* s : SurfacesAtHeight(world, 0))
        s->samples = nullptr;
    R_SampleLightAt({0, 0, 50});
    for (float colour : r_lightsample.colour)
        EXPECT_FLOAT_EQ(colour, 2);
}

TEST_F(LightWorld, EachLightMarksOnlyTheSurfacesItReaches)
{
    ModelRecord* world = Load(PlainRoom(100));
    SeeFrom({0, 0, 96});
    cl.time = 10;
    // Light 5 is 20 above the floor with radius 60, and light 37 is 22 below the ceiling with
    // radius 40, so neither reaches the other's surface. The numbers differ by 32, so a mask of
    // only 32 bits would mix the two up.
    dynamic_lights[5] = {};
    dynamic_lights[5].origin = {0, 0, 20};
    dynamic_lights[5].radius = 60;
    dynamic_lights[5].die = 11;
    dynamic_lights[37] = {};
    dynamic_lights[37].origin = {0, 0, 170};
    dynamic_lights[37].radius = 40;
    dynamic_lights[37].die = 11;
    dynamic_lights[40] = dynamic_lights[5];
    dynamic_lights[40].die = 9;  // already dead: marks nothing

    // Runs the same checks over both ways of finding surfaces: first with the visibility rows of
    // the lights' leaves, then with those rows removed, so the lights have to search through the
    // nodes.
    for (int through_nodes = 0; through_nodes < 2; through_nodes++) {
        // A new frame makes the marks of the previous pass stale, so they cannot satisfy this one.
        r_framecount++;
        BrushLeaf* leaf = Mod_PointInLeaf({0, 0, 20}, world);
        uint8_t* row = leaf->compressed_vis;
        BrushLeaf* upper = Mod_PointInLeaf({0, 0, 170}, world);
        uint8_t* upper_row = upper->compressed_vis;
        if (through_nodes)
            leaf->compressed_vis = upper->compressed_vis = nullptr;
        R_ApplyDynamicLights();
        // The rows go back before any check, so a failing ASSERT cannot leave the world without
        // them.
        leaf->compressed_vis = row;
        upper->compressed_vis = upper_row;

        std::vector<BrushSurface*> floor = SurfacesAtHeight(world, 0);
        std::vector<BrushSurface*> ceiling = SurfacesAtHeight(world, 192);
        ASSERT_FALSE(floor.empty());
        ASSERT_FALSE(ceiling.empty());
        int floor_lit = 0, ceiling_lit = 0;
        for (BrushSurface* s : floor) {
            // Counted instead of required of each surface, because a piece of the floor may lie
            // outside the radius. The lights that must not reach it are checked on every piece.
            floor_lit += R_SurfaceLitBy(s, 5);
            EXPECT_FALSE(R_SurfaceLitBy(s, 37)) << through_nodes;
            EXPECT_FALSE(R_SurfaceLitBy(s, 40)) << through_nodes;
        }
        for (BrushSurface* s : ceiling) {
            ceiling_lit += R_SurfaceLitBy(s, 37);
            EXPECT_FALSE(R_SurfaceLitBy(s, 5)) << through_nodes;
        }
        EXPECT_GT(floor_lit, 0) << through_nodes;
        EXPECT_GT(ceiling_lit, 0) << through_nodes;
    }
    // Marks belong to their frame.
    BrushSurface* any = SurfacesAtHeight(world, 0)[0];
    // Light 5 marked part of the floor in the last pass; moving the frame on is enough to void
    // that, with no clearing of the surfaces.
    r_framecount++;
    EXPECT_FALSE(R_SurfaceLitBy(any, 5));
}

// Adds an entity with a box model and the pool of links that ties entities to leaves. Placing
// takes links from the pool and releasing gives them back, so each test can check for lost links
// by counting the free ones.
class Efrags : public LightWorld {
protected:
    ModelRecord box_model{};
    RenderEntity ent{};

    void SetUp() override
    {
        LightWorld::SetUp();
        memset(cl_efrags, 0, sizeof cl_efrags);
        // Chains the whole pool into the free list. The last entry keeps the null from the memset,
        // which ends the list.
        for (int i = 0; i < MAX_EFRAGS - 1; i++)
            cl_efrags[i].entnext = &cl_efrags[i + 1];
        cl.free_efrags = cl_efrags;
        box_model.type = ModelAlias;
        box_model.mins = {-8, -8, -8};
        box_model.maxs = {8, 8, 8};
        ent.model = &box_model;
    }

    static int FreeCount()
    {
        int n = 0;
        for (Efrag* f = cl.free_efrags; f; f = f->entnext)
            n++;
        return n;
    }
};

TEST_F(Efrags, BoxAcrossTheDoorwayIsInTheLeavesOfBothRooms)
{
    ModelRecord* world = Load(MapC_DoorwayRooms());
    ent.origin = {0, 0, 32};  // in the doorway, reaching into both rooms
    // The box spans x from -40 to 40, so the points at -36 and 36 looked up below lie inside it,
    // one on each side of the doorway.
    box_model.mins = {-40, -8, -8};
    box_model.maxs = {40, 8, 8};
    R_PlaceEfrags(&ent);

    std::vector<BrushLeaf*> leaves;
    // Each link sits in two chains: entnext joins the links of one entity, leafnext those of one
    // leaf. Both must agree, so every link of the entity is also searched for in its leaf's chain.
    for (Efrag* f = ent.efrag; f; f = f->entnext) {
        EXPECT_EQ(f->entity, &ent);
        bool in_leaf = false;
        for (Efrag* g = f->leaf->efrags; g; g = g->leafnext)
            in_leaf |= g == f;
        EXPECT_TRUE(in_leaf);
        leaves.push_back(f->leaf);
    }
    EXPECT_GE(leaves.size(), 2u);
    EXPECT_TRUE(std::find(leaves.begin(), leaves.end(), Mod_PointInLeaf({-36, 0, 32}, world)) != leaves.end());
    EXPECT_TRUE(std::find(leaves.begin(), leaves.end(), Mod_PointInLeaf({36, 0, 32}, world)) != leaves.end());
    ASSERT_NE(ent.topnode, nullptr);
    EXPECT_EQ(ent.topnode->contents, 0) << "the top node is the node whose plane splits the box";

    // The entity is stored once per frame, however many visible leaves hold it.
    num_visible_entities = 0;
    // The new frame number lets the entity be stored again; the later leaves in the loop then find
    // it already stored for this frame.
    r_framecount++;
    for (BrushLeaf* leaf : leaves)
        R_StoreEfrags(leaf->efrags);
    EXPECT_EQ(num_visible_entities, 1);

    R_ReleaseEfrags(&ent);
    EXPECT_EQ(ent.efrag, nullptr);
    // A full count shows that no link was lost, and the empty leaf chains show that none is still
    // reachable from the world.
    EXPECT_EQ(FreeCount(), MAX_EFRAGS);
    for (BrushLeaf* leaf : leaves)
        EXPECT_EQ(leaf->efrags, nullptr);
}

TEST_F(Efrags, BoxInsideOneLeafHasThatLeafAsTopNode)
{
    ModelRecord* world = Load(PlainRoom(100));
    ent.origin = {0, 0, 96};
    R_PlaceEfrags(&ent);
    ASSERT_NE(ent.efrag, nullptr);
    // The top node is compared only when a single leaf holds the box, since the compiled room may
    // be split into more. A leaf can stand in for a node here, hence the cast.
    if (!ent.efrag->entnext) {
        EXPECT_EQ(ent.topnode, reinterpret_cast<BrushNode*>(Mod_PointInLeaf(ent.origin, world)));
    }
    R_ReleaseEfrags(&ent);
    EXPECT_EQ(FreeCount(), MAX_EFRAGS);
}

TEST_F(Efrags, ExhaustedPoolKeepsTheLeavesReachedSoFar)
{
    Load(MapC_DoorwayRooms());
    // The box is the one that touches at least two leaves in the doorway test, so the second leaf
    // finds the pool empty. Placement then ends with one link in use, and releasing it brings the
    // count back to 1.
    cl_efrags[0].entnext = nullptr;  // a pool of one
    ent.origin = {0, 0, 32};
    box_model.mins = {-40, -8, -8};
    box_model.maxs = {40, 8, 8};
    R_PlaceEfrags(&ent);
    ASSERT_NE(ent.efrag, nullptr);
    EXPECT_EQ(ent.efrag->entnext, nullptr);
    EXPECT_EQ(cl.free_efrags, nullptr);
    R_ReleaseEfrags(&ent);
    EXPECT_EQ(FreeCount(), 1);
}

}  // namespace
