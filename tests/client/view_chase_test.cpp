// The chase camera in a room made with the content kit: behind and above the player in open
// space, pulled in to the wall when the wall is nearer than chase_back, its pitch turned onto
// the point the player looks at; and the two line traces it lends to other modules.
#include "client/chase.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_trace.h"
#include "client/client.h"
#include "client/view.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "render/gl_model.h"
#include "render/render.h"
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

namespace {

void Console(const char* text)
{
    Cbuf_AddText(text);
    Cbuf_AddText("\n");
    Cbuf_ExecutePending();
}

class ChaseTest : public testing::Test {
protected:
    static inline ModelRecord* room = nullptr;

    // The foundation and the map once per process: the cvar and command tables keep pointers
    // into the memory block.
    static void SetUpTestSuite()
    {
        if (room)
            return;
        static TempDir base;
        CoreSetup setup;
        setup.memory = 32 << 20;
        setup.base_dir = base.path();
        setup.host_vars = false;
        setup.console = false;
        Core_Start(setup);
        Mod_Startup();
        View_Startup();
        ChaseCam_Startup();

        // Inside x, y -128..128, z 0..192, walls 16 thick.
        MapCompiled map;
        std::string error;
        ASSERT_TRUE(MapC_Compile(MapC_BoxRoom(29), map, &error)) << error;
        ASSERT_TRUE(Kit_WriteFile(base.file("yv1/maps/room.bsp"), map.bsp));
        room = Mod_FindOrLoad("maps/room.bsp", 1);
        ASSERT_NE(room, nullptr);
    }

    void SetUp() override
    {
        ASSERT_NE(room, nullptr);
        memset(&cl, 0, sizeof cl);
        memset(client_entities, 0, sizeof client_entities);
        num_client_brush_entities = 0;
        cl.worldmodel = room;
    }

    void TearDown() override { cl.worldmodel = nullptr; }
};

struct CameraCase {
    const char* settings;
    Vector3 eye;
    float yaw;
    Vector3 camera;  // where the camera ends up
};

TEST_F(ChaseTest, TheCameraStopsShortOfTheWallBehind)
{
    const float wall = -128 + DIST_EPSILON;  // a trace stops this far in front of the plane
    const CameraCase cases[] = {
        // Open space behind: 100 back, 16 up.
        {"chase_back 100; chase_up 16; chase_right 0", {50, 0, 64}, 0, {-50, 0, 80}},
        // The wall at x = -128 is 78 behind the eye: the camera rests against it, at the height
        // the line reached there.
        {"chase_back 100; chase_up 16; chase_right 0", {-50, 0, 64}, 0, {wall, 0, 64 + 16 * 78 / 100.0f}},
        // Looking along +y the wall behind is at y = -128.
        {"chase_back 200; chase_up 0; chase_right 0", {0, 0, 64}, 90, {0, wall, 64}},
        // chase_right moves the camera against the right axis (-y when looking along +x), so
        // to +y here, where the side wall stops it.
        {"chase_back 0; chase_up 0; chase_right 200", {0, 0, 64}, 0, {0, 128 - DIST_EPSILON, 64}},
        // The ceiling stops a camera lifted through it.
        {"chase_back 0; chase_up 400; chase_right 0", {0, 0, 64}, 0, {0, 0, 192 - DIST_EPSILON}},
    };
    for (const CameraCase& c : cases) {
        Console(c.settings);
        cl.viewangles = {0, c.yaw, 0};
        r_viewdef.origin = c.eye;
        r_viewdef.angles = cl.viewangles;
        ChaseCam_PlaceCamera();
        for (int axis = 0; axis < 3; axis++)
            EXPECT_NEAR(r_viewdef.origin[axis], c.camera[axis], 0.01f) << c.settings << " axis " << axis;
        // Level aim: the pitch stays level.
        EXPECT_NEAR(r_viewdef.angles[PITCH], 0, 0.01f) << c.settings;
    }
}

TEST_F(ChaseTest, TheCameraAimsAtThePointThePlayerLooksAt)
{
    Console("chase_back 100; chase_up 16; chase_right 0");
    // The pitch is the rise to the aimed point over its distance along the line of sight
    // (not the horizontal distance), so a camera that looks down 30 degrees at the floor is
    // turned to atan(sin 30) = 26.57 degrees.
    struct Aim {
        float pitch, camera_pitch;
    };
    const Aim cases[] = {{30, 26.565f}, {-45, -35.264f}, {60, 40.893f}, {0, 0}};
    for (const Aim& c : cases) {
        cl.viewangles = {c.pitch, 0, 0};
        r_viewdef.origin = {0, 0, 64};
        r_viewdef.angles = {0, 0, 0};
        ChaseCam_PlaceCamera();
        EXPECT_NEAR(r_viewdef.angles[PITCH], c.camera_pitch, 0.01f) << c.pitch;
    }
}

TEST_F(ChaseTest, ComputedViewPlacesTheChaseCameraWhenActive)
{
    Console("chase_active 1; chase_back 100; chase_up 16; chase_right 0; cl_bob 0; cl_bobk2 0");
    cl.viewentity = 1;
    cl.stats[STAT_HEALTH] = 100;
    cl.viewheight = 22;
    client_entities[1].origin = {0, 0, 25};
    View_ComputeView();
    const float eye = 1.0f / 32;
    EXPECT_NEAR(r_viewdef.origin.x, -100 + eye, 0.01f);
    EXPECT_NEAR(r_viewdef.origin.z, 25 + 22 + eye + 16, 0.01f);
    Console("chase_active 0");
    View_ComputeView();
    EXPECT_NEAR(r_viewdef.origin.x, eye, 0.01f);
}

struct TraceCase {
    Vector3 start, end;
    float fraction;
    Vector3 normal;
};

TEST_F(ChaseTest, WorldTraceReportsTheFirstWall)
{
    const TraceCase cases[] = {
        {{0, 0, 64}, {0, 0, 100}, 1, {0, 0, 0}},          // open line
        {{0, 0, 64}, {256, 0, 64}, (128 - DIST_EPSILON) / 256, {-1, 0, 0}},
        {{0, 0, 64}, {0, 0, -64}, (64 - DIST_EPSILON) / 128, {0, 0, 1}},
    };
    for (const TraceCase& c : cases) {
        Vector3 impact, normal;
        const float fraction = ChaseCam_TraceWorld(c.start, c.end, &impact, &normal);
        EXPECT_NEAR(fraction, c.fraction, 1e-4f);
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_NEAR(impact[axis], c.start[axis] + fraction * (c.end[axis] - c.start[axis]), 0.01f);
            EXPECT_NEAR(normal[axis], c.normal[axis], 1e-4f);
        }
        // Through the world and the (here absent) brush entities the line stops alike.
        EXPECT_NEAR(ChaseCam_TraceAll(c.start, c.end, nullptr, nullptr), c.fraction, 1e-3f);
    }

    // Without a world nothing is in the way.
    cl.worldmodel = nullptr;
    Vector3 impact, normal;
    EXPECT_EQ(ChaseCam_TraceWorld({0, 0, 0}, {500, 0, 0}, &impact, &normal), 1);
    EXPECT_EQ(impact.x, 500);
}

}  // namespace
