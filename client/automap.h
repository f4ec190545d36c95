// Automap and waypoints: a small top-down map of the level built on the client by tracing
// straight down through the world on a 200 x 200 grid of 40-unit cells and drawn as grey
// points in the top-left corner (mirrored in x) with the viewer marked; a coarser 50 x 50 walk
// grid whose cells are linked to walkable neighbours a little every frame, the links shown as
// short-lived white line particles; and a table of waypoint records seeded by "wpstart".
// Switched by the cvar `minimap` (0 off; 2 re-samples near the viewer; 3 rebuilds over unknown
// ground; 5 or more: "runautomap" builds the walk grid instead).
// Depends on: the chase camera's world trace, the client's point contents, the haze line
// particles, the client entities (the view entity), cvars and commands, the console.
#pragma once
#include "foundation/cvar.h"
#include "foundation/mathlib.h"

constexpr int AUTOMAP_SIZE = 200;         // cells per side
constexpr int AUTOMAP_CELL = 40;          // world units per cell
constexpr int AUTOMAP_ORIGIN = -4000;     // world x and y of cell 0
constexpr float AUTOMAP_FLOOR_Z = -4096;  // every downward trace ends here
constexpr int WPMAP_SIZE = 50;
constexpr int WPMAP_CELL = 160;
constexpr int WPMAP_ORIGIN = -8000;
constexpr int WPMAP_MAX_LINKS = 8;
constexpr int MAX_WAYPOINTS = 200;  // records 1..199; 0 means none

// The automap's switch (see above). Registered by Automap_RegisterCommands and by the scripted
// menus' start-up, whichever runs first.
extern ConsoleVar minimap;

// Trace fraction per cell (1: no floor below the reference height).
extern float automap_grid[AUTOMAP_SIZE][AUTOMAP_SIZE];
// The view entity's origin z at the last build (also the walk grid's height).
extern float automap_reference_z;

struct WaypointCell {
    Vector3 position;
    Vector3 floor;     // the impact of the downward trace, raised by 16
    int has_floor;
    float normal_sum;  // nx + ny + nz of the floor's plane
    WaypointCell* links[WPMAP_MAX_LINKS];  // duplicates allowed
    int link_count;
};
extern WaypointCell automap_wpmap[WPMAP_SIZE][WPMAP_SIZE];

struct Waypoint {
    Vector3 point_a, point_b;
    int link;
    int counter;
    int free;
};
extern Waypoint automap_waypoints[MAX_WAYPOINTS];
extern int automap_frame_counter;
// The waypoint start the automap measures from; the "telecheat" commands set them and the
// host commands register them.
extern ConsoleVar telecheat_x, telecheat_y, telecheat_z;

// Console commands "runautomap" and "wpstart", and the registration of them and of `minimap`
// (called by the scripted menus' start-up).
void Automap_Run_f();
void Automap_WaypointStart_f();
void Automap_RegisterCommands();

// Every frame, from the scripted menus' drawing.
void Automap_Draw();

float Automap_TraceDown(float x, float y);
void Automap_SampleCell(int i, int j);
float Automap_CellValue(int i, int j);  // 1 outside the grid
void Automap_Build();
void Automap_GreyVertex(float x, float y, float level);
void Automap_WorldToMap(float* x, float* y);

void Automap_SampleWaypointCell(int a, int b);
void Automap_BuildWaypointMap();
int Automap_CanLinkCells(const WaypointCell* cell, const WaypointCell* neighbour);
void Automap_AddCellLink(WaypointCell* cell, WaypointCell* neighbour);
void Automap_LinkRandomCell();
void Automap_DrawCellLinks(const WaypointCell* cell);
void Automap_UpdateWaypointMap();

void Automap_FreeWaypoint(int number);
void Automap_ClearWaypoints();
int Automap_TakeWaypointSlot();
void Automap_SetWaypoint(int number, const Vector3& a, const Vector3& b);

// Where the points go: OpenGL points by default (skipped without a context); a test puts its
// own here to see what is drawn.
struct AutomapPlotter {
    void (*begin)();
    void (*point)(float x, float y, float red, float green, float blue);
    void (*end)();
};
extern AutomapPlotter automap_plotter;
