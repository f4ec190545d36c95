// Heightmap terrain: one outdoor ground at a time, a raw 514 x 514 grid of height bytes that
// "loadenv" reads and hangs on the client's world model. The scene draws it as textured strips
// with a blended detail pass, placed and scaled by the archived env_ cvars read every frame;
// world collision lets boxes stand on it. Because it hangs on the client's world model, a
// dedicated server (which has none) never has a terrain.
// Depends on: cvars and commands, the console, the file system, the model table, the client
// (world model), the server (world model, for collision), the texture manager, OpenGL.
#pragma once

#include <cstdint>

#include "common/terrain_record.h"
#include "foundation/mathlib.h"
#include "server/sv_terrain.h"  // the collision

struct ConsoleVar;
struct Edict;
struct ModelRecord;

// The one terrain record (attached or not).
extern TerrainRecord terrain_record;

extern ConsoleVar env_dist, env_detaildist, env_x, env_y, env_z, env_sx, env_sy, env_sz, env_stex,
    env_sdetail;

// The ten cvars and the command "loadenv"; called by host start-up for every role.
void Terrain_Startup();
// "loadenv" [name]: shows the stored name, or loads that terrain.
void Terrain_Loadenv_f();
// Stores the name and loads the file; a missing file or one of another size than
// TERRAIN_FILE_BYTES prints "----- NO buff -----" and keeps the old terrain.
void Terrain_LoadFile(const char* path);
// Reports and attaches a heightmap of TERRAIN_FILE_BYTES bytes to the world model.
void Terrain_Attach(ModelRecord* world, const uint8_t* data);
// Fills the record (placement and scale from the cvars, both textures, the heights) and hangs
// it on the world model; nothing without a world model.
void Terrain_LoadHeightmap(ModelRecord* world, const uint8_t* data);

// The grid step of the drawing: (int)env_dist, at least 1.
int Terrain_Step();
// The vertex range Terrain_DrawGrid covers along one axis between from and to: the first
// multiple of step above from and the last one below to; empty when first > last.
struct TerrainRange {
    int first, last;
};
TerrainRange Terrain_GridRange(int from, int to, int step);

// Draws the terrain of the client's world model (nothing without one).
void Terrain_Draw();
// The two passes (terrain texture, then the blended detail texture) over a part of the grid.
void Terrain_DrawGrid(const TerrainRecord* terrain, int x_from, int x_to, int y_from, int y_to, int step);
