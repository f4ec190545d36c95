// Physics: one server frame moves every entity in use by its movetype and runs the program's
// think, touch and blocked functions at the right moments, then advances the level time.
// Players are moved by their commands first (sv_user.cpp) and then by the client branch here.
// Pushers (doors, platforms) carry what stands on them and put everything back when blocked.
// Contents probes (water level, water transitions) use the server's own world model.
#include "common/model_table.h"
#include "server/server.h"

#include <cmath>
#include <cstring>

#include "common/local_client.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/rng.h"
#include "foundation/cvar.h"
#include "server/progs/pr_strings.h"
#include "server/world.h"

// Velocity components this close to 0 after clipping become 0.
static constexpr float STOP_EPSILON = 0.1f;
// A surface whose normal rises more than this is a floor.
static constexpr float FLOOR_NORMAL_Z = 0.7f;
// The number of times one SV_FlyMove may trace, hit something and turn aside. Movement still left
// after the fourth hit is dropped for this frame.
static constexpr int FLYMOVE_BUMPS = 4;
// Room for the surfaces touched at one spot. Each bump adds at most one, so with four bumps the
// list cannot fill up.
static constexpr int FLYMOVE_PLANES = 20;

static float FrameTime()
{
    return float(host_delta);
}

static Edict* WorldEdict()
{
    return EDICT_NUM(0);
}

static int MoveTypeOf(Edict* entity)
{
    return int(ED_Fields(entity)->movetype);
}

static const char* ClassName(const EntityFields* fields)
{
    // An entity without a classname yields an empty string, so the result can go straight to
    // strcmp and printf.
    const char* name = PR_GetStringOrNull(fields->classname);
    return name ? name : "";
}

static bool IsZero(const Vector3& v)
{
    // Exact comparison with no tolerance: a tiny leftover velocity still counts as moving, and so
    // does a NaN component.
    return !v.x && !v.y && !v.z;
}

// ---------------------------------------------------------------------------------------------
// Thinks and touches.

int SV_RunEdictThink(Edict* entity)
{
    // Returns 0 when the think freed the entity, and callers must then leave it alone; 1 also
    // covers "nothing was due". At level time 10.0 with a 0.05 frame, a nextthink of 10.03 runs
    // now, 10.07 waits, and 0 or less means no think is scheduled.
    EntityFields* fields = ED_Fields(entity);
    float thinktime = fields->nextthink;
    if (thinktime <= 0 || thinktime > server_state.time + FrameTime())
        return 1;
    // An overdue think is given the current level time, so the program never sees its clock run
    // behind the frame. One due later in the frame sees its own exact time.
    if (thinktime < server_state.time)
        thinktime = float(server_state.time);
    // Cleared before the call, because the think function commonly sets the next time itself.
    // Clearing it afterwards would wipe that out.
    fields->nextthink = 0;
    pr_global_struct->time = thinktime;
    pr_global_struct->self = EDICT_TO_PROG(entity);
    pr_global_struct->other = EDICT_TO_PROG(WorldEdict());
    PR_ExecuteProgram(fields->think);
    return !entity->free;
}

// An entity with any of these flag bits makes no impact effect: on the ground, not a target,
// and the program's bits 0x8 and 0x10, which the engine tests nowhere else.
static constexpr EntityFlagBits IMPACT_FLAG_8 = 0x8;
static constexpr EntityFlagBits IMPACT_FLAG_10 = 0x10;
static constexpr EntityFlagBits IMPACT_QUIET_FLAGS =
    FL_ONGROUND | IMPACT_FLAG_8 | IMPACT_FLAG_10 | FL_NOTARGET;

void SV_RunImpact(Edict* e1, Edict* e2)
{
    // An impact can happen in the middle of another function's work, such as a push, so self and
    // other are saved here and restored at the end. Either touch function may free either entity,
    // so callers check the free flag afterwards.
    const int32_t old_self = pr_global_struct->self;
    const int32_t old_other = pr_global_struct->other;
    pr_global_struct->time = float(server_state.time);

    EntityFields* f1 = ED_Fields(e1);
    if (f1->touch && f1->solid != SOLID_NONE) {
        pr_global_struct->self = EDICT_TO_PROG(e1);
        pr_global_struct->other = EDICT_TO_PROG(e2);
        PR_ExecuteProgram(f1->touch);
    }
    // Tested after the first touch has run, so a solid or touch value which that function changed
    // on the second entity already counts here.
    EntityFields* f2 = ED_Fields(e2);
    if (f2->touch && f2->solid != SOLID_NONE) {
        pr_global_struct->self = EDICT_TO_PROG(e2);
        pr_global_struct->other = EDICT_TO_PROG(e1);
        PR_ExecuteProgram(f2->touch);
    }
    // With "extra_fx" a listen server adds impact puffs, and a spike's ricochet, on its own
    // client; nothing of them reaches remote clients.
    if (LocalClient_ExtraEffects() != 0.0f &&
        int(f1->movetype) != MOVETYPE_THINKONLY && int(f2->movetype) != MOVETYPE_THINKONLY &&
        !(int(f1->flags) & IMPACT_QUIET_FLAGS) && int(f1->solid) % 2 == 0 &&
        int(f2->solid) % 2 == 0) {
        // The signed components are added up, not the speeds: (300, 0, -100) against a resting
        // entity gives 200 and shows puffs, while movement toward negative axes gives none.
        const int sum = int(float(int(f1->velocity.x + f1->velocity.y + f1->velocity.z)) +
                            f2->velocity.x + f2->velocity.y + f2->velocity.z);
        if (sum > 0) {
            LocalClient_ImpactPuffs(Math_Scale(Math_Add(f1->origin, f2->origin), 0.5f));
            LocalClient_ImpactPuffs(f1->origin);
            LocalClient_ImpactPuffs(f2->origin);
            if (!strcmp(ClassName(f1), "spike"))
                LocalClient_RicochetSound(f1->origin);
        }
    }
    pr_global_struct->self = old_self;
    pr_global_struct->other = old_other;
}

// ---------------------------------------------------------------------------------------------
// Velocity.

void SV_ClampVelocity(Edict* entity)
{
    // Bad components are replaced before the length is taken. With a NaN left in, the length would
    // be NaN too, the comparison below would be false and the limit would not apply.
    EntityFields* fields = ED_Fields(entity);
    for (int i = 0; i < 3; i++) {
        if (!std::isfinite(fields->velocity[i])) {
            Console_Printf("Got a NaN velocity on %s\n", ClassName(fields));
            fields->velocity[i] = 0;
        }
        if (!std::isfinite(fields->origin[i])) {
            Console_Printf("Got a NaN origin on %s\n", ClassName(fields));
            fields->origin[i] = 0;
        }
    }
    // Scaling the whole vector keeps its direction. With a limit of 2000, (3000, 4000, 0) has
    // length 5000 and becomes (1200, 1600, 0).
    const float speed = Math_Length(fields->velocity);
    if (speed > sv_maxvelocity.value)
        fields->velocity = Math_Scale(fields->velocity, sv_maxvelocity.value / speed);
}

void SV_ApplyGravity(Edict* entity)
{
    float scale = 1.0f;
    if (pr_optional.gravity) {
        // A field value of 0 means "not set" and leaves normal gravity, so weightlessness cannot
        // be asked for this way. With sv_gravity at 800, a 0.05 frame and a value of 0.5, the
        // entity loses 20 units per second of vertical speed.
        const float value = ED_OptionalFloat(entity, pr_optional.gravity);
        if (value)
            scale = value;
    }
    ED_Fields(entity)->velocity.z -= scale * sv_gravity.value * FrameTime();
}

void SV_PullTowardPoint(Edict* entity)
{
    EntityFields* fields = ED_Fields(entity);
    // movedir is read as a position here. The difference is not normalised, so the pull grows with
    // distance: 100 units away with strength 2 and a 0.05 frame adds 10 units per second.
    const Vector3 toward = Math_Subtract(fields->movedir, fields->origin);
    fields->velocity =
        Math_MultiplyAdd(fields->velocity, FrameTime() * fields->pull_strength, toward);
}

void SV_PullTowardEntity(Edict* entity)
{
    EntityFields* fields = ED_Fields(entity);
    // The target is looked up anew on every call, so the pull follows the other entity as it
    // moves. As with the fixed point, it is stronger from further away.
    const Vector3 toward =
        Math_Subtract(ED_Fields(PROG_TO_EDICT(fields->aiment))->origin, fields->origin);
    fields->velocity =
        Math_MultiplyAdd(fields->velocity, FrameTime() * fields->pull_strength, toward);
}

int SV_DeflectVelocity(const Vector3& in, const Vector3& normal, Vector3* out, float overbounce)
{
    // The returned bits describe the surface: any upward slope counts as floor, an exactly
    // vertical one as wall, and a ceiling gives 0. This floor test is looser than the
    // FLOOR_NORMAL_Z one that decides whether something can stand.
    int blocked = 0;
    if (normal.z > 0)
        blocked |= SV_BLOCKED_FLOOR;
    if (!normal.z)
        blocked |= SV_BLOCKED_WALL;
    // An overbounce of 1 removes the part going into the surface; more gives some of it back.
    // Falling at (100, 0, -200) on a flat floor with 1.5 gives a backoff of -300 and leaves (100,
    // 0, 100). It is computed before the loop, so out may be the same vector as in, as
    // SV_TossPhysics passes it.
    const float backoff = Math_Dot(in, normal) * overbounce;
    for (int i = 0; i < 3; i++) {
        float value = in[i] - normal[i] * backoff;
        if (value > -STOP_EPSILON && value < STOP_EPSILON)
            value = 0;
        (*out)[i] = value;
    }
    return blocked;
}

// ---------------------------------------------------------------------------------------------
// Moving boxes.

int SV_FlyMove(Edict* entity, float time, TraceResult* steptrace)
{
    // Moves the box for the given time, sliding along what it meets, and returns which kinds of
    // surface blocked it. It changes origin and velocity but does not link the entity, so the
    // caller has to. steptrace may be null; otherwise it receives the last wall hit and stays
    // untouched when there was none.
    EntityFields* fields = ED_Fields(entity);
    Vector3 planes[FLYMOVE_PLANES];
    int numplanes = 0;
    // Two reference velocities: this one stays as it was at the start and catches a reversal,
    // while original_velocity is renewed whenever the box gets somewhere, and is what the planes
    // clip.
    const Vector3 primal_velocity = fields->velocity;
    Vector3 original_velocity = fields->velocity;
    int blocked = 0;
    float time_left = time;

    for (int bump = 0; bump < FLYMOVE_BUMPS; bump++) {
        if (IsZero(fields->velocity))
            break;
        const Vector3 end = Math_MultiplyAdd(fields->origin, time_left, fields->velocity);
        const TraceResult trace =
            SV_TraceBox(fields->origin, fields->mins, fields->maxs, end, MOVE_NORMAL, entity);

        if (trace.allsolid) {  // stuck in a solid: nothing moves
            fields->velocity = {0, 0, 0};
            return SV_BLOCKED_FLOOR | SV_BLOCKED_WALL;
        }
        // The box has left the spot where the earlier planes were touched, so they no longer limit
        // it. Keeping them would block directions that are open again.
        if (trace.fraction > 0) {
            fields->origin = trace.endpos;
            original_velocity = fields->velocity;
            numplanes = 0;
        }
        if (trace.fraction == 1)
            break;
        if (!trace.ent)
            Host_Error("SV_FlyMove: !trace.ent");

        // Landing is recorded here as a side effect; SV_StepPhysics reads the flag afterwards to
        // know that a monster has just come down.
        if (trace.plane_normal.z > FLOOR_NORMAL_Z) {
            blocked |= SV_BLOCKED_FLOOR;
            fields->flags = float(int(fields->flags) | FL_ONGROUND);
            fields->groundentity = EDICT_TO_PROG(trace.ent);
        }
        if (!trace.plane_normal.z) {
            blocked |= SV_BLOCKED_WALL;
            if (steptrace)
                *steptrace = trace;
        }

        // The position is already updated, so the touch functions see the entity at the point of
        // contact. They may also free it, which ends the move.
        SV_RunImpact(entity, trace.ent);
        if (entity->free)
            break;
        // What remains for the next bump: with 0.1 seconds left and a hit at fraction 0.25, 0.075
        // seconds go on.
        time_left -= time_left * trace.fraction;

        if (numplanes >= FLYMOVE_PLANES) {
            fields->velocity = {0, 0, 0};
            return SV_BLOCKED_FLOOR | SV_BLOCKED_WALL;
        }
        planes[numplanes++] = trace.plane_normal;

        // The first plane whose clip does not run into any other.
        Vector3 new_velocity = {0, 0, 0};
        int i = 0;
        for (; i < numplanes; i++) {
            // Each try starts from the same unclipped velocity, not from the previous try's
            // result, so the outcome depends on one plane alone and is then checked against the
            // others.
            SV_DeflectVelocity(original_velocity, planes[i], &new_velocity, 1);
            int j = 0;
            for (; j < numplanes; j++)
                if (j != i && Math_Dot(new_velocity, planes[j]) < 0)
                    break;
            if (j == numplanes)
                break;
        }
        if (i != numplanes) {
            fields->velocity = new_velocity;
        } else {
            // A single plane is accepted by the loop above, so at least two are in the way here.
            // Two leave the line where they meet; three or more leave no direction to go.
            if (numplanes != 2) {
                fields->velocity = {0, 0, 0};
                return 7;
            }
            // The part of the velocity along that line survives. With a floor (0, 0, 1) and a wall
            // (-1, 0, 0) the cross product is (0, -1, 0), so a velocity of (100, 50, -10) becomes
            // (0, 50, 0).
            const Vector3 crease = Math_Cross(planes[0], planes[1]);
            fields->velocity = Math_Scale(crease, Math_Dot(crease, fields->velocity));
        }
        // Turned back against the way it set out: stop dead, so it cannot oscillate in corners.
        if (Math_Dot(fields->velocity, primal_velocity) <= 0) {
            fields->velocity = {0, 0, 0};
            return blocked;
        }
    }
    return blocked;
}

TraceResult SV_ShoveEdict(Edict* entity, const Vector3& push)
{
    // Moves the entity in one straight line as far as the trace allows, with no sliding, then runs
    // the touches. These may free the entity, so a caller that goes on using it has to check. The
    // returned trace tells how far it got and what it hit.
    EntityFields* fields = ED_Fields(entity);
    const Vector3 end = Math_Add(fields->origin, push);
    int type = MOVE_NORMAL;
    // The movetype is tested first, so a missile gets the missile trace whatever its solid value
    // is.
    if (int(fields->movetype) == MOVETYPE_MISSILE)
        type = MOVE_MISSILE;
    else if (fields->solid == SOLID_NONE || fields->solid == SOLID_SENSOR)
        type = MOVE_NOMONSTERS;
    const TraceResult trace = SV_TraceBox(fields->origin, fields->mins, fields->maxs, end, type, entity);
    // Position and link are settled before the impact, so the touch functions find the entity
    // where it stopped.
    fields->origin = trace.endpos;
    SV_LinkIntoArea(entity, 1);
    if (trace.ent)
        SV_RunImpact(entity, trace.ent);
    return trace;
}

// ---------------------------------------------------------------------------------------------
// Water.

int SV_WorldContents(const Vector3& point)
{
    // Without a world model everything counts as empty. Just the world's own hull is asked, so
    // doors and other entities do not show up in the answer.
    const ModelRecord* world = server_state.worldmodel;
    if (!world)
        return CONTENTS_EMPTY;
    const ClipHull* hull = &world->hulls[0];
    return SV_HullPointContents(hull, hull->firstclipnode, point);
}

int SV_ProbeWaterLevel(Edict* entity)
{
    // Probes one unit above the feet, then the middle, then the eyes, going up only while the
    // lower point is in liquid. With origin z 100, mins.z -24, maxs.z 32 and a view offset of 22
    // the heights are 77, 104 and 122. The result is true from level 2 on, which is where the
    // callers stop applying gravity or pull.
    EntityFields* fields = ED_Fields(entity);
    fields->waterlevel = 0;
    fields->watertype = CONTENTS_EMPTY;
    Vector3 point = {fields->origin.x, fields->origin.y, fields->origin.z + fields->mins.z + 1};
    int contents = SV_WorldContents(point);
    if (contents <= CONTENTS_WATER) {
        fields->watertype = float(contents);
        fields->waterlevel = 1;
        point.z = fields->origin.z + (fields->mins.z + fields->maxs.z) * 0.5f;
        contents = SV_WorldContents(point);
        if (contents <= CONTENTS_WATER) {
            fields->waterlevel = 2;
            point.z = fields->origin.z + fields->view_ofs.z;
            contents = SV_WorldContents(point);
            if (contents <= CONTENTS_WATER)
                fields->waterlevel = 3;
        }
    }
    return fields->waterlevel > 1;
}

void SV_WaterTransition(Edict* entity)
{
    // Compares the contents stored by the last call with those at the origin now, and plays the
    // splash on a change between empty and liquid. A watertype of 0 means none is stored yet, so
    // something spawned under water makes no sound.
    EntityFields* fields = ED_Fields(entity);
    const int contents = SV_WorldContents(fields->origin);
    if (!fields->watertype) {  // just spawned here
        fields->watertype = float(contents);
        fields->waterlevel = 1;
        return;
    }
    if (contents <= CONTENTS_WATER) {
        if (int(fields->watertype) == CONTENTS_EMPTY)  // just crossed into water
            SV_StartSound(entity, 0, "misc/h2ohit1.wav", 255, 1);
        fields->watertype = float(contents);
        fields->waterlevel = 1;
    } else {
        if (int(fields->watertype) != CONTENTS_EMPTY)  // just crossed out of water
            SV_StartSound(entity, 0, "misc/h2ohit1.wav", 255, 1);
        fields->watertype = CONTENTS_EMPTY;
        fields->waterlevel = float(contents);
    }
}

// ---------------------------------------------------------------------------------------------
// Walking.

void SV_RunUnstick(Edict* entity)
{
    EntityFields* fields = ED_Fields(entity);
    // SV_TestPosition returns the entity that blocks the position, or null when it is free. Every
    // free position met here is remembered in oldorigin, the first place to go back to when stuck.
    if (!SV_TestPosition(entity)) {
        fields->oldorigin = fields->origin;
        return;
    }
    const Vector3 org = fields->origin;
    fields->origin = fields->oldorigin;
    if (!SV_TestPosition(entity)) {
        Console_DevPrintf("Unstuck - TestEntityPos.\n");
        SV_LinkIntoArea(entity, 1);
        return;
    }
    // One random draw decides whether to search at all in this call, and another skips about half
    // of the spots. The full grid has 96 heights times 9 sideways places, 864 in all; a spot
    // passed over now can come up in a later frame.
    if (Rng_Next() & 1) {
        for (int z = -32; z < 64; z++)
            for (int x = -1; x <= 1; x++)
                for (int y = -1; y <= 1; y++) {
                    if (!(Rng_Next() & 1))
                        continue;
                    fields->origin = {org.x + x, org.y + y, org.z + z};
                    if (!SV_TestPosition(entity)) {
                        Console_DevPrintf("Unstuck - ReTest.\n");
                        SV_LinkIntoArea(entity, 1);
                        return;
                    }
                }
    }
    // Nothing free was found, so the entity returns to where it was. oldorigin keeps the last good
    // place for the next attempt.
    fields->origin = org;
    Console_DevPrintf("player is stuck.\n");
}

static void ApplyWallFriction(Edict* entity, const TraceResult& trace)
{
    EntityFields* fields = ED_Fields(entity);
    Vector3 forward, right, up;
    Math_AnglesToAxes(fields->v_angle, &forward, &right, &up);
    // Negative only when the view points into the wall by more than half, that is within 60
    // degrees of straight on. Looking straight at it gives -1 + 0.5 = -0.5 and halves the slide; a
    // dot product of -0.6 leaves nine tenths. Vertical speed is not changed.
    const float d = Math_Dot(trace.plane_normal, forward) + 0.5f;
    if (d >= 0)
        return;
    // Cut the part that goes into the wall, and slow the slide along it.
    const float into = Math_Dot(trace.plane_normal, fields->velocity);
    const Vector3 side = Math_Subtract(fields->velocity, Math_Scale(trace.plane_normal, into));
    fields->velocity.x = side.x * (1 + d);
    fields->velocity.y = side.y * (1 + d);
}

static int TryUnstickSteps(Edict* entity, const Vector3& oldvel)
{
    // Nudges of two units, the four along the axes before the four diagonals.
    static const float offsets[8][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2},
                                        {2, 2}, {-2, 2}, {2, -2}, {-2, -2}};
    EntityFields* fields = ED_Fields(entity);
    const Vector3 oldorg = fields->origin;
    for (const auto& offset : offsets) {
        SV_ShoveEdict(entity, {offset[0], offset[1], 0});
        fields->velocity = {oldvel.x, oldvel.y, 0};
        TraceResult steptrace = {};
        // A fixed tenth of a second instead of the frame time, so that a very short frame can
        // still cover enough ground to pass the distance test below.
        const int clip = SV_FlyMove(entity, 0.1f, &steptrace);
        // More than 4 units on one axis is required, so the 2-unit nudge alone cannot pass as
        // progress.
        if (std::fabs(oldorg.y - fields->origin.y) > 4 || std::fabs(oldorg.x - fields->origin.x) > 4)
            return clip;
        // The next nudge starts from the same place; otherwise failed tries would add up and drift
        // the entity along.
        fields->origin = oldorg;
    }
    fields->velocity = {0, 0, 0};
    return 7;  // still not moving
}

void SV_WalkWithSteps(Edict* entity)
{
    // Tries the plain slide first. If a wall stopped it, the move is repeated from a step higher
    // and then pressed down again, and that second result is kept when it ends on a floor;
    // otherwise the plain slide is restored.
    EntityFields* fields = ED_Fields(entity);
    const int oldonground = int(fields->flags) & FL_ONGROUND;
    // Cleared so that standing has to be proved again by a floor met in this move. The old value
    // is kept above, since stepping depends on having stood before.
    fields->flags = float(int(fields->flags) & ~FL_ONGROUND);
    const Vector3 oldorg = fields->origin;
    const Vector3 oldvel = fields->velocity;

    TraceResult steptrace = {};
    int clip = SV_FlyMove(entity, FrameTime(), &steptrace);
    if (!(clip & SV_BLOCKED_WALL))
        return;  // nothing in the way
    if (!oldonground && !fields->waterlevel)
        return;  // in the air: no stepping
    if (int(fields->movetype) != MOVETYPE_WALKER)
        return;
    if (sv_nostep.value)
        return;
    if (int(fields->flags) & FL_WATERJUMP)
        return;

    // The result of the plain slide, kept to fall back on when the stepped move finds no floor.
    const Vector3 nosteporg = fields->origin;
    const Vector3 nostepvel = fields->velocity;

    // Try the move again from one step higher.
    fields->origin = oldorg;
    // A low ceiling may cut this rise short; the move then goes on from whatever height was
    // reached.
    SV_ShoveEdict(entity, {0, 0, sv_stepsize.value});
    // The slide changed the velocity, so the starting one is put back, but without its vertical
    // part: the raised move should run level.
    fields->velocity = {oldvel.x, oldvel.y, 0};
    clip = SV_FlyMove(entity, FrameTime(), &steptrace);

    // Less than 1/32 of a unit on both axes counts as not having moved, which allows for rounding.
    if (clip && std::fabs(oldorg.y - fields->origin.y) < 0.03125f &&
        std::fabs(oldorg.x - fields->origin.x) < 0.03125f)
        clip = TryUnstickSteps(entity, oldvel);  // stepping up did not help
    if (clip & SV_BLOCKED_WALL)
        ApplyWallFriction(entity, steptrace);

    // And back down onto the step.
    const TraceResult downtrace =
        SV_ShoveEdict(entity, {0, 0, -sv_stepsize.value + oldvel.z * FrameTime()});
    // The shove down undoes the rise and adds this frame's fall: with a step of 18, a vertical
    // speed of -100 and a 0.05 frame it reaches 23 units down. The surface it met decides which of
    // the two moves counts.
    if (downtrace.plane_normal.z > FLOOR_NORMAL_Z) {
        if (fields->solid == SOLID_BSP) {
            fields->flags = float(int(fields->flags) | FL_ONGROUND);
            fields->groundentity = EDICT_TO_PROG(downtrace.ent);
        }
    } else {
        // No floor there (a step too high, or a ledge): the move without stepping stands.
        fields->origin = nosteporg;
        fields->velocity = nostepvel;
    }
}

// The probe of MOVETYPE_WALLWALK: a line along the move direction through the world's point
// hull; a wall it meets becomes the surface the entity is pulled toward.
static void SurfacePullProbe(Edict* entity)
{
    EntityFields* fields = ED_Fields(entity);
    // With no direction set the line would have no length and could meet nothing, so it starts out
    // looking straight up.
    if (IsZero(fields->movedir))
        fields->movedir = {0, 0, 100};
    ModelRecord* world = server_state.worldmodel;
    if (!world)
        return;
    const Vector3 end = Math_Add(fields->origin, fields->movedir);
    TraceResult trace;
    memset(&trace, 0, sizeof trace);
    // The trace starts as one that reaches the end; the hull check then shortens it if something
    // is in the way. Just the world is tested, not other entities.
    SV_InitTrace(&trace, end);
    const ClipHull* hull = &world->hulls[0];
    SV_RecursiveHullCheck(hull, hull->firstclipnode, 0, 1, fields->origin, end, &trace);
    if (trace.fraction < 1) {
        // A hundred units into the surface, plus ten upward: a wall with normal (1, 0, 0) gives
        // (-100, 0, 10), a flat floor gives (0, 0, -90).
        fields->movedir = {trace.plane_normal.x * -100, trace.plane_normal.y * -100,
                           trace.plane_normal.z * -100 + 10};
        Console_Printf(" %f %f %f vec\n", fields->movedir.x, fields->movedir.y, fields->movedir.z);
        fields->flags = float(int(fields->flags) & ~FL_ONGROUND);
    }
}

// MOVETYPE_WALKER outside the client branch. 0 when the think freed the entity.
static int WalkerPhysics(Edict* entity)
{
    // The think comes first, since it may change the velocity and flags used below, or free the
    // entity. The move can free it as well and still return 1, so callers test the free flag too.
    if (!SV_RunEdictThink(entity))
        return 0;
    EntityFields* fields = ED_Fields(entity);
    // The water probe stands first in the condition so that it runs every time: SV_WalkWithSteps
    // needs the fresh waterlevel even when a water jump is on.
    if (!SV_ProbeWaterLevel(entity) && !(int(fields->flags) & FL_WATERJUMP))
        SV_ApplyGravity(entity);
    SV_RunUnstick(entity);
    SV_WalkWithSteps(entity);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Pushers.

// The entities a push moved, with where they were, to put them back when it is blocked.
struct PushedEntity {
    Edict* edict;
    Vector3 origin;
    Vector3 angles;
};
// A push records an entity at most once, so one slot per edict is enough. The contents mean
// something only during a single PushMove.
static PushedEntity sv_pushed[MAX_EDICTS];

static bool StrictlyOverlaps(const EntityFields* check, const Vector3& mins, const Vector3& maxs)
{
    // Boxes that merely share a face do not overlap, so something standing flush against a door is
    // not pushed by it.
    for (int i = 0; i < 3; i++)
        if (check->absmin[i] >= maxs[i] || check->absmax[i] <= mins[i])
            return false;
    return true;
}

static bool PushCarries(int movetype)
{
    // Other pushers, think-only entities, attached ones and ghosts are neither carried nor able to
    // block a push.
    return movetype != MOVETYPE_PUSH && movetype != MOVETYPE_THINKONLY &&
           movetype != MOVETYPE_ATTACHED && movetype != MOVETYPE_GHOST;
}

// Moves the pusher by move (linear) or turns it by amove (rotating), carrying what it touches.
static void PushMove(Edict* pusher, float movetime, bool rotating)
{
    EntityFields* pf = ED_Fields(pusher);
    const Vector3 move = Math_Scale(pf->velocity, movetime);
    const Vector3 amove = Math_Scale(pf->avelocity, movetime);
    if ((!rotating && IsZero(pf->velocity)) || (rotating && IsZero(pf->avelocity))) {
        // The pusher's own clock runs on even when it stands still. Without this a waiting door
        // would never reach its next think.
        pf->ltime += movetime;
        return;
    }

    // The box the pusher will fill after a linear move. A turn can change the box's shape, so a
    // rotating pusher takes the linked box further down instead.
    Vector3 mins = Math_Add(pf->absmin, move), maxs = Math_Add(pf->absmax, move);
    const Vector3 pushorig = pf->origin;
    const Vector3 pushangles = pf->angles;
    Vector3 forward, right, up;
    if (rotating) {
        // Axes of the reverse turn; the dot products with them below carry a rider's origin round
        // the pusher's.
        Math_AnglesToAxes(Math_Scale(amove, -1), &forward, &right, &up);
        pf->angles = Math_Add(pf->angles, amove);
    } else {
        pf->origin = Math_Add(pf->origin, move);
    }
    pf->ltime += movetime;
    // The pusher is put in its new place before anything else is looked at, so the position tests
    // below find what it now runs into.
    SV_LinkIntoArea(pusher, 0);
    if (rotating) {
        mins = pf->absmin;
        maxs = pf->absmax;
    }

    const int32_t pusher_value = EDICT_TO_PROG(pusher);
    int num_moved = 0;
    for (int e = 1; e < server_state.num_edicts; e++) {
        Edict* check = EDICT_NUM(e);
        if (check->free)
            continue;
        EntityFields* cf = ED_Fields(check);
        if (!PushCarries(int(cf->movetype)))
            continue;
        // What rides on the pusher goes along; anything else only when the pusher now
        // overlaps it.
        const bool riding =
            (int(cf->flags) & FL_ONGROUND) && cf->groundentity == pusher_value;
        if (!riding) {
            if (!StrictlyOverlaps(cf, mins, maxs))
                continue;
            // Overlapping boxes are only a first filter: the pusher's real shape may leave room,
            // and then the entity is left alone.
            if (!SV_TestPosition(check))
                continue;
        }
        // Everything but walkers has to find its ground again in its own physics, since the floor
        // under it may have moved away.
        if (int(cf->movetype) != MOVETYPE_WALKER)
            cf->flags = float(int(cf->flags) & ~FL_ONGROUND);

        const Vector3 entorig = cf->origin;
        // Recorded before the shove, so a blocked push can undo this entity along with the earlier
        // ones.
        sv_pushed[num_moved++] = {check, cf->origin, cf->angles};

        Vector3 shove = move;
        // A rider moves by the difference between its turned and its old offset from the pusher's
        // origin. After a yaw of 90 degrees an offset of (10, 0, 0) becomes (0, 10, 0), a shove of
        // (-10, 10, 0).
        if (rotating) {
            const Vector3 org = Math_Subtract(cf->origin, pf->origin);
            const Vector3 org2 = {Math_Dot(org, forward), -Math_Dot(org, right), Math_Dot(org, up)};
            shove = Math_Subtract(org2, org);
        }
        Edict* block = nullptr;
        const float solid = pf->solid;
        if (solid == SOLID_BOX || solid == SOLID_SLIDER || solid == SOLID_BSP ||
            solid == SOLID_PASSBOX) {
            // The pusher is made non-solid for the shove, or the entity would be stopped by the
            // very thing that pushes it. It is solid again before the test, which must notice an
            // entity still caught inside it.
            pf->solid = SOLID_NONE;
            SV_ShoveEdict(check, shove);
            pf->solid = rotating ? float(SOLID_BSP) : solid;
            block = SV_TestPosition(check);
        }
        // Free at its new place, or the pusher has a solid kind that shoves nothing. Riders turn
        // along with a rotating pusher.
        if (!block) {
            if (rotating)
                cf->angles = Math_Add(cf->angles, amove);
            continue;
        }
        if (cf->mins.x == cf->maxs.x)
            continue;  // a point entity in solid is left where it is
        if (cf->solid == SOLID_NONE || cf->solid == SOLID_SENSOR) {
            // A corpse: it loses its box instead of stopping the pusher.
            cf->mins.x = cf->mins.y = 0;
            // With its box gone, the point entity test above lets it pass at once the next time a
            // pusher reaches it.
            cf->maxs = cf->mins;
            continue;
        }

        // Blocked: everything goes back.
        cf->origin = entorig;
        SV_LinkIntoArea(check, 1);
        pf->origin = pushorig;
        pf->angles = pushangles;
        SV_LinkIntoArea(pusher, 0);
        // The clock goes back too, so a blocked pusher does not reach its think early: it still
        // has the whole distance to travel.
        pf->ltime -= movetime;
        // The pusher and the blocker are already back in place when the program is told; entities
        // carried earlier in this push follow afterwards.
        if (pf->blocked) {
            pr_global_struct->self = pusher_value;
            pr_global_struct->other = EDICT_TO_PROG(check);
            PR_ExecuteProgram(pf->blocked);
        }
        for (int i = 0; i < num_moved; i++) {
            EntityFields* mf = ED_Fields(sv_pushed[i].edict);
            mf->origin = sv_pushed[i].origin;
            mf->angles = sv_pushed[i].angles;
            SV_LinkIntoArea(sv_pushed[i].edict, 0);
        }
        return;
    }
}

void SV_PusherPhysics(Edict* entity)
{
    // A pusher's nextthink is measured on its own clock, ltime, which stands still while it is
    // blocked, and not on the level time. That way a door held up for two seconds still stops at
    // the right spot.
    EntityFields* fields = ED_Fields(entity);
    const float oldltime = fields->ltime;
    const float thinktime = fields->nextthink;
    float movetime;
    // The move is cut off at the think, which usually ends it: with ltime 5.00, a 0.05 frame and
    // nextthink 5.03 it lasts 0.03 seconds. A think time already past, or 0, gives no linear move
    // at all.
    if (thinktime < fields->ltime + FrameTime()) {
        movetime = thinktime - fields->ltime;
        if (movetime < 0)
            movetime = 0;
    } else {
        movetime = FrameTime();
    }

    const char* classname = PR_GetStringOrNull(fields->classname);
    // Anything else with an angular velocity turns for the full frame and makes no linear move.
    // This class is exempt and moves in a line even while it has a spin.
    const bool train = classname && !strcmp(classname, "misc_teleporttrain");
    if (!train && !IsZero(fields->avelocity))
        PushMove(entity, FrameTime(), true);
    else if (movetime)
        PushMove(entity, movetime, false);

    fields = ED_Fields(entity);
    // The think runs once, in the frame where the clock passes its time. If the push was blocked,
    // ltime was taken back and the test fails until the way is clear.
    if (thinktime > oldltime && thinktime <= fields->ltime) {
        fields->nextthink = 0;
        pr_global_struct->time = float(server_state.time);
        pr_global_struct->self = EDICT_TO_PROG(entity);
        pr_global_struct->other = EDICT_TO_PROG(WorldEdict());
        PR_ExecuteProgram(fields->think);
    }
}

// ---------------------------------------------------------------------------------------------
// The other movetypes.

void SV_TossPhysics(Edict* entity)
{
    // For things that fly or fall and come to rest. Once on the ground they still think but are
    // not moved, until something clears the flag.
    if (!SV_RunEdictThink(entity))
        return;
    EntityFields* fields = ED_Fields(entity);
    if (int(fields->flags) & FL_ONGROUND)
        return;
    SV_ClampVelocity(entity);
    // Read after the think, so a movetype set there already decides about gravity and bouncing in
    // this frame.
    const int movetype = int(fields->movetype);
    if (movetype != MOVETYPE_FLYER && movetype != MOVETYPE_MISSILE &&
        movetype != MOVETYPE_FLOATMISSILE && movetype != MOVETYPE_FLOATER)
        SV_ApplyGravity(entity);
    fields->angles = Math_MultiplyAdd(fields->angles, FrameTime(), fields->avelocity);

    // One straight move per frame: on a hit the rest of the time is dropped, and the new velocity
    // takes effect in the next frame.
    const TraceResult trace = SV_ShoveEdict(entity, Math_Scale(fields->velocity, FrameTime()));
    if (trace.fraction == 1 || entity->free)
        return;
    // A bouncer gets half its impact speed back. Hitting a floor at 200 it rises at 100 and flies
    // on; coming down at 100 it would rise at 50, which is under 60, so it stops.
    const float backoff = movetype == MOVETYPE_BOUNCER ? 1.5f : 1.0f;
    SV_DeflectVelocity(fields->velocity, trace.plane_normal, &fields->velocity, backoff);
    // A floor stops it, unless it bounces up from it fast enough.
    if (trace.plane_normal.z > FLOOR_NORMAL_Z &&
        (fields->velocity.z < 60 || movetype != MOVETYPE_BOUNCER)) {
        fields->flags = float(int(fields->flags) | FL_ONGROUND);
        fields->groundentity = EDICT_TO_PROG(trace.ent);
        fields->velocity = {0, 0, 0};
        fields->avelocity = {0, 0, 0};
    }
    SV_WaterTransition(entity);
}

void SV_StepPhysics(Edict* entity)
{
    EntityFields* fields = ED_Fields(entity);
    if (!(int(fields->flags) & (FL_FLY | FL_SWIM | FL_ONGROUND))) {
        // Measured before the move, because landing takes the downward speed away. With gravity at
        // 800 the sound needs a fall faster than 80 units per second.
        const bool hitsound = fields->velocity.z < sv_gravity.value * -0.1f;
        SV_ApplyGravity(entity);
        SV_ClampVelocity(entity);
        SV_FlyMove(entity, FrameTime(), nullptr);
        SV_LinkIntoArea(entity, 1);
        if (!entity->free && (int(fields->flags) & FL_ONGROUND) && hitsound) {
            SV_StartSound(entity, 0, "demon/dland2.wav", 255, 1);
            if (LocalClient_ExtraEffects() > 1)
                LocalClient_ImpactPuffs(Math_Add(fields->origin, {0, 0, 16}));
        }
    }
    // The fall may have touched something that freed the entity, so that is checked before its
    // think runs. A monster on the ground skips the part above and moves through its think.
    if (entity->free || !SV_RunEdictThink(entity))
        return;
    SV_WaterTransition(entity);
}

void SV_AttachPhysics(Edict* entity)
{
    if (!SV_RunEdictThink(entity))
        return;
    EntityFields* fields = ED_Fields(entity);
    // The parent's present position is used. A parent with a higher entity number has not moved
    // yet in this frame, so the attached entity then trails it by one frame.
    const EntityFields* parent = ED_Fields(PROG_TO_EDICT(fields->aiment));
    const Vector3 reference = fields->punchangle;  // the parent's angles when attached
    const Vector3& offset = fields->view_ofs;
    // While the parent still has the angles it had at attachment, the offset needs no turning and
    // is simply added.
    if (parent->angles.x != reference.x || parent->angles.y != reference.y ||
        parent->angles.z != reference.z) {
        Vector3 forward, right, up;
        Math_AnglesToAxes({-reference.x, reference.y, reference.z}, &forward, &right, &up);
        // Two stages: the stored offset is laid out along the axes of the reference angles, and
        // the result is then measured along the parent's present axes to get the turned offset.
        Vector3 world_offset = Math_Scale(forward, offset.x);
        world_offset = Math_MultiplyAdd(world_offset, offset.y, right);
        world_offset = Math_MultiplyAdd(world_offset, offset.z, up);
        Vector3 pforward, pright, pup;
        Math_AnglesToAxes({-parent->angles.x, parent->angles.y, parent->angles.z}, &pforward,
                          &pright, &pup);
        fields->origin = {Math_Dot(world_offset, pforward) + parent->origin.x,
                          Math_Dot(world_offset, pright) + parent->origin.y,
                          Math_Dot(world_offset, pup) + parent->origin.z};
    } else {
        fields->origin = Math_Add(parent->origin, offset);
    }
    fields->angles = Math_Add(parent->angles, fields->v_angle);
    SV_LinkIntoArea(entity, 1);
}

void SV_FollowPhysics(Edict* entity)
{
    if (!SV_RunEdictThink(entity))
        return;
    EntityFields* fields = ED_Fields(entity);
    const EntityFields* parent = ED_Fields(PROG_TO_EDICT(fields->aiment));
    // The offset is added as it stands, so the entity keeps its place beside the parent and does
    // not swing round when the parent turns.
    fields->origin = Math_Add(parent->origin, fields->view_ofs);
    SV_LinkIntoArea(entity, 1);
}

void SV_NoclipPhysics(Edict* entity)
{
    if (!SV_RunEdictThink(entity))
        return;
    EntityFields* fields = ED_Fields(entity);
    // No trace is made, so nothing stops this movement and it causes no impacts.
    fields->angles = Math_MultiplyAdd(fields->angles, FrameTime(), fields->avelocity);
    fields->origin = Math_MultiplyAdd(fields->origin, FrameTime(), fields->velocity);
    SV_LinkIntoArea(entity, 0);
}

// ---------------------------------------------------------------------------------------------
// The frame.

void SV_Physics_client(Edict* entity, int client_number)
{
    // Client numbers start at 1 and slots at 0, so entity 1 belongs to slot 0. An entity whose
    // slot is not active is skipped entirely, its think included.
    if (client_number < 1 || client_number > server_persistent.max_clients ||
        !server_persistent.slots[client_number - 1].active)
        return;

    pr_global_struct->time = float(server_state.time);
    pr_global_struct->self = EDICT_TO_PROG(entity);
    PR_ExecuteProgram(pr_global_struct->PlayerPreThink);
    // The program may just have set any velocity, so it is limited before the move uses it.
    SV_ClampVelocity(entity);

    EntityFields* fields = ED_Fields(entity);
    // Read after PlayerPreThink, so a movetype chosen there applies at once.
    const int movetype = int(fields->movetype);
    switch (movetype) {
    case MOVETYPE_THINKONLY:
        if (!SV_RunEdictThink(entity))
            return;
        break;
    case MOVETYPE_WALKER:
        if (!WalkerPhysics(entity))
            return;
        break;
    case MOVETYPE_FLYER:
    case MOVETYPE_FLOATER:
        if (!SV_RunEdictThink(entity))
            return;
        SV_FlyMove(entity, FrameTime(), nullptr);
        break;
    case MOVETYPE_BALLISTIC:
    case MOVETYPE_BOUNCER:
        SV_TossPhysics(entity);
        break;
    case MOVETYPE_GHOST:
        if (!SV_RunEdictThink(entity))
            return;
        fields->origin = Math_MultiplyAdd(fields->origin, FrameTime(), fields->velocity);
        break;
    case MOVETYPE_WALLWALK:
        if (!SV_RunEdictThink(entity))
            return;
        // The probe can set a new movedir, which the pull reads, so it has to come first. Gravity
        // is applied here even in water, unlike in the walker branch.
        SurfacePullProbe(entity);
        if (!SV_ProbeWaterLevel(entity) && !(int(fields->flags) & FL_WATERJUMP))
            SV_PullTowardPoint(entity);
        SV_ApplyGravity(entity);
        SV_RunUnstick(entity);
        SV_WalkWithSteps(entity);
        break;
    default:
        // The movetype is the program's value: a bad one ends the game, not the process.
        Host_Error("SV_Physics_client: bad movetype %i", movetype);
    }
    if (entity->free)
        return;

    SV_LinkIntoArea(entity, 1);
    // Set again because a think during the move may have left its own, later time in this global.
    pr_global_struct->time = float(server_state.time);
    pr_global_struct->self = EDICT_TO_PROG(entity);
    PR_ExecuteProgram(pr_global_struct->PlayerPostThink);
}

static void RunEntityPhysics(Edict* entity)
{
    // The branch is chosen before the think runs, so a movetype changed by the think gets its own
    // branch from the next frame on.
    const int movetype = MoveTypeOf(entity);
    switch (movetype) {
    case MOVETYPE_THINKONLY:
        SV_RunEdictThink(entity);
        break;
    case MOVETYPE_WALKER:
        // WalkerPhysics does not link the final position itself; that is left to this line, and to
        // SV_Physics_client for players.
        if (WalkerPhysics(entity) && !entity->free)
            SV_LinkIntoArea(entity, 1);
        break;
    case MOVETYPE_STEPPER:
        SV_StepPhysics(entity);
        break;
    case MOVETYPE_FLYER:
    case MOVETYPE_BALLISTIC:
    case MOVETYPE_MISSILE:
    case MOVETYPE_BOUNCER:
    case MOVETYPE_FLOATMISSILE:
    case MOVETYPE_FLOATER:
        SV_TossPhysics(entity);
        break;
    case MOVETYPE_PUSH:
        SV_PusherPhysics(entity);
        break;
    case MOVETYPE_GHOST:
        SV_NoclipPhysics(entity);
        break;
    case MOVETYPE_ATTACHED:
        SV_AttachPhysics(entity);
        break;
    case MOVETYPE_MAGNETIC:
        // The think runs before the pull so that it can set the target. SV_TossPhysics asks for a
        // think again, which runs only if this one set a new time that is due within the same
        // frame.
        if (!SV_RunEdictThink(entity))
            break;
        SV_PullTowardPoint(entity);
        SV_TossPhysics(entity);
        break;
    case MOVETYPE_MAGNETICFOLLOW:
        if (!SV_RunEdictThink(entity))
            break;
        SV_PullTowardEntity(entity);
        SV_TossPhysics(entity);
        break;
    case MOVETYPE_RELATIVESTATIC:
        SV_FollowPhysics(entity);
        break;
    default:
        Host_Error("SV_Physics: bad movetype %i", movetype);
    }
}

void SV_Physics()
{
    // The program's StartFrame function runs before any entity moves, with the world as both self
    // and other.
    pr_global_struct->self = EDICT_TO_PROG(WorldEdict());
    pr_global_struct->other = EDICT_TO_PROG(WorldEdict());
    pr_global_struct->time = float(server_state.time);
    PR_ExecuteProgram(pr_global_struct->StartFrame);

    // Entities spawned during the frame (the count grows) are moved in the same frame.
    for (int e = 0; e < server_state.num_edicts; e++) {
        Edict* entity = EDICT_NUM(e);
        if (entity->free)
            continue;
        // While the program's counter is above 0, every entity in use is linked again even if it
        // stands still. The counter drops by one per frame, so a value of 2 lasts two frames.
        if (pr_global_struct->force_retouch > 0)
            SV_LinkIntoArea(entity, 1);
        if (e >= 1 && e <= server_persistent.max_clients)
            SV_Physics_client(entity, e);
        else
            RunEntityPhysics(entity);
    }

    if (pr_global_struct->force_retouch > 0)
        pr_global_struct->force_retouch -= 1;
    // Advanced last, so all entities of a frame are moved against the same starting time.
    server_state.time += FrameTime();
}
