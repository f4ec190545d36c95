// World collision against the heightmap terrain (see sv_terrain.h): a box move whose end lies
// below the ground is raised onto it.
// Mended here: a height scale of 0 or below leaves traces alone (it lowered the "raised" end
// past the move's end).
// Depends on: the terrain record, the server's world model, the trace record.
#include "server/sv_terrain.h"

#include <cmath>

#include "common/collision.h"
#include "common/model_table.h"
#include "common/terrain_record.h"
#include "server/server_state.h"

namespace {

// A raised end lies this far (in height steps) above its standing level, so that truncating
// its height cell on the next move does not put it back into the ground.
constexpr float TERRAIN_STAND_LIFT = 1.0f / 64;


struct TerrainCell {
    int x, y;
    float level;  // the point's height cell (truncated)
    int ground;   // the terrain's height there
};

// The grid cell of a box at point p (its mins subtracted, as the trace has always measured);
// 0 when it lies outside the grid.
int CellAt(const TerrainRecord* t, const Vector3& p, const Vector3& mins, TerrainCell* cell)
{
    const float fx = (p.x - t->origin.x - mins.x) / t->scale.x;
    const float fy = (p.y - t->origin.y - mins.y) / t->scale.y;
    // Written so that NaN is outside too.
    if (!(fx >= 0 && fx < TERRAIN_GRID_SIDE && fy >= 0 && fy < TERRAIN_GRID_SIDE))
        return 0;
    cell->x = int(fx);
    cell->y = int(fy);
    cell->level = std::trunc((p.z - t->origin.z - mins.z) / t->scale.z);
    cell->ground = t->heights[cell->x * TERRAIN_GRID_SIDE + cell->y];
    return 1;
}

int BelowStandingLevel(const TerrainCell& cell) { return cell.level < float(cell.ground + TERRAIN_STAND_HEIGHT); }

// The fraction of the move that ends at the raised end. A downward move stops where its drop
// reaches the raised height; a level or climbing one made its whole way across and was only
// lifted, so it keeps the largest fraction below 1 (a hit, but no distance lost).
float RaisedFraction(const Vector3& start, const Vector3& end, const Vector3& raised)
{
    const float drop = start.z - end.z;
    const float drop_to_raised = start.z - raised.z;
    if (drop > 0 && drop_to_raised >= 0)
        return drop_to_raised / drop;
    return std::nextafter(1.0f, 0.0f);
}

}  // namespace

void Terrain_ClipTrace(Edict*, const Vector3& start, const Vector3& mins, const Vector3&, const Vector3& end,
                       TraceResult* trace)
{
    ModelRecord* world = server_state.worldmodel;
    if (!trace || !world || !world->terrain)
        return;
    const TerrainRecord* t = world->terrain;
    // A height scale of 0 or below (or not a number) has no up for a box to be raised to: the
    // "raised" end would lie past the requested one, with a fraction above 1 (infinite for a
    // move of a hair's drop).
    if (t->scale.x == 0 || t->scale.y == 0 || !(t->scale.z > 0))
        return;
    TerrainCell at_end;
    if (!CellAt(t, end, mins, &at_end))
        return;

    trace->allsolid = 0;
    TerrainCell at_start;
    if (CellAt(t, start, mins, &at_start) && BelowStandingLevel(at_start)) {
        trace->allsolid = 1;
        trace->startsolid = 1;
    }
    if (!BelowStandingLevel(at_end)) {
        trace->allsolid = 0;
        return;
    }
    // The box stands where its measured point is TERRAIN_STAND_HEIGHT steps above the ground.
    Vector3 raised = end;
    raised.z = t->origin.z + mins.z + (float(at_end.ground + TERRAIN_STAND_HEIGHT) + TERRAIN_STAND_LIFT) * t->scale.z;
    trace->fraction = RaisedFraction(start, end, raised);
    trace->endpos = raised;
    trace->plane_normal = {0, 0, 1};
    trace->plane_dist = raised.z;
}
