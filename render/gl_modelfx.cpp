// Model effects (see gl_modelfx.h). The effects are tested in one fixed order; a model script
// flag selects an effect whatever the model's own kind, so a scripted model (kind 29) runs
// exactly the effects its script chose.

#include "render/gl_modelfx.h"

#include "client/cl_trace.h"
#include "common/model_table.h"
#include "foundation/cvar.h"
#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"
#include "render/gl_rscript.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/vid_state.h"
#include "server/server.h"
#include "sound/sound.h"

#include <GL/gl.h>

// Coronas in a colour, always visibility-tested.
static void Corona(const Vector3& origin, int size, int alpha, float red, float green, float blue)
{
    R_AddCorona(origin, size, 0, alpha, red, green, blue);
}

// The dynamic-light key of an entity: its number for a network entity, 0 otherwise.
static int LightKey(const RenderEntity* ent)
{
    // The range test comes first because the subtraction only gives an index for a pointer inside
    // client_entities. Entities outside it share key 0.
    if (ent >= client_entities && ent < client_entities + MAX_CLIENT_ENTITIES)
        return int(ent - client_entities);
    return 0;
}

// True when the kind is the model's built-in one or when its script flag is set. A kind without a
// script slot gives a negative slot, which must be rejected before it indexes script_flags.
static bool Selected(const ModelRecord* model, int kind)
{
    if (model->effect_kind == kind)
        return true;
    const int slot = RScript_KindSlot(kind);
    return slot >= 0 && model->script_flags[slot] != 0;
}

// A chance of a in b.
static bool Chance(int a, int b)
{
    // Multiplying before the integer division keeps the fraction: in Chance(4, 100) a draw of 1310
    // gives 3 and passes, while 1311 gives 4 and fails.
    return Rng_Next() * b / 32767 < a;
}

// A random integer lo..hi.
static int Between(int lo, int hi)
{
    // The division rounds down, so hi itself needs a draw of 32767. A draw of 16384 in Between(6,
    // 16) gives 6 + 163840 / 32767 = 11.
    return lo + Rng_Next() * (hi - lo) / 32767;
}

float R_FootstepVolume()
{
    // Integer arithmetic picks a whole percentage first: a draw of 16384 gives 5 + 90 = 95, so
    // 0.95.
    return float(Rng_Next() * 10 / 32767 + 90) / 100.0f;
}

static const int foot_frames_0[] = {1, 4, 7, 10};
static const int foot_frames_1[] = {74, 78};
static const int foot_frames_2[] = {25, 29};
static const int foot_frames_3[] = {22, 25};
static const int foot_frames_4[] = {26, 30};
static const int foot_frames_5[] = {12, 14, 19, 23};
static const int foot_frames_6[] = {17, 23, 30, 33};

const int* R_FootstepFrames(int monster_index, int* count)
{
    struct Pattern {
        const int* frames;
        int count;
    };
    // The row number is the monster index, so the order matters. The counts are written by hand
    // and must match the lengths of the arrays above, since callers loop up to them.
    static const Pattern patterns[] = {
        {foot_frames_0, 4}, {foot_frames_1, 2}, {foot_frames_2, 2}, {foot_frames_3, 2},
        {foot_frames_4, 2}, {foot_frames_5, 4}, {foot_frames_6, 4},
    };
    *count = 0;
    // The count is already zero here, so a caller that loops up to it never touches the null
    // pointer.
    if (monster_index < 0 || monster_index >= int(sizeof patterns / sizeof patterns[0]))
        return nullptr;
    *count = patterns[monster_index].count;
    return patterns[monster_index].frames;
}

// The frame at which each entity's footstep last sounded, keyed by the entity's address
// (entities live in fixed tables, so the address is stable for the entity's life).
constexpr int FOOTSTEP_SLOTS = 1024;
// One slot of a direct-mapped table: ent tells whose frame is stored, and frame is -1 until a step
// of that entity has sounded.
struct FootstepMemory {
    const RenderEntity* ent;
    int frame;
};
static FootstepMemory footstep_memory[FOOTSTEP_SLOTS];

// Finds the entity's slot by hashing its address, without probing. Two entities that hash alike
// evict each other, and the loser's last frame is forgotten; the cost is at most a repeated step
// sound, never another entity's frame.
static FootstepMemory* FootstepSlot(const RenderEntity* ent)
{
    const uintptr_t hash = (reinterpret_cast<uintptr_t>(ent) >> 3) % FOOTSTEP_SLOTS;
    FootstepMemory* slot = &footstep_memory[hash];
    if (slot->ent != ent) {
        slot->ent = ent;
        // No step pattern contains frame -1, so a newly claimed slot cannot suppress the first
        // step.
        slot->frame = -1;
    }
    return slot;
}

// Sounds a step when the model shows one of its step frames with ground close below. The cheap
// tests on cvar, index and frame run before the trace.
static void Footsteps(RenderEntity* ent)
{
    const int index = ent->model->monster_index;
    const float autofoot = r_autofoot.value;
    // At 1 only index 0 can sound, because higher indexes leave here and negative ones have no
    // pattern. Other non-zero values let every index with a pattern through.
    if (autofoot == 0 || (autofoot == 1 && index > 0))
        return;
    if (index > 254)
        return;
    FootstepMemory* last = FootstepSlot(ent);
    // A step frame usually stays up for several drawn frames, and this makes it sound once. The
    // stored frame changes only when a step sounds, so the same frame stays silent until a
    // different one has sounded.
    if (ent->frame == last->frame)
        return;
    int count = 0;
    const int* frames = R_FootstepFrames(index, &count);
    bool step = false;
    for (int i = 0; i < count; i++)
        if (frames[i] == ent->frame)
            step = true;
    if (!step)
        return;
    Vector3 below = ent->origin;
    below.z -= 33;
    Vector3 impact, normal;
    // A fraction of 1 or more means nothing was hit within 33 units below the origin, so an
    // airborne model makes no sound. The frame is not stored then, and the step is tried again at
    // the next draw.
    if (CL_TraceSegment(ent->origin, below, &impact, &normal, 0, 0) >= 1.0f)
        return;
    const bool heavy = index == 2 || index == 4 || index == 6;
    sfx_t* sound = S_PreloadSound(heavy ? "autofot2.wav" : "autofoot.wav");
    S_StartSound(-1, 3, sound, ent->origin, R_FootstepVolume(), 1);
    last->frame = ent->frame;
}

// A distance along the way the model points: an entity is drawn nose up for a positive pitch,
// the opposite of the axes' convention, so the vertical part is mirrored.
static Vector3 AimedAhead(const RenderEntity* ent, float distance)
{
    Vector3 forward;
    Math_AnglesToAxes(ent->angles, &forward, nullptr, nullptr);
    Vector3 ahead = Math_Scale(forward, distance);
    ahead.z = -ahead.z;
    return ahead;
}

// The red band of a laser beam: a quad turned to the eye, opaque at the start and fading out
// at the end. Drawn at once, in world space, before the entity itself.
static void LaserQuad(const Vector3& start, const Vector3& end, float thickness)
{
    if (!vid_gl_context)
        return;
    Vector3 dir = Math_Subtract(end, start);
    Math_Normalize(&dir);
    // The cross product is perpendicular to both the beam and the line to the eye, which keeps the
    // band's width facing the viewer.
    Vector3 side = Math_Cross(dir, Math_Subtract(r_view_origin, start));
    Math_Normalize(&side);
    side = Math_Scale(side, thickness / 2);
    // Each bit covers a state changed below: enables, current colour, blend function, shade model
    // and depth mask. A new state change here needs its own bit, or it leaks into later drawing.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glShadeModel(GL_SMOOTH);
    glDepthMask(GL_FALSE);
    // The corners run round the outline, start pair first. The loop's i < 2 alpha test relies on
    // that order, and swapping two would fold the quad over itself.
    const Vector3 corners[4] = {Math_Add(start, side), Math_Subtract(start, side), Math_Subtract(end, side),
                                Math_Add(end, side)};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glColor4f(0.7f, 0, 0, i < 2 ? 1.0f : 0.0f);
        glVertex3f(corners[i].x, corners[i].y, corners[i].z);
    }
    glEnd();
    glPopAttrib();
}

// Beams longer than the second system keeps are dropped by it; the red band is drawn whatever
// the length. The trace stops at doors and platforms as well as at the world.
static void LaserBeam(RenderEntity* ent)
{
    const Vector3 start = ent->origin;
    const Vector3 end = Math_Add(start, AimedAhead(ent, 9096));
    Vector3 hit = end, normal;  // kept when no map is loaded
    CL_TraceSegment(start, end, &hit, &normal, 0, 1);
    Part2_SpawnStreak(start, hit, 0.1f, 3, 1, 1, 1 / 255.0f);
    LaserQuad(start, hit, 2 + float(Rng_Next()) / 32767.0f);
}

// Higher r_autofluor values add layers: the first ceiling corona needs a value above 0, the others
// above 1 and 2, and the dynamic light above 3. Without a ceiling within 33 units only the coronas
// at the entity remain.
static void Fluorescent(RenderEntity* ent)
{
    const float fluor = r_autofluor.value;
    // Written as a negated comparison so that a NaN value also returns.
    if (!(fluor > 0))
        return;
    Vector3 up = ent->origin;
    up.z += 33;
    Vector3 hit, normal;
    if (CL_TraceSegment(ent->origin, up, &hit, &normal, 0, 0) < 1.0f) {
        if (Chance(2, 100))
            HazeFx_SpawnBulletImpact(hit, Vector3{0, 0, 0});
        Vector3 at = hit;
        at.z -= 1;
        Corona(at, Between(70, 90), 125, 100, 100, 255);
        // The offsets add up whether or not a layer is drawn, so the layers sit 1, 6, 16 and 31
        // units below the hit point at every setting.
        at.z -= 5;
        if (fluor > 1)
            Corona(at, Between(170, 290), 25, 120, 120, 225);
        at.z -= 10;
        if (fluor > 2)
            Corona(at, Between(290, 400), 115, 250, 180, 105);
        at.z -= 15;
        if (fluor > 3) {
            DynamicLight* light = CallUp(render_hooks.claim_dynamic_light, LightKey(ent));
            if (light) {
                light->origin = at;
                light->radius = 300;
                light->colour[0] = 1, light->colour[1] = 0.7f, light->colour[2] = 0.6f;
                light->die = float(cl.time + 3);
                light->decay = 200;
            }
        }
    }
    if (fluor > 1)
        Corona(ent->origin, Between(50, 100), 10, 200, 200, 240);
    Corona(ent->origin, Between(100, 200), 5, 200, 200, 240);
}

// The tests are independent, so one model can run several effects. Kinds 3, 4, 37 and 38 are
// compared with effect_kind directly and cannot be chosen by a script flag; the others go through
// Selected.
void R_RunModelEffects(RenderEntity* ent)
{
    if (!ent || !ent->model)
        return;
    ModelRecord* m = ent->model;
    // Only kinds 3 and 14 use this entity; the other effects work on ent.
    RenderEntity* current = current_entity ? current_entity : ent;
    const Vector3 o = ent->origin;

    if (m->effect_kind == 3)
        HazeFx_FlameTrail(current, 1);
    if (m->effect_kind == 4) {
        HazeFx_FlameTrail(ent, 1);
        HazeFx_SpawnFlame({o.x + Between(-9, 9), o.y + Between(-9, 9), o.z + Between(-10, 13)}, 0,
                          float(Between(6, 16)));
        HazeFx_SpawnFlame({o.x + Between(-6, 6), o.y + Between(-6, 6), o.z + Between(-6, 6)}, 0,
                          float(Between(6, 10)));
        Corona(o, 40, 10, 199, 139, 139);
        Corona({o.x, o.y, o.z + 4}, 60, 80, 150, 0, 0);
    }
    if (Selected(m, 1)) {
        const float extra = extra_fx.value;
        if (extra > 1)
            HazeFx_SmokeTrail(ent);
        if (extra > 2)
            HazeFx_SpawnBulletImpact(o, {0, 0, -1});
    }
    if (Selected(m, 2)) {
        HazeFx_FlameTrail(ent, 1);
        if (Chance(4, 250))
            HazeFx_SpawnTrailSmoke({o.x, o.y, o.z + 4});
        if (Chance(4, 400))
            HazeFx_SpawnBulletImpact(o, {0, 0, 4});
        Corona(o, 28, 90, 250, 0, 0);
        Corona({o.x, o.y, o.z + 10}, 90, 50, 245, 210, 65);
    }
    if (Selected(m, 7) && (r_framecount & 1))
        HazeFx_SpawnTinyFlame(ent, 1);
    if (Selected(m, 6))
        HazeFx_SpawnTinyFlame(ent, 1);
    if (Selected(m, 8))
        HazeFx_SpawnFireJet(ent, 1);
    if (Selected(m, 9))
        HazeFx_SpawnFallingFlame(ent, 1);
    if (Selected(m, 10))
        HazeFx_SpawnBigFlame(ent, 1);
    if (Selected(m, 11)) {
        // The fountain spawns on odd frames only, while the impact below runs on every frame.
        if (r_framecount & 1)
            HazeFx_SpawnBigFountain(o);
        HazeFx_SpawnBulletImpact(o, {0, 0, 10});
    }
    if (Selected(m, 12))
        HazeFx_SpawnFountain(o);
    if (Selected(m, 13))
        HazeFx_SpawnFallingBigFlame(ent, 1);
    if (Selected(m, 14))
        HazeFx_SpawnBulletImpact(current->origin, {0, 0, -1});
    if (Selected(m, 16))
        HazeFx_SpawnGreenSpark(o);
    if (Selected(m, 17) && Chance(4, 100))
        HazeFx_SpawnBlueSpark(o);
    if (Selected(m, 18))
        HazeFx_SpawnFocusSparks(o);
    if (Selected(m, 19)) {
        Corona({o.x + Between(-2, 2), o.y + Between(-2, 2), o.z + Between(-2, 2)}, 6, 90, 255, 100, 100);
        Corona(o, 18, 90, 250, 0, 0);
        HazeFx_SpawnSparkFlash(o);
        HazeFx_SpawnBlueSparks(o);
    }
    if (Selected(m, 20) && Chance(5, 1000))
        HazeFx_SpawnWhiteStreaks(o, Math_Add(o, AimedAhead(ent, 425)));
    if (Selected(m, 21))
        Fluorescent(ent);
    if (Selected(m, 34)) {
        DynamicLight* light = CallUp(render_hooks.claim_dynamic_light, LightKey(ent));
        if (light) {
            light->origin = o;
            light->radius = 350;
            // The light expires 0.01 seconds after this frame's time, so it lasts only while the
            // entity keeps running its effects.
            light->die = float(cl.time + 0.01);
            light->decay = 300;
        }
    }
    if (m->effect_kind == 38) {
        Corona(o, Between(100, 200), 115, 250, 180, 105);
        // Without a trace of its own the light sits at the entity.
        DynamicLight* light = CallUp(render_hooks.claim_dynamic_light, LightKey(ent));
        if (light) {
            light->origin = o;
            light->radius = 200;
            light->die = float(cl.time + 3);
            light->decay = 200;
            light->colour[0] = 1, light->colour[1] = 0.7f, light->colour[2] = 0.6f;
        }
        HazeFx_SpawnBigFlame(ent, 1);
    }
    if (Selected(m, 33))
        HazeFx_BoltTrail(ent->prev_trail_point, o, ent);
    if (Selected(m, 35))
        CallUp(render_hooks.apply_entity_effects, m->script_flags[MSLOT_EFFECTS],
               m->script_flags[MSLOT_EFFECTS2], m->script_flags[MSLOT_EFFECTNUM], m->flags, ent,
               LightKey(ent));
    if (Selected(m, 23))
        HazeFx_SpawnBloodBubble(o);
    if (Selected(m, 24)) {
        const float distance = Math_Length(Math_Subtract(o, r_view_origin));
        // Fades with distance from the eye: fully opaque up to 800 units, 0.5 at 1000 and 0 at
        // 1200. Beyond that the value is negative and the entity is hidden.
        float alpha = 3 - distance / 400;
        if (alpha < 0) {
            ent->effectnum = EFFECTNUM_HIDDEN;
            alpha = 0.1f;
        }
        ent->alpha = alpha > 1 ? 1 : alpha;
    }
    if (Selected(m, 25))
        Corona(o, Between(70, 90), 95, 200, 200, 200);
    if (Selected(m, 36))
        HazeFx_SpawnSmokeCloud(o);
    if (m->effect_kind == 37)
        HazeFx_SpawnFlies(ent);
    if (Selected(m, 26))
        LaserBeam(ent);
    if (Selected(m, 27))
        Footsteps(ent);
}
