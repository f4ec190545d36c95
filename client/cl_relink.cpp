// Entity relink, dynamic lights and entity effects: every frame, after the server's messages
// are read, the entities are moved to their interpolated places between the two latest
// messages, their effects run (lights, trails, flames, coronas) and they are put into the
// list the renderer draws. The dynamic-light pool with its claim and fade rules lives here.
// Depends on: the client records, the effect spawners and coronas, the model table, the
// client trace (brush-entity list), cvars.
#include "client/client.h"

#include <cmath>
#include <cstring>

#include "client/chase.h"
#include "client/cl_trace.h"
#include "common/model_table.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "fx/haze.h"
#include "render/render.h"
#include "render/render_cvars.h"
#include "server/server.h"

// Model-script effect kinds the relink reads.
static constexpr int EFFECT_KIND_ELECTRIC = 19;
static constexpr int EFFECT_KIND_SECOND_EFFECTS = 35;
// A move longer than this on any axis between two messages is a jump, not a slide.
static constexpr float TELEPORT_DISTANCE = 100;
// The longest message interval interpolated over.
static constexpr double MAX_LERP_INTERVAL = 0.1;
static constexpr float PI_F = 3.14159265358979f;

// The rotation angle of this frame and the bobbing switch of the renderer set-up, read once a
// frame.
static float frame_rotation;
static float cvar_r_bobbing;

// ---------------------------------------------------------------------------------------------
// Dynamic lights.

DynamicLight* CL_ClaimDynamicLight(int key)
{
    // A non-zero key names an owner: its slot is found and reset, so an owner that claims twice in
    // a frame replaces its first light. Key 0 goes straight to the scan of the pool.
    if (key) {
        for (DynamicLight& light : dynamic_lights) {
            if (light.key == key) {
                memset(&light, 0, sizeof light);
                light.key = key;
                light.colour[0] = light.colour[1] = light.colour[2] = 1;
                return &light;
            }
        }
    }
    // Slot 0 is the fallback when no slot is free. The result is therefore never null, at the
    // price of overwriting a light that still burns.
    DynamicLight* chosen = &dynamic_lights[0];
    for (DynamicLight& light : dynamic_lights) {
        // Free means a zero radius or a passed end time. The claim leaves the radius at 0, so the
        // caller must set it before the next claim, or the same slot is handed out again.
        if (light.radius == 0 || light.die < cl.time) {
            chosen = &light;
            break;
        }
    }
    memset(chosen, 0, sizeof *chosen);
    chosen->key = key;
    chosen->colour[0] = 1;
    chosen->colour[1] = 0.5f;
    chosen->colour[2] = 0.25f;
    return chosen;
}

// Shrinks the live lights by decay units per second: a decay of 200 over a frame of 0.05 seconds
// takes 10 off the radius. The clamp at 0 matters because a radius of 0 marks a slot as free.
void CL_FadeDynamicLights()
{
    const float dt = static_cast<float>(cl.time - cl.oldtime);
    for (DynamicLight& light : dynamic_lights) {
        if (light.radius == 0 || light.die < cl.time)
            continue;
        light.radius -= dt * light.decay;
        if (light.radius < 0)
            light.radius = 0;
    }
}

// Decay stays 0 from the claim, so an entity light keeps its radius. The short lives passed in
// this file make it go out soon after the effect stops renewing it.
static DynamicLight* CL_EntityLight(int key, const Vector3& origin, float radius, float life)
{
    DynamicLight* light = CL_ClaimDynamicLight(key);
    light->origin = origin;
    light->radius = radius;
    light->die = static_cast<float>(cl.time + life);
    return light;
}

static void CL_SetColour(DynamicLight* light, float red, float green, float blue)
{
    light->colour[0] = red;
    light->colour[1] = green;
    light->colour[2] = blue;
}

// ---------------------------------------------------------------------------------------------
// Interpolation.

float CL_InterpolationFraction()
{
    double interval = cl.mtime[0] - cl.mtime[1];
    // Without two distinct message times there is no interval to divide by, and the other cases
    // ask for no smoothing. The clock jumps to the newest message and the fraction 1 selects its
    // values.
    if (interval == 0 || cl_nolerp.value || client_conn.timedemo || server_state.active) {
        cl.time = cl.mtime[0];
        return 1;
    }
    // mtime[0] is the newest message, mtime[1] the one before. With times 5.0 and 4.6 the older
    // one becomes 4.9, so the slide covers 0.1 seconds and not 0.4.
    if (interval > MAX_LERP_INTERVAL) {
        cl.mtime[1] = cl.mtime[0] - MAX_LERP_INTERVAL;
        interval = MAX_LERP_INTERVAL;
    }
    const double frac = (cl.time - cl.mtime[1]) / interval;
    // The result is held to 0..1. The clock itself is corrected to the nearer message time when it
    // strays by more than a hundredth of the interval; smaller overshoots leave it alone.
    if (frac < 0) {
        if (frac < -0.01)
            cl.time = cl.mtime[1];
        return 0;
    }
    if (frac > 1) {
        if (frac > 1.01)
            cl.time = cl.mtime[0];
        return 1;
    }
    return static_cast<float>(frac);
}

// Turns an angle difference into the shorter way round. From 350 to 10 the raw difference is -340,
// which becomes 20. One correction suffices while both angles lie in the same 360-degree range.
static float CL_WrapDelta(float delta)
{
    if (delta > 180)
        delta -= 360;
    else if (delta < -180)
        delta += 360;
    return delta;
}

// ---------------------------------------------------------------------------------------------
// Entity effects.

static float CL_Sine(float phase = 0)
{
    // The rotation runs at 100 degrees a second and 360 degrees make 4 pi here, so a wave lasts
    // 1.8 seconds and a full turn ends on a whole wave, without a jump.
    return sinf(frame_rotation / 90 * PI_F + phase);
}

// Bits 2, 4 and 8 claim their light under the same key, so with several set the last one tested
// wins: 2 and 4 together leave the white light of radius 300, without the minlight of the first.
static void CL_FirstEffectWord(int effects, RenderEntity* ent, int key)
{
    if (effects & 2) {
        Vector3 forward;
        Math_AnglesToAxes(ent->angles, &forward, nullptr, nullptr);
        Vector3 at = ent->origin;
        at.z += 16;
        at = Math_MultiplyAdd(at, 18, forward);
        DynamicLight* light = CL_EntityLight(key, at, 130, 0.01f);
        light->minlight = 1;
        R_AddWhiteCorona(ent->origin, 200, 0, 20);
    }
    if (effects & 4) {
        Vector3 at = ent->origin;
        at.z += 16;
        CL_SetColour(CL_EntityLight(key, at, 300, 0.001f), 1, 1, 1);
        R_AddWhiteCorona(ent->origin, 150, 0, 20);
    }
    if (effects & 8) {
        CL_SetColour(CL_EntityLight(key, ent->origin, 230 + (Rng_Next() & 31), 0.001f), 1, 1, 1);
        R_AddWhiteCorona(ent->origin, static_cast<float>(Rng_Next() & 31), 0, 20);
    }
    // These four are the entity's own bits, also when the words passed are a model's.
    if (ent->effects & 1) {
        if (r_efflies.value)
            HazeFx_SpawnFlies(ent);
        else
            HazeFx_SpawnYellowField(ent);
    }
    if (ent->effects & 0x20)
        HazeFx_SpawnTinyFlame(ent, 1);
    if (ent->effects & 0x40)
        HazeFx_FlameTrail(ent, 1);
    if (ent->effects & 0x80)
        HazeFx_SpawnFireJet(ent, 1);
}

// The lift of bit 0x80, 0 to 6 units, comes last, so the effects above it start from the unlifted
// origin, while the effect number and model flags handled afterwards see the raised one.
static void CL_SecondEffectWord(int effects2, RenderEntity* ent)
{
    if (effects2 & 1)
        HazeFx_BoltTrail(ent->origin1, ent->origin2, ent);
    if (effects2 & 2)
        HazeFx_SpawnBigFlame(ent, 1);
    if (effects2 & 4)
        HazeFx_SpawnBigFountain(ent->origin);
    if (effects2 & 0x10)
        HazeFx_SpawnFountain(ent->origin);
    if (effects2 & 0x20)
        HazeFx_SpawnBulletImpact(ent->origin, {0, 0, 10});
    if (effects2 & 8)
        HazeFx_SpawnFallingBigFlame(ent, 1);
    if (effects2 & 0x40)
        HazeFx_SpawnBubbleCube(ent);
    if (effects2 & 0x80)
        ent->origin.z += 3 + 3 * CL_Sine();
}

// The effect-number group; false when the rest of the call is skipped (number 27).
static bool CL_EffectNumber(int number, RenderEntity* ent, int key)
{
    const Vector3& a = ent->origin1;
    const Vector3& b = ent->origin2;
    switch (number) {
    case 1: ent->angles.y = frame_rotation; break;
    case 2: ent->angles.z = frame_rotation; break;
    case 3: ent->angles.x = frame_rotation; break;
    case 4: ent->angles = {frame_rotation, frame_rotation, frame_rotation}; break;
    // The vertical bobs differ in range: 5 adds between 0 and 10 units, 12 does the same in
    // opposite phase, and 13 swings up to 5 units to either side.
    case 5: ent->origin.z += 5 + 5 * CL_Sine(); break;
    case 6: HazeFx_SpawnSnowBox(a, b, 1); break;
    case 7: HazeFx_SpawnDriftBox(a, b, 1); break;
    case 8: HazeFx_SpawnSmokeBox(a, b, 1); break;
    case 9: HazeFx_SpawnWhiteCloudBox(a, b, 1); break;
    case 15: HazeFx_SpawnBlackCloudBox(a, b, 1); break;
    case 10: HazeFx_SpawnSmokeBall(ent); break;
    case 11: HazeFx_SpawnFireJet(ent, 1); break;
    case 12: ent->origin.z += 5 - 5 * CL_Sine(); break;
    case 13: ent->origin.z -= 5 * CL_Sine(); break;
    case 14: HazeFx_SpawnRainJet(ent, 1); break;
    case 16: HazeFx_DarkTrail(ent->origin, ent->prev_trail_point, ent, 0); break;
    case 17: HazeFx_DarkTrail(ent->origin, ent->prev_trail_point, ent, 1); break;
    case 18: HazeFx_SpawnSmallFireJet(ent, 1); break;
    case 19: HazeFx_RingTrail(ent->origin, ent->prev_trail_point, ent); break;
    case 21: HazeFx_SpawnFallingFlame(ent, 1); break;
    case 27:
        // On about half the calls there is no light, and false makes the caller skip the model
        // flags too. The two effect words have already run by then.
        if (Rng_Next() & 1)
            return false;
        CL_SetColour(CL_EntityLight(key, ent->origin, 250 + (Rng_Next() & 31), 0), 1, 1, 1);
        break;
    case 28: HazeFx_SpawnEntitySmoke(ent); break;
    case 29: ent->light_offset = {255, 255, 255}; break;
    case 30: ent->light_offset = {-255, -255, -255}; break;
    case 33: HazeFx_SpawnEntitySmokeDense(ent); break;
    case 34: HazeFx_SpawnEntitySmokeWide(ent); break;
    case 36:
        HazeFx_SpawnEntitySmokeWide(ent);
        HazeFx_SpawnSmallFlame(ent, 1);
        if (Rng_Next() & 1)
            HazeFx_SpawnSmallFlame(ent, 1);
        CL_SetColour(CL_EntityLight(key, ent->origin, 150 + (Rng_Next() & 7), 0), 1, 1, 1);
        break;
    case 37: HazeFx_SpawnBlueJet(ent, 1); break;
    case 49: R_AddWhiteCorona(ent->origin, 200, 0, 20); break;
    case 50: R_AddWhiteCorona(ent->origin, 2000, 0, 100); break;
    case 53: HazeFx_TracerTrail(ent->origin, ent->prev_trail_point, ent, 63); break;
    default: break;
    }
    return true;
}

static void CL_ModelFlags(int flags, RenderEntity* ent, int key)
{
    if (flags & EF_ROTATE) {
        ent->angles.y = frame_rotation;
        if (cvar_r_bobbing)
            ent->origin.z += 5 + 5 * CL_Sine();
    }
    if (flags & EF_ROCKET) {
        HazeFx_RocketSmokeTrail(ent, 1);
        CL_EntityLight(key, ent->prev_trail_point, 250, 0.01f);
    }
    if (flags & EF_GRENADE)
        HazeFx_GrenadeTrail(ent->prev_trail_point, ent->origin, ent);
    if (flags & EF_GIB)
        HazeFx_BloodTrail(ent->prev_trail_point, ent->origin, ent);
    if (flags & EF_ZOMGIB)
        HazeFx_BloodTrail(ent->prev_trail_point, ent->origin, ent);
    if (flags & EF_TRACER) {
        HazeFx_TracerTrail(ent->trail_point, ent->origin, ent, 63);
        CL_SetColour(CL_EntityLight(key, ent->origin, 250, 0.01f), 0.42f, 0.42f, 0.06f);
    }
    if (flags & EF_TRACER2) {
        HazeFx_SideTracerTrail(ent->prev_trail_point, ent->origin, ent, 236);
        CL_SetColour(CL_EntityLight(key, ent->origin, 250, 0.01f), 0.88f, 0.58f, 0.31f);
    }
    if (flags & EF_TRACER3) {
        HazeFx_BoltTrail(ent->origin, ent->prev_trail_point, ent);
        CL_SetColour(CL_EntityLight(key, ent->origin, 250, 0.01f), 0.73f, 0.45f, 0.62f);
    }
    if (flags & 0x100) {
        // A phase of its own per record, so bobbing items do not move in step.
        const float phase = static_cast<float>(ent - client_entities) * 0.61803f;
        // Record 1 gets a phase of about 0.62 radians, record 2 about 1.24. The index comes from
        // pointer subtraction, so an entity with this flag must be a record of client_entities.
        ent->origin.z += 5 + 5 * CL_Sine(phase);
    }
}

// The order words, number, model flags matters, since steps change the origin and angles that
// later ones read. A number without a case, such as 0, does nothing and lets the model flags run.
void CL_ApplyEntityEffects(int effects, int effects2, int effectnum, int model_flags, RenderEntity* ent,
                           int light_key)
{
    if (effects)
        CL_FirstEffectWord(effects, ent, light_key);
    if (effects2)
        CL_SecondEffectWord(effects2, ent);
    if (!CL_EffectNumber(effectnum, ent, light_key))
        return;
    if (model_flags)
        CL_ModelFlags(model_flags, ent, light_key);
}

// ---------------------------------------------------------------------------------------------
// The relink.

static void CL_InterpolateEntity(RenderEntity* ent, float frac)
{
    if (ent->forcelink) {
        ent->origin = ent->msg_origins[0];
        ent->angles = ent->msg_angles[0];
        return;
    }
    float f = frac;
    Vector3 delta;
    for (int axis = 0; axis < 3; axis++) {
        delta[axis] = ent->msg_origins[0][axis] - ent->msg_origins[1][axis];
        // One axis over the limit makes the whole move a jump: a change of (40, 10, 130) puts the
        // three axes and the angles at the newest values.
        if (delta[axis] > TELEPORT_DISTANCE || delta[axis] < -TELEPORT_DISTANCE)
            f = 1;
    }
    if (f >= 1) {
        ent->translate_start_time = 0;
        ent->rotate_start_time = 0;
        ent->light_offset = {0, 0, 0};
    }
    for (int axis = 0; axis < 3; axis++) {
        ent->origin[axis] = ent->msg_origins[1][axis] + f * delta[axis];
        const float turn = CL_WrapDelta(ent->msg_angles[0][axis] - ent->msg_angles[1][axis]);
        ent->angles[axis] = ent->msg_angles[1][axis] + f * turn;
    }
}

// Interpolation goes first because it may correct cl.time, from which the rotation and the light
// end times are computed. The visible list is restarted here, so code that appends to it, such as
// CL_AddTempEntity, has to run later in the frame.
void CL_LinkFrameEntities()
{
    const float frac = CL_InterpolationFraction();
    num_visible_entities = 0;
    cvar_r_bobbing = r_bobbing.value;
    const float chase_on = chase_active.value;

    for (int axis = 0; axis < 3; axis++)
        cl.velocity[axis] = cl.mvelocity[1][axis] + frac * (cl.mvelocity[0][axis] - cl.mvelocity[1][axis]);

    if (client_conn.playback) {
        for (int axis = 0; axis < 3; axis++) {
            const float turn = CL_WrapDelta(cl.mviewangles[0][axis] - cl.mviewangles[1][axis]);
            cl.viewangles[axis] = cl.mviewangles[1][axis] + frac * turn;
        }
    }

    frame_rotation = Math_WrapAngle(static_cast<float>(cl.time * 100));

    const int count = cl.num_entities < MAX_CLIENT_ENTITIES ? cl.num_entities : MAX_CLIENT_ENTITIES;
    for (int number = 1; number < count; number++) {
        RenderEntity* ent = &client_entities[number];
        if (!ent->model) {
            if (ent->forcelink)
                R_ReleaseEfrags(ent);
            continue;
        }
        // A record absent from the newest message loses its model and is skipped until a model is
        // set again. The exact comparison works because the interpolation step moves mtime[1] but
        // not mtime[0].
        if (ent->msgtime != cl.mtime[0]) {
            ent->model = nullptr;
            ent->translate_start_time = 0;
            ent->rotate_start_time = 0;
            ent->light_offset = {0, 0, 0};
            continue;
        }

        // Must run before the trail points shift: origin still holds last frame's place here, and
        // after the shift it would equal trail_point. Moves of 100 or more, summed over the axes,
        // draw no streak.
        if (ent->model->effect_kind == EFFECT_KIND_ELECTRIC) {
            const Vector3 d = Math_Subtract(ent->origin, ent->trail_point);
            if (fabsf(d.x) + fabsf(d.y) + fabsf(d.z) < 100)
                HazeFx_SpawnElectricStreak(ent->origin, ent->trail_point);
        }
        // Once the interpolation below has run, origin is the present place, trail_point that of
        // the last frame and prev_trail_point that of the frame before. The trail effects depend
        // on this.
        ent->prev_trail_point = ent->trail_point;
        ent->trail_point = ent->origin;

        CL_InterpolateEntity(ent, frac);

        CL_ApplyEntityEffects(ent->effects, ent->effects2, ent->effectnum, ent->model->flags, ent, number);
        if (ent->model->effect_kind == EFFECT_KIND_SECOND_EFFECTS) {
            const int* words = ent->model->script_flags;
            Console_Printf(" and 4 is %d \n", words[2]);
            CL_ApplyEntityEffects(words[0], words[1], words[2], ent->model->flags, ent, number);
        }
        if (mod_predator.value)
            R_AddWhiteCorona(ent->origin, 200, 0, 20);
        // Claimed after the effects under the same key, so a glow takes the place of the light
        // they set.
        if (ent->glow_size) {
            DynamicLight* light = CL_EntityLight(number, ent->origin, ent->glow_size, 0.01f);
            CL_SetColour(light, ent->glow_red, ent->glow_green, ent->glow_blue);
        }
        ent->forcelink = 0;

        // The viewer's own entity has had its effects and light by now; it is just left out of the
        // drawing unless the chase camera is on.
        if (number == cl.viewentity && !chase_on)
            continue;
        if (ent->effectnum == 20)
            continue;
        if (num_visible_entities < MAX_VISIBLE_ENTITIES)
            visible_entities[num_visible_entities++] = ent;
    }

    CL_CollectBrushEntities();
}
