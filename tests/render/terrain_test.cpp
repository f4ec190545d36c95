// Heightmap terrain: "loadenv" takes a heightmap only at its exact size and keeps the old one
// otherwise; the grid step and the drawn range; the trace against the ground (outside the grid,
// a start under the ground, an end raised onto it); and, with a real OpenGL context (the
// offscreen driver's software renderer), the ground drawn under the view with its detail pass.
#include "render/terrain.h"

#include <GL/gl.h>

#include "render/gl_rmain.h"
#include "render/vid.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/render/gl_window.h"
#include "tests/render/scene_fixture.h"
#include "tools/kit/bytes.h"
#include "tools/kit/image.h"
#include "tools/kit/scenery.h"

using namespace scene_test;

namespace {

void StartTerrain()
{
    StartRenderer();
    static bool registered = false;
    if (!registered) {
        registered = true;
        Terrain_Startup();
    }
}

// Every cvar the terrain reads, back at its default.
void ResetEnvCvars()
{
    for (const ConsoleVar* var : {&env_dist, &env_x, &env_y, &env_z, &env_sx, &env_sy, &env_sz, &env_stex,
                                  &env_sdetail})
        Cvar_Set(var->name, var == &env_dist ? "8" : "0");
    Cvar_Set("env_x", "-4096");
    Cvar_Set("env_y", "-500");
    Cvar_Set("env_z", "-4096");
    Cvar_Set("env_sx", "20");
    Cvar_Set("env_sy", "20");
    Cvar_Set("env_sz", "4");
    Cvar_Set("env_stex", "1");
    Cvar_Set("env_sdetail", "40");
}

class Terrain : public testing::Test {
protected:
    ModelRecord world = {};
    void SetUp() override
    {
        StartTerrain();
        memset(&cl, 0, sizeof cl);
        ResetEnvCvars();
        cl.worldmodel = &world;
        server_state.worldmodel = &world;
    }
    void TearDown() override
    {
        cl.worldmodel = nullptr;
        server_state.worldmodel = nullptr;
        ResetEnvCvars();
    }
    static void WriteHeightmap(const char* name, std::vector<uint8_t> bytes)
    {
        ASSERT_TRUE(Kit_WriteFile(game_base->file(std::string("yv1/") + name), bytes));
    }
};

TEST_F(Terrain, LoadenvTakesOnlyAHeightmapOfTheExactSize)
{
    Core_ClearConsole();
    RunLine("loadenv");
    EXPECT_NE(Core_ConsoleText().find("Error: No env has been set"), std::string::npos);

    WriteHeightmap("terra/good.raw", Kit_MakeHeightmap([](int x, int y) { return uint8_t((x + 2 * y) & 0xff); }));
    Core_ClearConsole();
    RunLine("loadenv terra/good.raw");
    EXPECT_NE(Core_ConsoleText().find("----- ENV Environment loaded -----"), std::string::npos);
    ASSERT_EQ(world.terrain, &terrain_record);
    EXPECT_EQ(terrain_record.heights[3 * TERRAIN_GRID_SIDE + 5], 13);
    EXPECT_EQ(terrain_record.width, TERRAIN_GRID_SIDE);
    // Placement and scale come from the cvars at load: collision needs them before any frame.
    EXPECT_EQ(terrain_record.origin.x, -4096);
    EXPECT_EQ(terrain_record.scale.z, 4);
    EXPECT_EQ(terrain_record.maxs[0], TERRAIN_GRID_SIDE * 256 - 4096);

    std::vector<uint8_t> short_file(TERRAIN_FILE_BYTES - 1, 200);
    std::vector<uint8_t> long_file(TERRAIN_FILE_BYTES + 1, 200);
    WriteHeightmap("terra/short.raw", short_file);
    WriteHeightmap("terra/long.raw", long_file);
    for (const char* refused : {"terra/short.raw", "terra/long.raw", "terra/missing.raw"}) {
        SCOPED_TRACE(refused);
        Core_ClearConsole();
        RunLine((std::string("loadenv ") + refused).c_str());
        EXPECT_NE(Core_ConsoleText().find("----- NO buff -----"), std::string::npos);
        EXPECT_EQ(Core_ConsoleText().find("Environment loaded"), std::string::npos);
        EXPECT_EQ(terrain_record.heights[3 * TERRAIN_GRID_SIDE + 5], 13);  // the old terrain stays
    }
    Core_ClearConsole();
    RunLine("loadenv");
    EXPECT_NE(Core_ConsoleText().find("Current env: terra/missing.raw"), std::string::npos);

    // Without a map nothing is attached, and nothing claims it was.
    cl.worldmodel = nullptr;
    Core_ClearConsole();
    RunLine("loadenv terra/good.raw");
    EXPECT_EQ(Core_ConsoleText().find("Environment loaded"), std::string::npos);
    Core_ClearConsole();
    RunLine("loadenv a b");
    EXPECT_NE(Core_ConsoleText().find("Usage: loadenv envname"), std::string::npos);
}

TEST_F(Terrain, GridStepIsAtLeastOneAndTheRangeStaysInsideTheEnds)
{
    const struct {
        const char* dist;
        int step;
    } steps[] = {{"8", 8}, {"2.7", 2}, {"0", 1}, {"-5", 1}, {"0.5", 1}, {"100000", TERRAIN_GRID_SIDE}};
    for (const auto& s : steps) {
        Cvar_Set("env_dist", s.dist);
        EXPECT_EQ(Terrain_Step(), s.step) << s.dist;
    }

    const struct {
        int from, to, step, first, last;
    } ranges[] = {
        {0, TERRAIN_DRAWN_END, 8, 8, 504},  // the whole grid at the default step
        {0, TERRAIN_DRAWN_END, 7, 7, 511},
        {0, TERRAIN_DRAWN_END, 1, 1, 511},
        {3, 20, 5, 5, 15},
        {8, 16, 8, 16, 8},  // empty
        {0, TERRAIN_DRAWN_END, TERRAIN_GRID_SIDE, TERRAIN_GRID_SIDE, 0},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.from << ".." << r.to << " step " << r.step);
        const TerrainRange range = Terrain_GridRange(r.from, r.to, r.step);
        EXPECT_EQ(range.first, r.first);
        EXPECT_EQ(range.last, r.last);
    }
}

TEST_F(Terrain, TraceIsRaisedOntoTheGroundOrStartsSolidUnderIt)
{
    // Flat at 10 with one raised cell column x = 50 at 30; origin 0, 10 units per cell, 2 per
    // height step: the ground stands at z 20 (60 at x = 50), boxes stand 84 units higher.
    Cvar_Set("env_x", "0");
    Cvar_Set("env_y", "0");
    Cvar_Set("env_z", "0");
    Cvar_Set("env_sx", "10");
    Cvar_Set("env_sy", "10");
    Cvar_Set("env_sz", "2");
    Terrain_LoadHeightmap(&world, Kit_MakeHeightmap([](int x, int) { return uint8_t(x == 50 ? 30 : 10); }).data());
    ASSERT_EQ(world.terrain, &terrain_record);

    const Vector3 point = {0, 0, 0}, box_mins = {-16, -16, -24}, box_maxs = {16, 16, 32};
    const float stand = 2 * (10 + TERRAIN_STAND_HEIGHT);  // 104: where a point stands on flat ground
    const struct {
        const char* name;
        Vector3 start, end, mins;
        int allsolid, startsolid;
        float fraction;  // < 0: not looked at (an all-solid move goes nowhere whatever it says)
        float end_z;     // < -1e8: the end is left where it was asked for
    } cases[] = {
        {"outside the grid", {-50, 100, 300}, {-50, 100, 0}, point, 1, 0, 1, -1e9f},
        {"beyond its far side", {6000, 100, 300}, {6000, 100, 0}, point, 1, 0, 1, -1e9f},
        {"above the ground", {100, 100, 300}, {100, 100, 200}, point, 0, 0, 1, -1e9f},
        {"falling onto it", {100, 100, 204}, {100, 100, 4}, point, 0, 0, 0.5f, stand},
        {"a box falling onto it", {100, 100, 300}, {100, 100, 0}, box_mins, 0, 0, 220.0f / 300, stand - 24},
        {"walking up the raised column", {490, 100, stand}, {505, 100, stand}, point, 0, 0, 1, stand + 40},
        {"starting under the ground, ending above", {100, 100, 50}, {100, 100, 300}, point, 0, 1, 1, -1e9f},
        {"wholly under the ground", {100, 100, 50}, {120, 100, 40}, point, 1, 1, -1, stand},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TraceResult trace;
        SV_InitTrace(&trace, c.end);
        Terrain_ClipTrace(nullptr, c.start, c.mins, box_maxs, c.end, &trace);
        EXPECT_EQ(trace.allsolid, c.allsolid);
        EXPECT_EQ(trace.startsolid, c.startsolid);
        if (c.end_z < -1e8f) {
            EXPECT_EQ(trace.fraction, 1.0f);
            EXPECT_EQ(trace.endpos.z, c.end.z);
            continue;
        }
        // Raised a hair above the standing level, so that it is not under the ground next time.
        EXPECT_NEAR(trace.endpos.z, c.end_z, 0.1);
        EXPECT_GE(trace.endpos.z, c.end_z);
        EXPECT_EQ(trace.endpos.x, c.end.x);
        EXPECT_EQ(trace.plane_normal.z, 1.0f);
        EXPECT_LT(trace.fraction, 1.0f);
        if (c.fraction >= 0) {
            EXPECT_NEAR(trace.fraction, c.fraction, 0.01);
        }
        // Standing where it was raised, the next move down by one unit goes nowhere.
        TraceResult again;
        const Vector3 below = {trace.endpos.x, trace.endpos.y, trace.endpos.z - 1};
        SV_InitTrace(&again, below);
        Terrain_ClipTrace(nullptr, trace.endpos, c.mins, box_maxs, below, &again);
        EXPECT_EQ(again.startsolid, 0);
        EXPECT_EQ(again.fraction, 0.0f);
    }

    // A scale of 0 leaves every trace alone instead of dividing by it; so does no terrain.
    terrain_record.scale.z = 0;
    TraceResult trace;
    SV_InitTrace(&trace, {100, 100, 4});
    Terrain_ClipTrace(nullptr, {100, 100, 204}, point, point, {100, 100, 4}, &trace);
    EXPECT_EQ(trace.fraction, 1.0f);
    terrain_record.scale.z = 2;
    world.terrain = nullptr;
    Terrain_ClipTrace(nullptr, {100, 100, 204}, point, point, {100, 100, 4}, &trace);
    EXPECT_EQ(trace.fraction, 1.0f);
}

// --- Drawing with a context ----------------------------------------------------------------------

constexpr int SIDE = 64;

class TerrainGL : public Terrain {
protected:
    void SetUp() override
    {
        Terrain::SetUp();
        client_conn.state = CONN_DISCONNECTED;
        if (!GLTest_Open("terrain", SIDE, SIDE))
            GTEST_SKIP() << "no OpenGL context here";
        vid_info.width = vid_info.height = SIDE;
        vid_window_width = vid_window_height = SIDE;
    }
    void TearDown() override
    {
        Terrain::TearDown();
        if (!vid_gl_context)
            return;
        GLTest_Close();
    }
};

TEST_F(TerrainGL, GroundIsDrawnUnderTheViewWithItsDetailDoubled)
{
    // The terrain colour (200, 100, 40) times a detail of grey 64, doubled: (100, 50, 20).
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/terra/terra1.tga"), Kit_MakeTga(Kit_SolidImage(8, 8, 200, 100, 40))));
    ASSERT_TRUE(Kit_WriteFile(game_base->file("yv1/terra/Detail.tga"), Kit_MakeTga(Kit_SolidImage(8, 8, 64, 64, 64))));
    WriteHeightmap("terra/flat.raw", std::vector<uint8_t>(TERRAIN_FILE_BYTES, 0));
    RunLine("loadenv terra/flat.raw");
    ASSERT_EQ(world.terrain, &terrain_record);

    // The ground lies at z -4096 from x -4096 and y -500 onward; the eye 300 above it.
    r_viewdef = {};
    r_viewdef.vrect_width = r_viewdef.vrect_height = SIDE;
    r_viewdef.fov_x = r_viewdef.fov_y = 90;
    r_viewdef.origin = {0, 4000, -3796};
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The state the video start-up leaves for the scene.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthFunc(GL_LEQUAL);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    R_PrepareFrame();
    R_BuildFrustum();
    R_SetupProjection();
    Terrain_Draw();
    glFinish();

    uint8_t below[4], above[4];
    GLTest_ReadPixel(SIDE / 2, 4, below);  // bottom rows: the ground in front of the feet
    GLTest_ReadPixel(SIDE / 2, SIDE - 4, above);
    EXPECT_NEAR(below[0], 100, 6);
    EXPECT_NEAR(below[1], 50, 6);
    EXPECT_NEAR(below[2], 20, 6);
    EXPECT_EQ(above[0], 0);
    EXPECT_EQ(above[1], 0);

    // The passes hand back the state the scene expects.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLboolean depth_mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
    EXPECT_TRUE(depth_mask);
    GLint src = 0, dst = 0, env = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(env, GL_REPLACE);

    // Moved away by its cvars, the ground is no longer under the view.
    Cvar_Set("env_y", "10000");
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Terrain_Draw();
    glFinish();
    GLTest_ReadPixel(SIDE / 2, 4, below);
    EXPECT_EQ(below[0], 0);
}

}  // namespace
