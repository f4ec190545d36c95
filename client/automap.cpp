// Automap and waypoints: the downward-trace grid and its drawing, the walk grid that links a
// little every frame, and the waypoint table. The map is drawn with OpenGL points like the
// rest of the 2-D layer; every GL call is skipped while there is no context.
// Depends on: the chase camera's trace, the client's point contents, the haze line particles,
// the client entities, the video context flag, cvars and commands, the console, the shared
// random-number generator.
#include "client/automap.h"

#include "client/chase.h"
#include "client/cl_trace.h"
#include "client/client_state.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "fx/haze.h"
#include "render/draw.h"
#include "render/vid_state.h"

#include <cmath>

// Downward traces fill the float grid with fractions, where 1 means nothing was hit, and the
// drawing turns the rest into grey points. A second, coarser grid stores floor points, and each
// draw call tries to link one random cell of it to its neighbours before showing some links as
// particles. Both grids trace from automap_reference_z, which the automap build and mode 2 take
// from the viewer, so the walk grid uses whatever height was set last. The waypoint table stands
// apart: "wpstart" clears it and fills one record.
float automap_grid[AUTOMAP_SIZE][AUTOMAP_SIZE];
float automap_reference_z;
WaypointCell automap_wpmap[WPMAP_SIZE][WPMAP_SIZE];
Waypoint automap_waypoints[MAX_WAYPOINTS];
int automap_frame_counter;
ConsoleVar minimap = {"minimap", "0"};
ConsoleVar telecheat_x = {"telecheat_x", "0"};
ConsoleVar telecheat_y = {"telecheat_y", "0"};
ConsoleVar telecheat_z = {"telecheat_z", "0"};

namespace {

constexpr float RANDOM_MAX = 32767.0f;
constexpr float FLOOR_RAISE = 16;
constexpr float LINK_MAX_DISTANCE = 190;
constexpr float LINK_STEP_HEIGHT = 16;
constexpr float LINK_SHORT_DROP = 32, LINK_LONG_DROP = 64;
constexpr float LINK_CLEARANCE = 64;
constexpr int CONTENTS_EMPTY_VALUE = -1;
constexpr float LINK_SHOW_PERCENT = 10;
constexpr int REBUILD_MIN_FRAMES = 50;

// 0 to 32767 inclusive, so dividing by RANDOM_MAX gives 0 to 1 with both ends possible.
float Random15() { return float(Rng_Next() & 0x7FFF); }

// The viewer: the view entity when its number is one the entity table holds.
const RenderEntity* Viewer()
{
    if (cl.viewentity < 0 || cl.viewentity >= MAX_CLIENT_ENTITIES)
        return nullptr;
    return &client_entities[cl.viewentity];
}

// Callers test the float before truncating it: int(-0.5) is 0, so a position just off the map
// would otherwise pass as cell 0.
int InGrid(float value) { return value >= 0 && value < AUTOMAP_SIZE; }

void DrawViewerMarker(float mx, float my)
{
    const int x = int(mx), y = int(my);
    const int offsets[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& offset : offsets)
        automap_plotter.point(float(x + offset[0]), float(y + offset[1]), 1, 1, 1);
}

// Refreshes one random cell within two cells of the viewer on each axis, so the surroundings fill
// in over many frames at the cost of one trace each.
void ResampleNearViewer(float mx, float my)
{
    const float r1 = mx - 2 + Random15() * 4 / RANDOM_MAX;
    const float r2 = my - 2 + Random15() * 4 / RANDOM_MAX;
    // Undoes the mirroring of map x. World x 1000 gives map x 75, and 200 - 75 is cell 125, whose
    // world x is 40 * 125 - 4000 = 1000.
    const float i = AUTOMAP_SIZE - r1;
    if (InGrid(i) && InGrid(r2))
        Automap_SampleCell(int(i), int(r2));
}

void RebuildOverUnknownGround(float mx, float my)
{
    // Counted before the grid test, so frames spent off the map also bring the next rebuild
    // closer.
    automap_frame_counter++;
    const float i = AUTOMAP_SIZE - mx;
    if (!InGrid(i) || !InGrid(my))
        return;
    // A full rebuild costs 40000 traces, so it needs more than 50 calls since the last one and
    // then wins a roll about half the time. A value of 1 means the trace under the viewer's cell
    // met nothing.
    if (automap_grid[int(i)][int(my)] == 1 && Random15() * 10 / RANDOM_MAX < 5 &&
        automap_frame_counter > REBUILD_MIN_FRAMES) {
        automap_frame_counter = 0;
        Automap_Run_f();
    }
}

}  // namespace

AutomapPlotter automap_plotter = {Draw_BeginPoints, Draw_Point, Draw_EndPoints};

// The fraction doubles as the grey level: from height 0, a floor at -1024 is a quarter of the way
// to -4096 and gives 0.25. Nearer floors are therefore darker.
float Automap_TraceDown(float x, float y)
{
    Vector3 impact{}, normal{};
    return ChaseCam_TraceAll(Vector3{x, y, automap_reference_z}, Vector3{x, y, AUTOMAP_FLOOR_Z},
                             &impact, &normal);
}

void Automap_SampleCell(int i, int j)
{
    if (i < 0 || i >= AUTOMAP_SIZE || j < 0 || j >= AUTOMAP_SIZE)
        return;
    automap_grid[i][j] = Automap_TraceDown(float(AUTOMAP_CELL * i + AUTOMAP_ORIGIN),
                                           float(AUTOMAP_CELL * j + AUTOMAP_ORIGIN));
}

float Automap_CellValue(int i, int j)
{
    if (i < 0 || i >= AUTOMAP_SIZE || j < 0 || j >= AUTOMAP_SIZE)
        return 1;
    return automap_grid[i][j];
}

void Automap_Build()
{
    // Without a viewer the previous height stays in use and the grid is still refilled.
    if (const RenderEntity* viewer = Viewer())
        automap_reference_z = viewer->origin.z;
    for (int i = 0; i < AUTOMAP_SIZE; i++)
        for (int j = 0; j < AUTOMAP_SIZE; j++)
            Automap_SampleCell(i, j);
}

void Automap_GreyVertex(float x, float y, float level) { automap_plotter.point(x, y, level, level, level); }

// Converts in place and keeps the fraction, so callers truncate for a cell. World (1000, -2000)
// becomes (75, 50).
void Automap_WorldToMap(float* x, float* y)
{
    *x = AUTOMAP_SIZE - (*x - AUTOMAP_ORIGIN) / AUTOMAP_CELL;
    *y = (*y - AUTOMAP_ORIGIN) / AUTOMAP_CELL;
}

void Automap_Draw()
{
    // Runs ahead of the mode test, so walk links keep growing and showing while the map itself is
    // switched off.
    Automap_UpdateWaypointMap();
    const float mode = minimap.value;
    if (mode == 0)
        return;
    automap_plotter.begin();
    // Cells at exactly 1 are left undrawn. A grid that has not been filled yet holds 0, which
    // draws as black.
    for (int i = 0; i < AUTOMAP_SIZE; i++)
        for (int j = 0; j < AUTOMAP_SIZE; j++)
            if (automap_grid[i][j] != 1)
                Automap_GreyVertex(float(AUTOMAP_SIZE - i), float(j), automap_grid[i][j]);
    const RenderEntity* viewer = Viewer();
    float mx = 0, my = 0;
    if (viewer) {
        mx = viewer->origin.x;
        my = viewer->origin.y;
        Automap_WorldToMap(&mx, &my);
        DrawViewerMarker(mx, my);
    }
    // Closed before the viewer test so that each begin has its end, and before any resampling,
    // which therefore shows up in the next draw.
    automap_plotter.end();
    if (!viewer)
        return;
    if (mode == 2) {
        // Mode 2 moves the reference height with the viewer. Cells not yet resampled keep
        // fractions measured from an older height.
        automap_reference_z = viewer->origin.z;
        ResampleNearViewer(mx, my);
    } else if (mode == 3) {
        RebuildOverUnknownGround(mx, my);
    }
}

void Automap_Run_f()
{
    // The walk grid build does not set the reference height itself, so an automap build or mode 2
    // has to come first for it to start from the viewer's level.
    if (minimap.value >= 5) {
        Console_Printf("filling wpmap..\n");
        Automap_BuildWaypointMap();
    } else {
        Console_Printf("filling automap..\n");
        Automap_Build();
    }
}

// ---------------------------------------------------------------------------------------------
// The walk grid.

void Automap_SampleWaypointCell(int a, int b)
{
    if (a < 0 || a >= WPMAP_SIZE || b < 0 || b >= WPMAP_SIZE)
        return;
    WaypointCell& cell = automap_wpmap[a][b];
    // Drops this cell's own links. Neighbours may still point here, which stays valid because the
    // cells live in a static array.
    cell.link_count = 0;
    cell.position = Vector3{float(WPMAP_CELL * a + WPMAP_ORIGIN), float(WPMAP_CELL * b + WPMAP_ORIGIN),
                            automap_reference_z};
    Vector3 impact{}, normal{};
    const Vector3 below{cell.position.x, cell.position.y, AUTOMAP_FLOOR_Z};
    const float fraction = ChaseCam_TraceAll(cell.position, below, &impact, &normal);
    cell.has_floor = fraction == 1 ? 0 : 1;
    // The raised point is what links are traced between, which keeps those lines off the floor
    // surface itself.
    cell.floor = Vector3{impact.x, impact.y, impact.z + FLOOR_RAISE};
    cell.normal_sum = normal.x + normal.y + normal.z;
}

void Automap_BuildWaypointMap()
{
    for (int a = 0; a < WPMAP_SIZE; a++)
        for (int b = 0; b < WPMAP_SIZE; b++)
            Automap_SampleWaypointCell(a, b);
}

// Tests run in order: both floors exist, a clear line between them, a short enough distance,
// ground under the midpoint, and open space around the neighbour. That last test looks at the
// neighbour alone, so swapping the arguments can change the answer.
int Automap_CanLinkCells(const WaypointCell* cell, const WaypointCell* neighbour)
{
    if (!cell || !neighbour || !cell->has_floor || !neighbour->has_floor)
        return 0;
    const Vector3& from = cell->floor;
    const Vector3& to = neighbour->floor;
    Vector3 impact{}, normal{};
    if (ChaseCam_TraceAll(from, to, &impact, &normal) < 1)
        return 0;
    const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    // Straight neighbours lie 160 apart, which leaves room for about 102 units of height
    // difference.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > LINK_MAX_DISTANCE)
        return 0;
    // Steeper pairs get the shorter probe. Floor points at 0 and 40 have their midpoint at 20 and
    // are probed down to -12; a level pair at 0 is probed down to -64.
    const float drop = std::fabs(dz) > LINK_STEP_HEIGHT ? LINK_SHORT_DROP : LINK_LONG_DROP;
    const Vector3 middle{(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, (from.z + to.z) * 0.5f};
    const Vector3 below{middle.x, middle.y, middle.z - drop};
    if (ChaseCam_TraceAll(middle, below, &impact, &normal) == 1)
        return 0;  // a gap between the two floors
    const float corners[4][2] = {{LINK_CLEARANCE, LINK_CLEARANCE},
                                 {-LINK_CLEARANCE, -LINK_CLEARANCE},
                                 {-LINK_CLEARANCE, LINK_CLEARANCE},
                                 {LINK_CLEARANCE, -LINK_CLEARANCE}};
    for (const auto& corner : corners)
        if (CL_PointContents(Vector3{to.x + corner[0], to.y + corner[1], to.z}) != CONTENTS_EMPTY_VALUE)
            return 0;
    return 1;
}

// A full list drops the new link silently. Each side has its own limit, so a pair can end up
// linked in one direction.
void Automap_AddCellLink(WaypointCell* cell, WaypointCell* neighbour)
{
    if (cell->link_count < WPMAP_MAX_LINKS)
        cell->links[cell->link_count++] = neighbour;
}

void Automap_LinkRandomCell()
{
    // 1 + 0..47.99: a cell off the edge, so every neighbour is inside the grid.
    const int a = int(1 + Random15() * 0.0014648885f);
    const int b = int(1 + Random15() * 0.0014648885f);
    // Holds a and b to 1..48, so the steps of one below stay inside 0..49.
    if (a < 1 || a > WPMAP_SIZE - 2 || b < 1 || b > WPMAP_SIZE - 2)
        return;
    const int neighbours[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {1, -1},
                                  {1, 0},   {1, 1},  {0, -1}, {0, 1}};
    WaypointCell* cell = &automap_wpmap[a][b];
    for (const auto& step : neighbours) {
        WaypointCell* neighbour = &automap_wpmap[a + step[0]][b + step[1]];
        // Tested from the chosen cell's side and then recorded on both. Picking the same cell
        // again adds the same links again until the lists are full.
        if (Automap_CanLinkCells(cell, neighbour)) {
            Automap_AddCellLink(cell, neighbour);
            Automap_AddCellLink(neighbour, cell);
        }
    }
}

void Automap_DrawCellLinks(const WaypointCell* cell)
{
    if (!cell->has_floor || cell->link_count <= 0)
        return;
    const Vector3 white{255, 255, 255};
    for (int k = 0; k < cell->link_count && k < WPMAP_MAX_LINKS; k++)
        if (Random15() * 100 / RANDOM_MAX < LINK_SHOW_PERCENT)
            HazeFx_ColouredLine(cell->floor, cell->links[k]->floor, white);
}

void Automap_UpdateWaypointMap()
{
    // An unbuilt walk grid has no floors, so no links form and the drawing pass leaves each cell
    // at once.
    Automap_LinkRandomCell();
    for (int a = 0; a < WPMAP_SIZE; a++)
        for (int b = 0; b < WPMAP_SIZE; b++)
            Automap_DrawCellLinks(&automap_wpmap[a][b]);
}

// ---------------------------------------------------------------------------------------------
// Waypoints.

void Automap_FreeWaypoint(int number)
{
    if (number < 1 || number >= MAX_WAYPOINTS)
        return;
    automap_waypoints[number].free = 1;
    automap_waypoints[number].link = 0;
    automap_waypoints[number].counter = 0;
}

// Needed before the first slot is taken: a zeroed record has free at 0 and would count as
// occupied.
void Automap_ClearWaypoints()
{
    for (int k = 1; k < MAX_WAYPOINTS; k++)
        Automap_FreeWaypoint(k);
}

// Returns the lowest free record, or evicts a random one when the table is full. The slot stays
// marked free until Automap_SetWaypoint fills it, so two calls in a row can return the same
// number.
int Automap_TakeWaypointSlot()
{
    for (int k = 1; k < MAX_WAYPOINTS; k++)
        if (automap_waypoints[k].free)
            return k;
    int k = int(1 + Random15() * 0.006042665f);
    if (k < 1 || k >= MAX_WAYPOINTS)
        k = 1;
    Automap_FreeWaypoint(k);
    return k;
}

// Leaves link and counter alone; they are 0 when the slot came from Automap_TakeWaypointSlot.
void Automap_SetWaypoint(int number, const Vector3& a, const Vector3& b)
{
    if (number < 1 || number >= MAX_WAYPOINTS)
        return;
    automap_waypoints[number].point_a = a;
    automap_waypoints[number].point_b = b;
    automap_waypoints[number].free = 0;
}

void Automap_WaypointStart_f()
{
    Console_Printf("Init WP Matrix\n");
    Automap_ClearWaypoints();
    // The table has just been cleared, so this is record 1.
    const int k = Automap_TakeWaypointSlot();
    const RenderEntity* viewer = Viewer();
    const Vector3 a = viewer ? viewer->origin : Vector3{};
    const Vector3 b{telecheat_x.value, telecheat_y.value, telecheat_z.value};
    Automap_SetWaypoint(k, a, b);
}

void Automap_RegisterCommands()
{
    // The scripted menus' start-up registers `minimap` too (in the engine they come first); one
    // registration is enough.
    if (!Cvar_Lookup(minimap.name))
        Cvar_RegisterVariable(&minimap);
    Cmd_AddCommand("runautomap", Automap_Run_f);
    Cmd_AddCommand("wpstart", Automap_WaypointStart_f);
}
