// Lightmaps: blocks are filled lowest run first, a surface as wide as a block never fits,
// luxels store the style-scaled samples (saturating at 255), a world without light data is
// fully bright, coloured light stays coloured, and a dynamic light is added to a rebuilt
// lightmap and taken away again the frame after it is gone.
#include "render/gl_rsurf.h"

#include "client/client.h"
#include "foundation/common.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "render/gl_rlight.h"
#include "render/render.h"
#include "tests/render/model_fixture.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// These tests compile small box rooms, load them as the world and inspect the lightmap blocks
// built for them. AllocBlock hands out space using the heights in lightmap_allocated,
// R_BuildAllLightmaps fills the space from the light samples and style values, and
// R_RenderDynamicLightmaps rebuilds a surface when a light or a style has changed. Floor picks the
// surface to look at and Luxel finds its bytes in the block. All of this state is global, so SetUp
// clears the lights and allocations and sets the styles to 256.
class Lightmaps : public ModelFixture {
protected:
    Lightmaps() : ModelFixture(48 << 20) {}

    void SetUp() override
    {
        ModelFixture::SetUp();
        memset(&cl, 0, sizeof cl);
        memset(dynamic_lights, 0, sizeof dynamic_lights);
        memset(lightmap_allocated, 0, sizeof lightmap_allocated);
        for (int& v : r_lightstyle_values)
            v = 256;
        r_dynamic.value = 1;
        gl_keeptjunctions.value = 1;
    }

    // Compiles the description, writes it as a map under the game directory and loads it through
    // the normal model path. The result becomes both the client's world and its precache entry 1.
    ModelRecord* Load(const MapDescription& desc, const std::string& name = "t")
    {
        MapCompiled out;
        std::string error;
        EXPECT_TRUE(MapC_Compile(desc, out, &error)) << error;
        EXPECT_TRUE(Kit_WriteFile(base.file("yv1/maps/" + name + ".bsp"), out.bsp));
        ModelRecord* world = Mod_FindOrLoad(("maps/" + name + ".bsp").c_str(), 1);
        cl.worldmodel = world;
        cl.model_precache[1] = world;
        return world;
    }
};

// With the lights removed and only ambient light left, every sample of the room has the same known
// level.
MapDescription PlainRoom(int version, int level)
{
    MapDescription desc = MapC_BoxRoom(version);
    desc.lights.clear();
    desc.ambient_light = level;
    return desc;
}

// Points at luxel (ds, dt) of a surface inside its shared block. For light_s 16, light_t 0, ds 2
// and dt 1 the offset is (LIGHTMAP_BLOCK_WIDTH + 18) * LIGHTMAP_BYTES. The pointer looks into the
// live block, so a later rebuild is visible through it.
const uint8_t* Luxel(const BrushSurface* s, int ds, int dt)
{
    return lightmap_blocks[s->lightmaptexturenum] +
           ((s->light_t + dt) * LIGHTMAP_BLOCK_WIDTH + s->light_s + ds) * LIGHTMAP_BYTES;
}

// Returns the first surface on the plane z = 0 that has light samples, or null when there is none,
// which callers must check.
BrushSurface* Floor(ModelRecord* world)
{
    for (int i = 0; i < world->numsurfaces; i++) {
        BrushSurface* s = &world->surfaces[i];
        if (s->plane->type == 2 && s->plane->dist == 0 && s->samples)
            return s;
    }
    return nullptr;
}

TEST_F(Lightmaps, BlocksFillTheLowestRunFirst)
{
    // The cases build on each other. After the first four, columns 0 to 79 are in use, so the
    // second 16 x 8 goes to the untouched columns at 80 although it would also fit below an
    // earlier surface. The 127 x 128 needs full height and has to open block 1.
    struct Case {
        int w, h;
        int block, x, y;
    } cases[] = {
        {16, 16, 0, 0, 0},   {16, 16, 0, 16, 0}, {16, 8, 0, 32, 0},
        {32, 120, 0, 48, 0}, {16, 8, 0, 80, 0},  // the lowest run wins over the leftmost
        {127, 128, 1, 0, 0},                     // fills block 1 but its last column
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        int block = AllocBlock(c.w, c.h, &x, &y);
        EXPECT_EQ(block, c.block) << c.w << "x" << c.h;
        EXPECT_EQ(x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(y, c.y) << c.w << "x" << c.h;
    }
    int x, y;
    // The surface is a single row high, so it is the width alone that makes it fail.
    EXPECT_THROW(AllocBlock(128, 1, &x, &y), HostAbort) << "a full-width surface never fits";
}

TEST_F(Lightmaps, LuxelsAreSamplesScaledByTheirStyle)
{
    // The stored value is level * style / 128, held at 255: 100 * 256 / 128 = 200, while 100 * 512
    // / 128 = 400 becomes 255.
    struct Case {
        int level, style_value;
        bool light_data;
        int stored;
    } cases[] = {
        {100, 256, true, 200}, {100, 128, true, 100}, {100, 512, true, 255},  // 51200 saturates
        {100, 0, true, 0},     {100, -25, true, 255},                        // negative sums too
        {100, 256, false, 255},                                              // no light data
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a map name of its own, t0 to t5, so it loads its own file and model.
        ModelRecord* world = Load(PlainRoom(29, c.level), std::string("t").append(std::to_string(n++)));
        r_lightstyle_values[0] = c.style_value;
        // This is cleared after loading, so the surfaces still have their sample pointers and
        // Floor finds one; the builder has to go by lightdata.
        if (!c.light_data)
            world->lightdata = nullptr;
        R_BuildAllLightmaps();
        BrushSurface* floor = Floor(world);
        ASSERT_NE(floor, nullptr);
        // There is one luxel per 16 units plus one to close the far edge: an extent of 128 gives
        // 9.
        int smax = (floor->extents[0] >> 4) + 1, tmax = (floor->extents[1] >> 4) + 1;
        // The surface's last column must be reserved down to its bottom row, or a later surface
        // could be placed over it.
        EXPECT_GE(lightmap_allocated[floor->lightmaptexturenum][floor->light_s + smax - 1], floor->light_t + tmax);
        // The steps visit only the first and last row and column, the four corners. Both sizes
        // must be above 1, or the step would be 0 and the loop would not end.
        for (int t = 0; t < tmax; t += tmax - 1)
            for (int s = 0; s < smax; s += smax - 1) {
                const uint8_t* l = Luxel(floor, s, t);
                EXPECT_EQ(l[0], c.stored) << c.style_value;
                EXPECT_EQ(l[1], c.stored);
                EXPECT_EQ(l[3], 255);
            }
        // The style value used for the build is remembered, so a later change can be noticed;
        // without light data it stays 0.
        EXPECT_EQ(floor->cached_light[0], c.light_data ? c.style_value : 0);
        ASSERT_NE(floor->polys, nullptr);
        EXPECT_EQ(floor->polys->numverts, floor->numedges);
        for (int i = 0; i < floor->polys->numverts; i++) {
            EXPECT_GT(floor->polys->verts[i][5], 0);
            EXPECT_LT(floor->polys->verts[i][5], 1);
        }
    }
}

TEST_F(Lightmaps, ColouredLightStaysColoured)
{
    // With no ambient light the red lamp is the only source, so green and blue must be exactly 0.
    MapDescription desc = PlainRoom(30, 0);
    MapLight red;
    red.origin[2] = 64;
    red.intensity = 300;
    red.colour[0] = 255;
    red.colour[1] = red.colour[2] = 0;
    desc.lights.push_back(red);
    ModelRecord* world = Load(desc);
    R_BuildAllLightmaps();
    BrushSurface* floor = Floor(world);
    ASSERT_NE(floor, nullptr);
    int smax = (floor->extents[0] >> 4) + 1, tmax = (floor->extents[1] >> 4) + 1;
    const uint8_t* middle = Luxel(floor, smax / 2, tmax / 2);
    EXPECT_GT(middle[0], 0);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 0);
}

TEST_F(Lightmaps, DynamicLightIsAddedAndTakenAwayAgain)
{
    ModelRecord* world = Load(PlainRoom(29, 50));
    R_BuildAllLightmaps();
    BrushSurface* floor = Floor(world);
    ASSERT_NE(floor, nullptr);
    int smax = (floor->extents[0] >> 4) + 1, tmax = (floor->extents[1] >> 4) + 1;
    // The luxel nearest the room's centre (0, 0).
    float s_centre = -floor->texinfo->vecs[0][3] - floor->texturemins[0];
    float t_centre = -floor->texinfo->vecs[1][3] - floor->texturemins[1];
    int ds = int(s_centre) / 16, dt = int(t_centre) / 16;
    ASSERT_TRUE(ds >= 0 && ds < smax && dt >= 0 && dt < tmax);
    const uint8_t* luxel = Luxel(floor, ds, dt);
    // The ambient level 50 at style 256 is stored as 50 * 256 / 128 = 100, the base for the
    // comparisons below.
    ASSERT_EQ(luxel[0], 100);

    dynamic_lights[9].origin = {0, 0, 16};
    dynamic_lights[9].radius = 60;
    dynamic_lights[9].colour[0] = 1;
    dynamic_lights[9].colour[1] = 0.5f;
    dynamic_lights[9].colour[2] = 0;
    r_framecount = 2;
    // The mark belongs to the current r_framecount, so the frame number has to be set first.
    R_SetSurfaceLightMark(floor, 9);
    lightmap_modified[floor->lightmaptexturenum] = 0;
    R_RenderDynamicLightmaps(floor);
    EXPECT_TRUE(lightmap_modified[floor->lightmaptexturenum]);
    // The light's colour is 1, 0.5 and 0, so red rises most, green less, and blue keeps its 100.
    EXPECT_GT(luxel[0], luxel[1]);
    EXPECT_GT(luxel[1], 100);
    EXPECT_EQ(luxel[2], 100);
    const LightmapRect& rect = lightmap_rectchange[floor->lightmaptexturenum];
    // The changed rectangle must cover all rows of the surface, or part of the rebuilt light would
    // be left out of the update.
    EXPECT_LE(rect.t, floor->light_t);
    EXPECT_GE(rect.t + rect.h, floor->light_t + tmax);

    // The next frame without the light rebuilds once to take it away.
    r_framecount = 3;
    // The light itself is still filled in; only its mark from frame 2 no longer matches the frame.
    R_RenderDynamicLightmaps(floor);
    EXPECT_EQ(luxel[0], 100);
    EXPECT_EQ(luxel[1], 100);

    // With r_dynamic off nothing is rebuilt, not even for a changed style.
    r_dynamic.value = 0;
    r_lightstyle_values[0] = 512;
    R_RenderDynamicLightmaps(floor);
    EXPECT_EQ(luxel[0], 100);
    r_dynamic.value = 1;
    // The surface was last built with style 256, so the difference to 512 triggers the rebuild: 50
    // * 512 / 128 = 200.
    R_RenderDynamicLightmaps(floor);
    EXPECT_EQ(luxel[0], 200);
}

}  // namespace
