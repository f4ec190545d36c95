// Lightmap atlas placement: every surface lands exactly where the plain first-fit scan puts it
// (kept here as the reference: every block in order, every run of columns, the lowest run and
// the leftmost of equals), for every face of the kit's grid map, for seeded random sizes up to
// a full atlas, and again after the heights are cleared to start over.
#include "render/gl_rsurf.h"

#include "client/client.h"
#include "foundation/host.h"
#include "foundation/rng.h"
#include "render/gl_model.h"
#include "render/gl_rlight.h"
#include "tests/render/model_fixture.h"
#include "tools/kit/mapc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The first-fit scan, as the atlas was first built: -1 when no block has room.
struct ReferenceAtlas {
    std::vector<int> heights = std::vector<int>(size_t(MAX_LIGHTMAPS) * LIGHTMAP_BLOCK_WIDTH, 0);

    int Alloc(int w, int h, int* x, int* y)
    {
        for (int texnum = 0; texnum < MAX_LIGHTMAPS; texnum++) {
            int* columns = &heights[size_t(texnum) * LIGHTMAP_BLOCK_WIDTH];
            int best = LIGHTMAP_BLOCK_HEIGHT;
            for (int i = 0; i < LIGHTMAP_BLOCK_WIDTH - w; i++) {
                int height = 0;
                int j;
                for (j = 0; j < w; j++) {
                    if (columns[i + j] >= best)
                        break;
                    if (columns[i + j] > height)
                        height = columns[i + j];
                }
                if (j == w) {
                    *x = i;
                    *y = best = height;
                }
            }
            if (best + h > LIGHTMAP_BLOCK_HEIGHT)
                continue;
            for (int i = 0; i < w; i++)
                columns[*x + i] = best + h;
            return texnum;
        }
        return -1;
    }
};

struct Placement {
    int block, x, y;
    bool operator==(const Placement&) const = default;
};

// AllocBlock's answer, block -1 when it reports the atlas full.
Placement Engine(int w, int h)
{
    Placement p = {-1, -1, -1};
    try {
        p.block = AllocBlock(w, h, &p.x, &p.y);
    } catch (const HostAbort&) {
        p = {-1, -1, -1};
    }
    return p;
}

Placement Reference(ReferenceAtlas& atlas, int w, int h)
{
    Placement p = {-1, -1, -1};
    p.block = atlas.Alloc(w, h, &p.x, &p.y);
    if (p.block < 0)
        p = {-1, -1, -1};
    return p;
}

class AtlasPlacement : public ModelFixture {
protected:
    AtlasPlacement() : ModelFixture(96 << 20) {}

    void SetUp() override
    {
        ModelFixture::SetUp();
        memset(&cl, 0, sizeof cl);
        memset(lightmap_allocated, 0, sizeof lightmap_allocated);
        for (int& v : r_lightstyle_values)
            v = 256;
    }

    // Random sizes, mostly small with now and then a large one, each compared with the
    // reference; false at the first that differs. `refused` counts those that did not fit.
    static bool CompareRandomSizes(ReferenceAtlas& reference, int count, int* refused)
    {
        *refused = 0;
        for (int i = 0; i < count; i++) {
            int w, h;
            if (Rng_Next() % 4 == 0) {
                w = 64 + Rng_Next() % 66;  // 64..129: the widest never fit
                h = 64 + Rng_Next() % 66;
            } else {
                w = 1 + Rng_Next() % 20;
                h = 1 + Rng_Next() % 20;
            }
            const Placement want = Reference(reference, w, h);
            const Placement got = Engine(w, h);
            EXPECT_EQ(got, want) << "allocation " << i << ": " << w << " x " << h;
            if (got != want)
                return false;
            *refused += want.block < 0;
        }
        return true;
    }
};

TEST_F(AtlasPlacement, GridMapFacesLandWhereTheFirstFitScanPutsThem)
{
    MapCompiled out;
    std::string error;
    ASSERT_TRUE(MapC_Compile(MapC_RoomGrid(24, 24), out, &error)) << error;
    ASSERT_TRUE(WriteGameFile("maps/grid.bsp", out.bsp));
    ModelRecord* world = Mod_FindOrLoad("maps/grid.bsp", 1);
    ASSERT_NE(world, nullptr);
    cl.worldmodel = world;
    cl.model_precache[1] = world;
    R_BuildAllLightmaps();

    // The same faces in the same order through the reference.
    ReferenceAtlas reference;
    int lit = 0, blocks_used = 0;
    for (int i = 0; i < world->numsurfaces; i++) {
        const BrushSurface* s = &world->surfaces[i];
        if (s->flags & (SURF_DRAWSKY | SURF_DRAWTURB))
            continue;
        const Placement want = Reference(reference, (s->extents[0] >> 4) + 1, (s->extents[1] >> 4) + 1);
        const Placement got = {s->lightmaptexturenum, s->light_s, s->light_t};
        ASSERT_EQ(got, want) << "face " << i;
        blocks_used = std::max(blocks_used, want.block + 1);
        lit++;
    }
    EXPECT_GT(lit, 10000);
    EXPECT_GT(blocks_used, 10) << "the faces should fill many blocks";
    EXPECT_EQ(0, memcmp(lightmap_allocated, reference.heights.data(), sizeof lightmap_allocated));
}

TEST_F(AtlasPlacement, RandomSizesUntilTheAtlasIsFullMatchTheScan)
{
    Rng_Seed(20);
    ReferenceAtlas reference;
    int refused = 0;
    ASSERT_TRUE(CompareRandomSizes(reference, 4000, &refused));
    // The mix runs the atlas full: a quarter of a block fits nowhere now.
    EXPECT_EQ(Reference(reference, 64, 64).block, -1);
    EXPECT_GT(refused, 100);
    const std::vector<std::pair<int, int>> sizes = {{64, 64}, {127, 1}, {1, 128}, {128, 1}, {200, 3}, {2, 200}};
    for (const auto& [w, h] : sizes) {
        const Placement want = Reference(reference, w, h);
        EXPECT_EQ(Engine(w, h), want) << w << " x " << h;
    }
    EXPECT_EQ(0, memcmp(lightmap_allocated, reference.heights.data(), sizeof lightmap_allocated));
}

TEST_F(AtlasPlacement, ClearedHeightsStartTheAtlasOver)
{
    Rng_Seed(7);
    for (int round = 0; round < 3; round++) {
        ReferenceAtlas reference;
        memset(lightmap_allocated, 0, sizeof lightmap_allocated);
        int refused = 0;
        EXPECT_TRUE(CompareRandomSizes(reference, 800 + 400 * round, &refused)) << "round " << round;
        EXPECT_EQ(0, memcmp(lightmap_allocated, reference.heights.data(), sizeof lightmap_allocated));
    }
}

TEST_F(AtlasPlacement, ExactFitsAndTheLastColumn)
{
    struct Case {
        int w, h;
        Placement want;
    } cases[] = {
        {127, 128, {0, 0, 0}},  // a whole block but its last column
        {1, 1, {1, 0, 0}},      // block 0's last column is never used
        {126, 127, {1, 1, 0}},  // beside it, up to one luxel below the top
        {127, 1, {1, 0, 127}},  // a full-width run on top of both, up to the top exactly
        {1, 1, {2, 0, 0}},      // block 1 is full now but its last column
        {127, 128, {3, 0, 0}},  // block 2 holds one luxel: a whole block needs block 3
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine(c.w, c.h), c.want) << c.w << " x " << c.h;
}

}  // namespace
