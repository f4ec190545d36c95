// Hull traces give, bit for bit, what the plain recursive algorithm gives: the far side tested
// by a walk at the split point, and every back-off step tested by a walk from the hull's root.
// Random segments through the kit's grid of rooms in all three hulls, and through random hulls
// with sloped planes (where split points land in solid and back off), from their roots and from
// inner nodes, near and beyond the coordinates the quicker answers rely on.
#include "server/world.h"

#include "foundation/filesys.h"
#include "foundation/rng.h"
#include "render/gl_model.h"
#include "tests/server/progs_fixture.h"
#include "tools/kit/mapc.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

float Random(float lo, float hi) { return lo + (hi - lo) * float(Rng_Next()) / 32767.0f; }

// --- The plain algorithm ------------------------------------------------------------------

float PlainDistance(const BrushPlane* plane, const Vector3& p)
{
    if (plane->type < 3)
        return p[plane->type] - plane->dist;
    return Math_Dot(plane->normal, p) - plane->dist;
}

int PlainContents(const ClipHull* hull, int num, const Vector3& p)
{
    while (num >= 0) {
        const HullNode* node = &hull->clipnodes[num];
        num = node->children[PlainDistance(&hull->planes[node->planenum], p) < 0 ? 1 : 0];
    }
    return num;
}

int PlainCheck(const ClipHull* hull, int num, float p1f, float p2f, const Vector3& p1, const Vector3& p2,
               TraceResult* trace)
{
    if (num < 0) {
        if (num != CONTENTS_SOLID) {
            trace->allsolid = 0;
            if (num == CONTENTS_EMPTY)
                trace->inopen = 1;
            else
                trace->inwater = 1;
        } else {
            trace->startsolid = 1;
        }
        return 1;
    }
    const HullNode* node = &hull->clipnodes[num];
    const BrushPlane* plane = &hull->planes[node->planenum];
    const float t1 = PlainDistance(plane, p1), t2 = PlainDistance(plane, p2);
    if (t1 >= 0 && t2 >= 0)
        return PlainCheck(hull, node->children[0], p1f, p2f, p1, p2, trace);
    if (t1 < 0 && t2 < 0)
        return PlainCheck(hull, node->children[1], p1f, p2f, p1, p2, trace);

    float frac = t1 < 0 ? (t1 + DIST_EPSILON) / (t1 - t2) : (t1 - DIST_EPSILON) / (t1 - t2);
    if (!(frac >= 0))
        frac = 0;
    if (frac > 1)
        frac = 1;
    float midf = p1f + (p2f - p1f) * frac;
    Vector3 mid = Math_MultiplyAdd(p1, frac, Math_Subtract(p2, p1));
    const int side = t1 < 0 ? 1 : 0;
    if (!PlainCheck(hull, node->children[side], p1f, midf, p1, mid, trace))
        return 0;
    if (PlainContents(hull, node->children[side ^ 1], mid) != CONTENTS_SOLID)
        return PlainCheck(hull, node->children[side ^ 1], midf, p2f, mid, p2, trace);
    if (trace->allsolid)
        return 0;
    if (side == 0) {
        trace->plane_normal = plane->normal;
        trace->plane_dist = plane->dist;
    } else {
        trace->plane_normal = Math_Scale(plane->normal, -1);
        trace->plane_dist = -plane->dist;
    }
    while (PlainContents(hull, hull->firstclipnode, mid) == CONTENTS_SOLID) {
        frac -= 0.1f;
        if (frac < 0) {
            trace->fraction = midf;
            trace->endpos = mid;
            return 0;
        }
        midf = p1f + (p2f - p1f) * frac;
        mid = Math_MultiplyAdd(p1, frac, Math_Subtract(p2, p1));
    }
    trace->fraction = midf;
    trace->endpos = mid;
    return 0;
}

struct Tally {
    int traces = 0, hits = 0, backed_off = 0;
};

// One segment both ways; every field and the answer must be equal.
void Compare(const ClipHull* hull, int num, const Vector3& p1, const Vector3& p2, Tally* tally)
{
    TraceResult got, want;
    SV_InitTrace(&got, p2);
    SV_InitTrace(&want, p2);
    const int got_answer = SV_RecursiveHullCheck(hull, num, 0, 1, p1, p2, &got);
    const int want_answer = PlainCheck(hull, num, 0, 1, p1, p2, &want);
    SCOPED_TRACE(testing::Message() << "from " << p1.x << " " << p1.y << " " << p1.z << " to " << p2.x << " " << p2.y
                                    << " " << p2.z << " at node " << num);
    EXPECT_EQ(got_answer, want_answer);
    EXPECT_EQ(got.allsolid, want.allsolid);
    EXPECT_EQ(got.startsolid, want.startsolid);
    EXPECT_EQ(got.inopen, want.inopen);
    EXPECT_EQ(got.inwater, want.inwater);
    EXPECT_EQ(got.fraction, want.fraction);
    EXPECT_EQ(got.endpos.x, want.endpos.x);
    EXPECT_EQ(got.endpos.y, want.endpos.y);
    EXPECT_EQ(got.endpos.z, want.endpos.z);
    EXPECT_EQ(got.plane_normal.x, want.plane_normal.x);
    EXPECT_EQ(got.plane_normal.y, want.plane_normal.y);
    EXPECT_EQ(got.plane_normal.z, want.plane_normal.z);
    EXPECT_EQ(got.plane_dist, want.plane_dist);
    tally->traces++;
    tally->hits += want.fraction < 1;
    // The hit point backed off from the split: it is further from the plane than the epsilon.
    tally->backed_off += want.fraction < 1 && !want.allsolid &&
                         std::fabs(Math_Dot(want.plane_normal, want.endpos) - want.plane_dist) > 2 * DIST_EPSILON;
}

// --- Random hulls -------------------------------------------------------------------------

// A tree of `count` nodes over random planes, about half of them sloped; each child is a later
// node or a leaf (empty, solid or water), so the tree has no cycle.
struct RandomHull {
    std::vector<HullNode> nodes;
    std::vector<BrushPlane> planes;
    ClipHull hull = {};

    explicit RandomHull(int count)
    {
        nodes.resize(size_t(count));
        planes.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            BrushPlane& p = planes[size_t(i)];
            p = BrushPlane{};
            if (Rng_Next() % 2) {
                p.type = uint8_t(Rng_Next() % 3);
                p.normal[p.type] = 1;
            } else {
                p.type = 3;
                Vector3 n = {Random(-1, 1), Random(-1, 1), Random(-1, 1)};
                const float length = Math_Length(n);
                p.normal = length > 0.01f ? Math_Scale(n, 1 / length) : Vector3{0.6f, 0.8f, 0};
            }
            p.dist = Random(-150, 150);
            nodes[size_t(i)].planenum = i;
            for (int16_t& child : nodes[size_t(i)].children) {
                const int roll = Rng_Next() % 10;
                if (i + 1 < count && roll < 6)
                    child = int16_t(i + 1 + Rng_Next() % (count - i - 1 < 6 ? count - i - 1 : 6));
                else
                    child = int16_t(roll < 8 ? CONTENTS_SOLID : roll < 9 ? CONTENTS_EMPTY : CONTENTS_WATER);
            }
        }
        hull.clipnodes = nodes.data();
        hull.planes = planes.data();
        hull.firstclipnode = 0;
        hull.lastclipnode = count - 1;
    }
};

class HullTrace : public ProgsTest {};

TEST_F(HullTrace, RandomHullsWithSlopedPlanesMatchThePlainAlgorithm)
{
    Rng_Seed(2024);
    Tally tally;
    for (int h = 0; h < 60; ++h) {
        RandomHull random(20 + Rng_Next() % 60);
        for (int i = 0; i < 600; ++i) {
            // Mostly within the range the quicker answers rely on; some far beyond it.
            const float reach = i % 10 == 0 ? 40000.0f : 300.0f;
            const Vector3 p1 = {Random(-reach, reach), Random(-reach, reach), Random(-reach, reach)};
            const float length = i % 3 == 0 ? 5.0f : 400.0f;
            const Vector3 p2 = {p1.x + Random(-length, length), p1.y + Random(-length, length),
                                p1.z + Random(-length, length)};
            // From the root, and now and then from an inner node.
            const int num = i % 7 == 0 ? Rng_Next() % random.hull.lastclipnode : 0;
            Compare(&random.hull, num, p1, p2, &tally);
        }
    }
    EXPECT_GT(tally.hits, tally.traces / 20);
    EXPECT_GT(tally.backed_off, 50);  // split points in solid were backed off
}

// A segment almost along the plane x = 0 crosses it, then meets y = 30 so soon after that the
// split point there still lies in front of x = 0, where a thin solid slab (x < 0.025) holds
// it: the walk from the root finds it in solid and backs off, though along the trace's own
// path it would be in the open.
TEST_F(HullTrace, ASplitPointBackInFrontOfAnEarlierPlaneIsLookedUpThere)
{
    HullNode nodes[3] = {{0, {1, 2}}, {1, {CONTENTS_EMPTY, CONTENTS_SOLID}}, {2, {CONTENTS_SOLID, CONTENTS_EMPTY}}};
    BrushPlane planes[3] = {};
    planes[0].type = 0, planes[0].normal = {1, 0, 0}, planes[0].dist = 0;
    planes[1].type = 0, planes[1].normal = {1, 0, 0}, planes[1].dist = 0.025f;
    planes[2].type = 1, planes[2].normal = {0, 1, 0}, planes[2].dist = 30;
    ClipHull hull = {};
    hull.clipnodes = nodes;
    hull.planes = planes;
    hull.firstclipnode = 0;
    hull.lastclipnode = 2;
    const Vector3 p1 = {0.05f, 0, 0}, p2 = {-0.05f, 100, 0};
    Tally tally;
    Compare(&hull, 0, p1, p2, &tally);
    TraceResult t;
    SV_InitTrace(&t, p2);
    SV_RecursiveHullCheck(&hull, 0, 0, 1, p1, p2, &t);
    // Backed off by a tenth of the last piece, to x >= 0.025: well short of y = 30.
    EXPECT_LT(t.endpos.y, 25);
    EXPECT_GE(t.endpos.x, 0.025f);
    EXPECT_EQ(t.plane_normal.y, -1);
}

TEST_F(HullTrace, TheGridsHullsMatchThePlainAlgorithm)
{
    Load(".layout standard\n", 1);
    ASSERT_TRUE(MapC_WriteMap(MapC_RoomGrid(6, 6), GameDir().file("hull_grid.bsp")));
    COM_AddSearchDir(GameDir().path().c_str());
    ModelRecord* world = Mod_FindOrLoad("hull_grid.bsp", 1);
    com_searchpaths = nullptr;
    ASSERT_NE(world, nullptr);
    Rng_Seed(99);
    for (int h = 0; h < 3; ++h) {
        SCOPED_TRACE(h);
        const ClipHull* hull = &world->hulls[h];
        Tally tally;
        for (int i = 0; i < 8000; ++i) {
            const Vector3 p1 = {Random(0, 6 * 144 + 16), Random(0, 6 * 144 + 16), Random(-8, 150)};
            const float length = i % 2 ? 40.0f : 500.0f;
            const Vector3 p2 = {p1.x + Random(-length, length), p1.y + Random(-length, length), p1.z + Random(-40, 40)};
            Compare(hull, hull->firstclipnode, p1, p2, &tally);
        }
        EXPECT_GT(tally.hits, 400);
    }
}

}  // namespace
