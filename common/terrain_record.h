// The heightmap terrain's record: the grid, its placement and scale. The renderer loads and
// draws it (render/terrain.h); world collision clips moves against it (server/sv_terrain.h).
// Owns: the record's type and the grid's constants (types only).
// Depends on: the vector type.
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

// The grid's side in cells and the exact size of a terrain file (heights column by column:
// the height at (x, y) is byte x * TERRAIN_GRID_SIDE + y).
constexpr int TERRAIN_GRID_SIDE = 514;
constexpr int TERRAIN_FILE_BYTES = TERRAIN_GRID_SIDE * TERRAIN_GRID_SIDE;
// Bytes of the stored name with its zero.
constexpr int TERRAIN_NAME_BYTES = 256;
// The drawn grid's end: the last row and column are only ever reached as a strip's far edge.
constexpr int TERRAIN_DRAWN_END = TERRAIN_GRID_SIDE - 2;
// How many height steps above the ground a box stands.
constexpr int TERRAIN_STAND_HEIGHT = 42;

struct TerrainRecord {
    char name[TERRAIN_NAME_BYTES];  // the path last given to "loadenv"
    float mins[3], maxs[3];
    int width, height;  // in cells
    uint8_t heights[TERRAIN_FILE_BYTES];
    Vector3 angles, origin, scale;
    float texture_scale, detail_scale;
    int texture, detail_texture;
};

