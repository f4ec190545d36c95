// The automap as a player sees it, with no level loaded (every downward trace is clear): an
// unbuilt grid draws every cell black, a build over nothing leaves no floor to draw, the viewer
// marker moves left when the viewer walks east, mode 3 rebuilds over unmapped ground at most
// every 51 frames, "runautomap" chooses its grid by `minimap`, and "wpstart" seeds one waypoint.
#include "client/automap.h"

#include "client/client.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "tests/core_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the automap against a recording plotter: each point the code plots lands in one global
// vector, and the tests judge the map by how many points there are, where they lie and their red
// value. The fixture zeroes the grid, puts the viewer at entity 1 and empties the vector, so a
// test that draws more than once must clear it between draws. Other tests read the grid, walk-grid
// and waypoint tables directly after console commands have filled them.
struct Point {
    float x, y, grey;
};
std::vector<Point> points;
void NoBegin() {}
void RecordPoint(float x, float y, float red, float, float) { points.push_back({x, y, red}); }

class Automap : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        Automap_RegisterCommands();
        // Registered only when the lookup fails, so a variable already in the table is not
        // registered a second time.
        for (ConsoleVar* var : {&telecheat_x, &telecheat_y, &telecheat_z})
            if (!Cvar_Lookup(var->name))
                Cvar_RegisterVariable(var);
        automap_plotter = {NoBegin, RecordPoint, NoBegin};
        // Zero is the unbuilt value of a cell and is drawn black; a build over nothing turns cells
        // to 1, which are not drawn.
        memset(automap_grid, 0, sizeof automap_grid);
        automap_reference_z = 0;
        automap_frame_counter = 0;
        cl.viewentity = 1;
        client_entities[1].origin = {0, 0, 100};
        Cvar_Set("minimap", "1");
        points.clear();
    }

    // Picks out the viewer marker by its full red value, in plotting order, so index 0 is the
    // marker's centre.
    static std::vector<Point> Marker()
    {
        std::vector<Point> white;
        for (const Point& p : points)
            if (p.grey == 1)
                white.push_back(p);
        return white;
    }
};

TEST_F(Automap, UnbuiltGridIsAllBlackAndABuildOverNothingLeavesOnlyTheMarker)
{
    Automap_Draw();
    // One point for each cell, plus the five points of the marker.
    EXPECT_EQ(points.size(), size_t(AUTOMAP_SIZE * AUTOMAP_SIZE + 5));
    EXPECT_EQ(points.front().x, 200);  // cell (0, 0) at the mirrored edge
    EXPECT_EQ(points.front().grey, 0);

    Automap_Build();
    // The build takes its reference height from the viewer, whom the fixture placed at z 100.
    EXPECT_EQ(automap_reference_z, 100);
    points.clear();
    Automap_Draw();
    EXPECT_EQ(points.size(), 5u);

    Cvar_Set("minimap", "0");
    points.clear();
    Automap_Draw();
    EXPECT_TRUE(points.empty());
}

TEST_F(Automap, WalkingEastMovesTheMarkerLeft)
{
    struct Case {
        float world_x, world_y;
        int map_x, map_y;
    };
    // One map step is 40 world units around the centre (100, 100), with x mirrored: 400 east gives
    // 100 - 10 = 90, -4000 gives 100 + 100 = 200, and y 3960 gives 100 + 99 = 199.
    const Case cases[] = {{0, 0, 100, 100}, {400, 0, 90, 100}, {-4000, 3960, 200, 199}, {0, 80, 100, 102}};
    Automap_Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world_x);
        client_entities[1].origin = {c.world_x, c.world_y, 0};
        points.clear();
        Automap_Draw();
        const std::vector<Point> marker = Marker();
        // Must stop the test on a wrong count, because the lines below index up to marker[4].
        ASSERT_EQ(marker.size(), 5u);
        EXPECT_EQ(marker[0].x, c.map_x);
        EXPECT_EQ(marker[0].y, c.map_y);
        EXPECT_EQ(marker[1].x, c.map_x - 1);
        EXPECT_EQ(marker[4].y, c.map_y + 1);
    }
}

TEST_F(Automap, ModeThreeRebuildsOverUnmappedGroundAtMostEvery51Frames)
{
    Automap_Build();  // nothing below: every cell unmapped
    Cvar_Set("minimap", "3");
    Console_Wipe_f();
    std::vector<int> rebuild_frames;
    for (int frame = 1; frame <= 400; frame++) {
        const float before = automap_frame_counter;
        Automap_Draw();
        // A rebuild shows as the counter falling from above zero back to zero within one draw; a
        // counter that was already zero does not count.
        if (automap_frame_counter == 0 && before > 0)
            rebuild_frames.push_back(frame);
    }
    // Without two rebuilds in the 400 frames the loop over the gaps would check nothing.
    ASSERT_GE(rebuild_frames.size(), 2u);
    for (size_t k = 1; k < rebuild_frames.size(); k++)
        EXPECT_GE(rebuild_frames[k] - rebuild_frames[k - 1], 51);
    EXPECT_GE(rebuild_frames[0], 51);
}

TEST_F(Automap, ViewerBeyondTheGridIsNeitherSampledNorRead)
{
    // At 40 units a step this is 225 steps from the centre on both axes, well outside the grid.
    client_entities[1].origin = {9000, -9000, 0};
    for (const char* mode : {"2", "3"}) {
        Cvar_Set("minimap", mode);
        // 200 frames are several times the 51-frame wait, which leaves mode 3 time to attempt
        // rebuilds out here.
        for (int frame = 0; frame < 200; frame++)
            EXPECT_NO_THROW(Automap_Draw());
    }
    // Coordinates outside the grid read as 1, the same value as unmapped ground.
    EXPECT_EQ(Automap_CellValue(-1, 0), 1);
    EXPECT_EQ(Automap_CellValue(0, AUTOMAP_SIZE), 1);
    cl.viewentity = 1 << 20;  // an entity number no table holds
    EXPECT_NO_THROW(Automap_Draw());
}

TEST_F(Automap, RunAutomapChoosesItsGridByMinimap)
{
    automap_reference_z = 0;
    client_entities[1].origin = {0, 0, 55};
    Cvar_Set("minimap", "5");
    Cmd_RunLine("runautomap", CMDORIGIN_LOCAL);
    // The walk grid keeps the last automap build's height and finds no floor over nothing.
    EXPECT_EQ(automap_wpmap[10][20].position.x, 160 * 10 - 8000);
    // Walk cells lie 160 units apart, so index 20 is at 3200 - 8000 = -4800 and index 50 would be
    // at 0.
    EXPECT_EQ(automap_wpmap[10][20].position.y, 160 * 20 - 8000);
    EXPECT_EQ(automap_wpmap[10][20].position.z, 0);
    EXPECT_EQ(automap_wpmap[10][20].has_floor, 0);
    EXPECT_EQ(Automap_CanLinkCells(&automap_wpmap[1][1], &automap_wpmap[1][2]), 0);
    EXPECT_EQ(automap_grid[0][0], 0);  // the automap was not built

    Cvar_Set("minimap", "1");
    Cmd_RunLine("runautomap", CMDORIGIN_LOCAL);
    EXPECT_EQ(automap_grid[0][0], 1);
    EXPECT_EQ(automap_reference_z, 55);
}

TEST_F(Automap, WaypointStartSeedsTheLowestRecordAndAFullTableRecyclesOne)
{
    client_entities[1].origin = {1, 2, 3};
    Cvar_Set("telecheat_x", "7");
    Cmd_RunLine("wpstart", CMDORIGIN_LOCAL);
    EXPECT_EQ(automap_waypoints[1].free, 0);
    EXPECT_EQ(automap_waypoints[1].point_a.z, 3);
    EXPECT_EQ(automap_waypoints[1].point_b.x, 7);
    EXPECT_EQ(automap_waypoints[2].free, 1);

    // Record 1 is already taken by the command, so filling 2 and up leaves no free record.
    for (int k = 2; k < MAX_WAYPOINTS; k++)
        Automap_SetWaypoint(Automap_TakeWaypointSlot(), {}, {});
    // With the table full, each take has to give up a used record and hand it back marked free;
    // setting it again fills the table for the next round.
    for (int round = 0; round < 50; round++) {
        const int k = Automap_TakeWaypointSlot();
        EXPECT_GE(k, 1);
        EXPECT_LT(k, MAX_WAYPOINTS);
        EXPECT_EQ(automap_waypoints[k].free, 1);
        Automap_SetWaypoint(k, {}, {});
    }
    Automap_SetWaypoint(0, {9, 9, 9}, {});  // number 0 means none
    EXPECT_EQ(automap_waypoints[0].point_a.x, 0);
}

}  // namespace
