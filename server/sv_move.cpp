// Monster movement: the game program moves monsters one step at a time through two built-ins
// (a step in a given yaw and a step toward the goal). A step follows floors and stairs, keeps
// flyers and swimmers at a sensible height and in their medium, refuses steps off ledges, and
// picks a new chase direction when the straight way is blocked (refined by `mod_smartroute`:
// in-between headings, random ones near the wanted one, and a program function that may
// choose). Random choices come from the shared generator, so a seeded run repeats.
#include "server/server.h"

#include <cmath>
#include <cstdlib>

#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "server/progs/pr_builtins.h"
#include "server/world.h"

// "No direction".
static constexpr float DI_NODIR = -1;
// Globals through which the route function gets and returns its two headings.
static constexpr int ROUTE_GLOBAL_D1 = 75;
static constexpr int ROUTE_GLOBAL_D2 = 76;

static EntityFields* Fields(Edict* entity)
{
    return ED_Fields(entity);
}

void SV_SetPartialGround(Edict* entity)
{
    EntityFields* fields = Fields(entity);
    fields->flags = float(int(fields->flags) | FL_PARTIALGROUND);
}

int SV_HasFooting(Edict* entity)
{
    EntityFields* fields = Fields(entity);
    const Vector3 mins = Math_Add(fields->origin, fields->mins);
    const Vector3 maxs = Math_Add(fields->origin, fields->maxs);

    // Quick test: all four bottom corners over solid ground.
    Vector3 start;
    start.z = mins.z - 1;
    bool all_solid = true;
    for (int x = 0; x <= 1 && all_solid; x++)
        for (int y = 0; y <= 1 && all_solid; y++) {
            start.x = x ? maxs.x : mins.x;
            start.y = y ? maxs.y : mins.y;
            if (SV_WorldContents(start) != CONTENTS_SOLID)
                all_solid = false;
        }
    if (all_solid)
        return 1;

    // The real test: the floor under the middle, and no corner much lower than it.
    const float stepsize = sv_stepsize.value;
    const Vector3 zero = {0, 0, 0};
    start = {(mins.x + maxs.x) * 0.5f, (mins.y + maxs.y) * 0.5f, mins.z};
    Vector3 stop = {start.x, start.y, start.z - 2 * stepsize};
    TraceResult trace = SV_TraceBox(start, zero, zero, stop, MOVE_NOMONSTERS, entity);
    if (trace.fraction == 1.0f)
        return 0;
    const float mid = trace.endpos.z;
    for (int x = 0; x <= 1; x++)
        for (int y = 0; y <= 1; y++) {
            start.x = stop.x = x ? maxs.x : mins.x;
            start.y = stop.y = y ? maxs.y : mins.y;
            trace = SV_TraceBox(start, zero, zero, stop, MOVE_NOMONSTERS, entity);
            if (trace.fraction == 1.0f || mid - trace.endpos.z > stepsize)
                return 0;
        }
    return 1;
}

int SV_TryMonsterStep(Edict* entity, const Vector3& move, int relink)
{
    EntityFields* fields = Fields(entity);
    const int flags = int(fields->flags);

    if (flags & (FL_FLY | FL_SWIM)) {
        const bool has_enemy = fields->enemy != 0;
        for (int attempt = 0; attempt < 2; attempt++) {
            Vector3 neworg = Math_Add(fields->origin, move);
            if (attempt == 0 && has_enemy) {
                // Keep a flyer or swimmer between 30 and 40 units above its enemy.
                const float dz = fields->origin.z - Fields(PROG_TO_EDICT(fields->enemy))->origin.z;
                if (dz > 40)
                    neworg.z -= 8;
                if (dz < 30)
                    neworg.z += 8;
            }
            const TraceResult trace =
                SV_TraceBox(fields->origin, fields->mins, fields->maxs, neworg, MOVE_NORMAL, entity);
            if (trace.fraction == 1.0f) {
                if ((flags & FL_SWIM) && SV_WorldContents(trace.endpos) == CONTENTS_EMPTY)
                    return 0;  // a swimmer may not leave the water
                fields->origin = trace.endpos;
                if (relink)
                    SV_LinkIntoArea(entity, 1);
                return 1;
            }
            if (!has_enemy)
                break;
        }
        return 0;
    }

    // Walkers: from a step above the move down to a step below it.
    const float stepsize = sv_stepsize.value;
    Vector3 neworg = Math_Add(fields->origin, move);
    neworg.z += stepsize;
    Vector3 end = neworg;
    end.z -= stepsize * 2;
    TraceResult trace = SV_TraceBox(neworg, fields->mins, fields->maxs, end, MOVE_NORMAL, entity);
    if (trace.allsolid)
        return 0;
    if (trace.startsolid) {
        neworg.z -= stepsize;
        trace = SV_TraceBox(neworg, fields->mins, fields->maxs, end, MOVE_NORMAL, entity);
        if (trace.allsolid || trace.startsolid)
            return 0;
    }
    if (trace.fraction == 1.0f) {
        // Nothing under the box: only a monster already partly off the ground walks on.
        if (flags & FL_PARTIALGROUND) {
            fields->origin = Math_Add(fields->origin, move);
            if (relink)
                SV_LinkIntoArea(entity, 1);
            fields->flags = float(int(fields->flags) & ~FL_ONGROUND);
            return 1;
        }
        return 0;
    }

    const Vector3 oldorg = fields->origin;
    fields->origin = trace.endpos;
    if (!SV_HasFooting(entity)) {
        if (flags & FL_PARTIALGROUND) {
            // Already hanging over an edge: the move stands, so it can get back on firm ground.
            if (relink)
                SV_LinkIntoArea(entity, 1);
            return 1;
        }
        fields->origin = oldorg;
        return 0;
    }
    fields->flags = float(int(fields->flags) & ~FL_PARTIALGROUND);
    fields->groundentity = EDICT_TO_PROG(trace.ent ? trace.ent : EDICT_NUM(0));
    if (relink)
        SV_LinkIntoArea(entity, 1);
    return 1;
}

int SV_StepInDirection(Edict* entity, float yaw, float distance)
{
    EntityFields* fields = Fields(entity);
    fields->ideal_yaw = yaw;
    const int32_t saved_self = pr_global_struct->self;
    pr_global_struct->self = EDICT_TO_PROG(entity);
    PF_TurnToIdealYaw();
    pr_global_struct->self = saved_self;

    const float radians = yaw * float(M_PI) * 2 / 360;
    const Vector3 move = {std::cos(radians) * distance, std::sin(radians) * distance, 0};
    const Vector3 oldorigin = fields->origin;
    if (SV_TryMonsterStep(entity, move, 0)) {
        const float delta = fields->angles.y - fields->ideal_yaw;
        if (delta > 45 && delta < 315)
            fields->origin = oldorigin;  // not turned far enough: only turn this time
        SV_LinkIntoArea(entity, 1);
        return 1;
    }
    SV_LinkIntoArea(entity, 1);
    return 0;
}

int SV_WithinReach(Edict* entity, Edict* goal, float distance)
{
    const EntityFields* e = Fields(entity);
    const EntityFields* g = Fields(goal);
    for (int i = 0; i < 3; i++) {
        if (g->absmin[i] > e->absmax[i] + distance)
            return 0;
        if (g->absmax[i] < e->absmin[i] - distance)
            return 0;
    }
    return 1;
}

// A heading tried when set and not straight back.
static bool TryHeading(Edict* entity, float heading, float turnaround, float distance)
{
    return heading != DI_NODIR && heading != turnaround &&
           SV_StepInDirection(entity, heading, distance);
}

// A random fraction of span (0..span) drawn from the shared generator.
static float RandomSpan(float span)
{
    return float(Rng_Next()) * span / 32767.0f;
}

void SV_PickChaseDirection(Edict* entity, Edict* goal, float distance)
{
    EntityFields* fields = Fields(entity);
    const float olddir = Math_WrapAngle(float(int(fields->ideal_yaw / 45) * 45));
    const float turnaround = Math_WrapAngle(olddir - 180);

    const EntityFields* target = Fields(goal);
    const float deltax = target->origin.x - fields->origin.x;
    const float deltay = target->origin.y - fields->origin.y;
    float d1 = deltax > 10 ? 0 : deltax < -10 ? 180 : DI_NODIR;
    float d2 = deltay < -10 ? 270 : deltay > 10 ? 90 : DI_NODIR;
    const float smartroute = mod_smartroute.value;

    if (d1 != DI_NODIR && d2 != DI_NODIR) {
        const int quadrant = (d1 == 0 ? 0 : 2) + (d2 == 90 ? 0 : 1);  // (0,90) (0,270) (180,90) (180,270)
        static const float fine[4] = {23, 337, 157, 203};
        static const float diagonal[4] = {45, 315, 135, 225};
        static const float wide[4] = {67, 293, 113, 247};
        if (smartroute > 2 && TryHeading(entity, fine[quadrant], turnaround, distance))
            return;
        if (TryHeading(entity, diagonal[quadrant], turnaround, distance))
            return;
        if (smartroute) {
            if (TryHeading(entity, wide[quadrant], turnaround, distance))
                return;
            static const float random_base[4] = {22, 293, 113, 203};
            const float span = quadrant == 0 ? 45.0f : 44.0f;
            if (TryHeading(entity, random_base[quadrant] + RandomSpan(span), turnaround, distance))
                return;
        }
    }

    if ((Rng_Next() & 3) & 1 || std::abs(int(deltay)) > std::abs(int(deltax))) {
        const float swap = d1;
        d1 = d2;
        d2 = swap;
    }
    if (TryHeading(entity, d1, turnaround, distance))
        return;
    if (TryHeading(entity, d2, turnaround, distance))
        return;

    if (smartroute && fields->blocked) {
        // The program may choose the way round.
        const int32_t saved_self = pr_global_struct->self;
        pr_global_struct->self = EDICT_TO_PROG(entity);
        pr_globals[ROUTE_GLOBAL_D1].f = d1;
        pr_globals[ROUTE_GLOBAL_D2].f = d2;
        PR_ExecuteProgram(fields->blocked);
        d1 = pr_globals[ROUTE_GLOBAL_D1].f;
        d2 = pr_globals[ROUTE_GLOBAL_D2].f;
        pr_global_struct->self = saved_self;
        if (entity->free)
            return;
        fields = Fields(entity);
        if (d2 != DI_NODIR && SV_StepInDirection(entity, d2, distance))
            return;
    }

    // No direct way: the old heading, then a sweep, then straight back.
    if (olddir != DI_NODIR && SV_StepInDirection(entity, olddir, distance))
        return;
    if (Rng_Next() & 1) {
        for (int heading = 0; heading <= 315; heading += 22)
            if (TryHeading(entity, float(heading), turnaround, distance))
                return;
    } else {
        for (int heading = 315; heading >= 0; heading -= 22)
            if (TryHeading(entity, float(heading), turnaround, distance))
                return;
    }
    if (turnaround != DI_NODIR && SV_StepInDirection(entity, turnaround, distance))
        return;

    fields->ideal_yaw = olddir;  // cannot move
    if (!SV_HasFooting(entity))
        SV_SetPartialGround(entity);
}

void SV_StepTowardGoal()
{
    Edict* entity = PROG_TO_EDICT(pr_global_struct->self);
    EntityFields* fields = Fields(entity);
    Edict* goal = PROG_TO_EDICT(fields->goalentity);
    const float distance = PR_ParmFloat(0);
    PR_ReturnFloat(0);

    if (!(int(fields->flags) & (FL_ONGROUND | FL_FLY | FL_SWIM)))
        return;  // in the air
    if (fields->enemy != 0 && SV_WithinReach(entity, goal, distance))
        return;
    if ((Rng_Next() & 3) == 1 || !SV_StepInDirection(entity, fields->ideal_yaw, distance))
        SV_PickChaseDirection(entity, goal, distance);
}
