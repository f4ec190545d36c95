// Temporary entities, beams and static effect emitters: svc_temp_entity payloads (decoded by
// the protocol codec) become particles, coronas, lights, sounds, beams and StaticFX emitters;
// each frame the beams are drawn as chains of effect entities and the emitters run.
// Model names that arrive in a message are loaded without the crash flag and only when they
// are plain relative paths; the file system refuses hostile names on top of that. A beam
// whose model is missing is dropped.
// Depends on: the client records, the protocol codec, the model table, the client's world
// queries (point contents, cl_trace.cpp), the effect spawners, coronas, sound, the renderer
// (lines).
#include "client/cl_tent.h"

#include <cmath>
#include <cstring>

#include "client/cl_trace.h"
#include "client/client.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "common/protocol.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"
#include "render/render.h"
#include "render/render_cvars.h"
#include "sound/sound.h"

// Holds at most one live beam per entity. A slot is free again when it has no model or its end
// time has passed; nothing clears it at that moment.
BeamRecord client_beams[MAX_BEAMS];
StaticFxEmitter staticfx_emitters[MAX_STATICFX];
RenderEntity effect_entities[MAX_EFFECT_ENTITIES];
int num_effect_entities;

// Emitter parameters of the impact and spark effects: type, die mode, seconds, intensity,
// extra.
static constexpr int EMITTER_SECONDS = 43;

// The order must match tent_sound_names, which is indexed by these values; SFX_COUNT sizes both
// tables.
enum TempEntitySound {
    SFX_WIZHIT,
    SFX_KNIGHTHIT,
    SFX_TINK1,
    SFX_RIC1,
    SFX_RIC2,
    SFX_RIC3,
    SFX_R_EXP3,
    SFX_LHIT,
    SFX_LSTART,
    SFX_THUNDER,
    SFX_DLAND,
    SFX_BOSSOUT,
    SFX_FOOT1,
    SFX_FOOT2,
    SFX_COUNT,
};
static const char* const tent_sound_names[SFX_COUNT] = {
    "wizard/hit.wav",     "hknight/hit.wav",       "weapons/tink1.wav", "weapons/ric1.wav",
    "weapons/ric2.wav",   "weapons/ric3.wav",      "weapons/r_exp3.wav", "weapons/lhit.wav",
    "weapons/lstart.wav", "ambience/thunder1.wav", "demon/dland2.wav",  "boss1/out1.wav",
    "autofoot.wav",       "autofot2.wav",
};
static sfx_t* tent_sounds[SFX_COUNT];
static ModelRecord* bolt_models[3];

// A uniform 15-bit draw and the percent of one.
static int R15()
{
    return Rng_Next() & 0x7fff;
}
static float Percent()
{
    return R15() * 100.0f / RNG_MAX;
}

// Has to run before the first temporary entity is handled, since sounds and bolts are taken from
// these tables without a further load. The bolts are loaded with the crash flag, unlike names from
// a message.
void CL_PrecacheTempEntityMedia()
{
    for (int i = 0; i < SFX_COUNT; i++)
        tent_sounds[i] = S_PreloadSound(tent_sound_names[i]);
    bolt_models[0] = Mod_FindOrLoad("progs/bolt.mdl", 1);
    bolt_models[1] = Mod_FindOrLoad("progs/bolt2.mdl", 1);
    bolt_models[2] = Mod_FindOrLoad("progs/bolt3.mdl", 1);
}

static void CL_TentSound(int which, const Vector3& point)
{
    S_StartSound(-1, 0, tent_sounds[which], point, 1, 1);
}

// Four hits in five give the tink. In the rest, picks 0 and 3 both fall to ric3, so of 100 hits
// about 5 play ric1, 5 ric2 and 10 ric3.
void CL_RicochetSound(const Vector3& point)
{
    if (R15() % 5 != 0) {
        CL_TentSound(SFX_TINK1, point);
        return;
    }
    const int pick = R15() & 3;
    CL_TentSound(pick == 1 ? SFX_RIC1 : pick == 2 ? SFX_RIC2 : SFX_RIC3, point);
}

// Key 0 means no owner, so a new blast does not look for an earlier light to replace. A radius of
// 500 with decay 200 has shrunk to about 400 after its 0.5 seconds. The colour is the claim's
// orange until the caller sets another.
static DynamicLight* CL_TentLight(const Vector3& point, float radius, float life, float decay)
{
    DynamicLight* light = CL_ClaimDynamicLight(0);
    light->origin = point;
    light->radius = radius;
    light->die = static_cast<float>(cl.time + life);
    light->decay = decay;
    return light;
}

static void CL_ImpactEmitter(const Vector3& point)
{
    if (extra_fx.value)
        CL_SpawnStaticFx(point, point, 10, 3, EMITTER_SECONDS, 1, 2);
}

// ---------------------------------------------------------------------------------------------
// The push-away vector.

void CL_ProbeSolidNeighbours(const Vector3& point, Vector3* out)
{
    *out = {0, 0, 0};
    // In a demo the vector stays zero; it was cleared beforehand, so callers can use it without a
    // check.
    if (client_conn.playback)
        return;
    // One distance, about 5 to 25, and one signed factor, about -20 to 20, serve all six probes.
    const int a = Math_FloatToInt(5 + R15() * 20.0 / RNG_MAX);
    const float d = static_cast<float>(Math_FloatToInt((R15() * 2.0 / RNG_MAX - 1) * 20));
    struct Probe {
        int axis;
        int sign;
        float push;  // what a solid probe adds along the axis, times d
    };
    static const Probe probes[] = {
        {2, -1, -1}, {2, 1, 1}, {0, -1, 1}, {0, 1, -1}, {1, -1, 1}, {1, 1, -1},
    };
    // Solid on both sides of an axis cancels out. With d = 12 and solid at +x alone the result is
    // (-12, 0, 0); a negative d turns the direction round.
    for (const Probe& probe : probes) {
        Vector3 at = point;
        at[probe.axis] += probe.sign * a;
        if (CL_PointContents(at) == CONTENTS_SOLID)
            (*out)[probe.axis] += probe.push * d;
    }
}

// ---------------------------------------------------------------------------------------------
// Beams.

// A model name that came over the network: a plain relative path, or nothing.
static bool CL_IsSafeModelName(const char* name)
{
    if (!name[0] || name[0] == '/' || name[0] == '\\' || COM_StringLength(name) >= MAX_MOD_NAME)
        return false;
    for (const char* p = name; *p; p++) {
        // The cast matters where char is signed: bytes above 127 would turn negative and be
        // refused as control characters.
        if (*p == ':' || *p == '\\' || static_cast<unsigned char>(*p) < 32)
            return false;
        // Reading p[1] stays within the string, as p[0] is not the terminator. The test also
        // refuses two dots inside a name, such as a..b.
        if (p[0] == '.' && p[1] == '.')
            return false;
    }
    return true;
}

static ModelRecord* CL_LoadBeamModel(const char* name)
{
    if (!CL_IsSafeModelName(name)) {
        Console_DevPrintf("CL_ParseTEnt: refused beam model \"%s\"\n", name);
        return nullptr;
    }
    return Mod_FindOrLoad(name, 0);
}

static void CL_StoreBeam(int entity, ModelRecord* model, int style, const Vector3& start, const Vector3& end)
{
    if (!model)
        return;
    BeamRecord* slot = nullptr;
    // An entity's beam is replaced in place, even an expired one, so that repeated messages renew
    // one beam and do not fill the table. A null model, dropped above, leaves the old beam as it
    // was.
    for (BeamRecord& beam : client_beams) {
        if (beam.entity == entity) {
            slot = &beam;
            break;
        }
    }
    if (!slot) {
        // With no slot of its own the beam takes the first empty or expired one. A full table
        // drops the new beam rather than a live one.
        for (BeamRecord& beam : client_beams) {
            if (!beam.model || beam.endtime < cl.time) {
                slot = &beam;
                break;
            }
        }
    }
    if (!slot) {
        Console_Printf("beam list overflow!\n");
        return;
    }
    slot->entity = entity;
    slot->model = model;
    slot->endtime = static_cast<float>(cl.time + BEAM_LIFE);
    slot->style = style;
    slot->start = start;
    slot->end = end;
}

// Reads the entity and then two points of three coordinates, in that wire order; the caller
// supplies model and style. The bad-read flag is tested once, after the reads and before anything
// is stored.
void CL_ReadBeam(ModelRecord* model, int style)
{
    TempEntityMsg te = {};
    te.entity = NetMsg_ReadShort();
    for (int p = 0; p < 2; p++)
        for (int axis = 0; axis < 3; axis++)
            te.points[p][axis] = NetMsg_ReadCoord();
    if (netmsg_bad_read)
        Host_Error("CL_ParseServerMessage: Bad server message");
    CL_StoreBeam(te.entity, model, style, te.points[0], te.points[1]);
}

void CL_ReadNamedBeam()
{
    TempEntityMsg te = {};
    te.entity = NetMsg_ReadShort();
    for (int p = 0; p < 2; p++)
        for (int axis = 0; axis < 3; axis++)
            te.points[p][axis] = NetMsg_ReadCoord();
    const int style = NetMsg_ReadByte();
    COM_CopyStringMax(te.model, NetMsg_ReadString(), PROTO_NAME_SIZE);
    if (netmsg_bad_read)
        Host_Error("CL_ParseServerMessage: Bad server message");
    // The fields have been read to the last before the name is judged, so a refused name costs the
    // beam but leaves the reader at the right place.
    CL_StoreBeam(te.entity, CL_LoadBeamModel(te.model), style, te.points[0], te.points[1]);
}

// ---------------------------------------------------------------------------------------------
// StaticFX emitters.

static StaticFxEmitter* CL_FreeEmitter()
{
    for (int i = 0; i < MAX_STATICFX; i++)
        if (!staticfx_emitters[i].active)
            return &staticfx_emitters[i];
    Console_Printf("OVERFLOW: PRJ flood\n");
    return nullptr;
}

// A full table drops the new emitter. The slot is cleared first so that no field survives from its
// last user. endtime is stored whatever the mode, although just modes 2, 3 and 6 read it.
static void CL_StartEmitter(const Vector3& a, const Vector3& b, int type, int die_mode, int duration,
                            float intensity, int extra)
{
    StaticFxEmitter* emitter = CL_FreeEmitter();
    if (!emitter)
        return;
    memset(emitter, 0, sizeof *emitter);
    emitter->type = type;
    emitter->die_mode = die_mode;
    emitter->intensity = intensity;
    emitter->endtime = static_cast<float>(cl.time + duration);
    emitter->a = a;
    emitter->b = b;
    emitter->active = 1;
    emitter->extra = extra;
}

void CL_SpawnStaticFx(const Vector3& a, const Vector3& b, int type, int die_mode, int duration, int intensity,
                      int extra)
{
    CL_StartEmitter(a, b, type, die_mode, duration, static_cast<float>(intensity), extra);
}

// Both message routes, CL_ReadStaticFx and CL_ParseTEnt, end here, so the version is tested in one
// place. The bytes are type, die mode, seconds, intensity and extra; an intensity byte of 150
// becomes 1.5.
static void CL_StartStaticFxMessage(const TempEntityMsg& te)
{
    if (te.version != STATICFX_PROTOCOL_VERSION)
        Host_Error("StaticFX proto unsuported version %d \n", te.version);
    CL_StartEmitter(te.points[0], te.points[1], te.bytes[0], te.bytes[1], te.bytes[2], te.bytes[3] * 0.01f,
                    te.bytes[4]);
}

void CL_ReadStaticFx()
{
    TempEntityMsg te = {};
    te.version = NetMsg_ReadByte();
    for (int p = 0; p < 2; p++)
        for (int axis = 0; axis < 3; axis++)
            te.points[p][axis] = NetMsg_ReadCoord();
    for (int i = 0; i < 5; i++)
        te.bytes[i] = NetMsg_ReadByte();
    if (netmsg_bad_read)
        Host_Error("CL_ParseServerMessage: Bad server message");
    CL_StartStaticFxMessage(te);
}

// Zeroing clears the active flags. In this file nothing else ends an emitter of mode 1.
void CL_ClearStaticFx()
{
    memset(staticfx_emitters, 0, sizeof staticfx_emitters);
}

// Both burn for 43 seconds; then the mode 2 emitter ends and the mode 1 emitter stays until
// CL_ClearStaticFx.
void CL_SpawnFireEmitterPair(const Vector3& point)
{
    CL_SpawnStaticFx(point, point, 1, 1, EMITTER_SECONDS, 1, 2);
    CL_SpawnStaticFx(point, point, 1, 2, EMITTER_SECONDS, 1, 2);
}

void CL_SpawnFadingFirePair(const Vector3& point)
{
    CL_SpawnStaticFx(point, point, 1, 6, EMITTER_SECONDS, 1, 2);
    CL_SpawnStaticFx(point, point, 1, 6, EMITTER_SECONDS, 1, 2);
}

static void CL_EmitElectric(StaticFxEmitter* emitter)
{
    for (int i = 0; i < 3; i++) {
        // n is the reach on each axis: at intensity 1 it lies between about 10 and 100, and at
        // 0.1, where fading ends, it has shrunk to 10. The target falls within n to either side of
        // the emitter.
        const int n = Math_FloatToInt(10 + R15() * (100 * emitter->intensity - 10) / RNG_MAX);
        Vector3 target = emitter->a;
        for (int axis = 0; axis < 3; axis++)
            target[axis] += R15() * 2.0f * n / RNG_MAX - n;
        HazeFx_SpawnElectricStreak(emitter->a, target);
        if (R15() * 100.0f / RNG_MAX < 2)
            CL_SpawnElectricBolt(emitter->a, target);
    }
}

// Called once per run for an active emitter, so the draws below are chances per frame: type 9
// gives blue sparks at about 18 in 100, streaks at 1 in 100 and pale sparks at 2 in 1000.
static void CL_Emit(StaticFxEmitter* emitter)
{
    const Vector3& a = emitter->a;
    const float scale = emitter->intensity;
    switch (emitter->type) {
    case 1: HazeFx_SpawnFireBurst(a, scale); break;
    case 2: HazeFx_SpawnBigFire(a, scale); break;
    case 4: HazeFx_SpawnRipples(a, scale); break;
    case 5: HazeFx_SpawnRing(a, Math_FloatToInt(scale)); break;  // the intensity is the ring's size
    case 7: HazeFx_SpawnSmokeRise(a, scale); break;
    case 8:
        if (R15() & 1)
            HazeFx_SpawnExplosionCloud(a);
        break;
    case 9:
        if (1 + R15() * 109.0f / RNG_MAX > 90)
            HazeFx_SpawnBlueSparks(a);
        if (1 + R15() * 999.0f / RNG_MAX > 990)
            HazeFx_SpawnSparkStreaks(a);
        if (R15() * 1000.0f / RNG_MAX > 998)
            Part2_SpawnPaleBlueSparks(a);
        break;
    case 10:
        if (1 + R15() * 999.0f / RNG_MAX > 980)
            HazeFx_SpawnBulletImpact(a, {0, 0, 0});
        break;
    case 11: CL_EmitElectric(emitter); break;
    default: break;  // 3, 6: nothing
    }
}

// Fading: the intensity falls by itself over the distance to the end time (mode 3), or by a
// tenth of that (mode 6).
static void CL_FadeEmitter(StaticFxEmitter* emitter, float share)
{
    // With 43 seconds left and intensity 1, one call takes off about 0.023 in mode 3 and 0.0023 in
    // mode 6. The share lost grows as the end nears, and the 0.001 prevents a division by zero.
    // Below 0.1 the slot is freed.
    const float d = fabsf(static_cast<float>(cl.time) - emitter->endtime);
    emitter->intensity -= share * emitter->intensity / (d + 0.001f);
    if (emitter->intensity < 0.1f)
        emitter->active = 0;
}

void CL_RunStaticFx()
{
    // The renderer owns the switch; without a renderer there is nothing to draw.
    if (!r_staticfx.value)
        return;
    // While the switch is off the emitters neither draw nor age, and they keep their slots.
    for (StaticFxEmitter& emitter : staticfx_emitters) {
        if (!emitter.active)
            continue;
        // Emitting comes before the die mode, so a mode 5 emitter runs exactly once, and a mode 2
        // emitter found past its end still runs one last time.
        CL_Emit(&emitter);
        switch (emitter.die_mode) {
        case 2:
            if (emitter.endtime < cl.time)
                emitter.active = 0;
            break;
        case 3: CL_FadeEmitter(&emitter, 1); break;
        case 4:
            emitter.intensity -= 0.1f;
            if (emitter.intensity < 0.1f)
                emitter.active = 0;
            break;
        case 5: emitter.active = 0; break;
        case 6: CL_FadeEmitter(&emitter, 0.1f); break;
        default: break;  // 1 and anything else: stays
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The message.

static void CL_PointEffect(int type, const Vector3& p)
{
    // Filled by CL_ProbeSolidNeighbours in the cases that use it, and not valid before that call.
    Vector3 push;
    switch (type) {
    case TE_NAILHIT:
        CL_ImpactEmitter(p);
        Part2_Spawn(p, 3, 100, 1, 0);
        CL_ProbeSolidNeighbours(p, &push);
        HazeFx_SpawnSpikeImpact(p, push);
        if (Percent() < 10)
            HazeFx_SpawnSparkStreaks(p);
        if (Percent() < 4)
            HazeFx_SpawnDebrisEmitter(p);
        CL_RicochetSound(p);
        break;
    case TE_BIGNAILHIT:
        CL_ProbeSolidNeighbours(p, &push);
        HazeFx_SpawnSpikeImpact(p, push);
        HazeFx_SpawnSparkStreaks(p);
        CL_ImpactEmitter(p);
        Part2_Spawn(p, 32, 100, 1, 0);
        if (Percent() < 5)
            HazeFx_SpawnFocusImplosionLarge(p);
        CL_RicochetSound(p);
        break;
    case TE_BULLETHIT:
        CL_ProbeSolidNeighbours(p, &push);
        HazeFx_SpawnBulletImpact(p, push);
        for (int i = 0; i < 3; i++)
            HazeFx_SpawnSpinningDebris(p);
        if (Percent() > 95)
            Part2_Spawn(p, 4, 100, 1, 0);
        if (Percent() < 4)
            HazeFx_SpawnSparkStreaks(p);
        break;
    case TE_BIGBLAST: {
        Part2_SpawnExplosion(p);
        // The kick and the tint's percent add up when several blasts arrive close together, while
        // the tint colour is simply set.
        cl.punchangle.x += 1;
        ColourShift& bonus = cl.cshifts[CSHIFT_BONUS];
        bonus.destcolor[0] = 115;
        bonus.destcolor[1] = 126;
        bonus.destcolor[2] = 212;
        bonus.percent += 10;
        CL_ImpactEmitter(p);
        if (extra_fx.value > 5)
            HazeFx_SpawnDebrisExplosion(p);
        HazeFx_SpawnExplosionCloud(p);
        HazeFx_SpawnExplosionFire(p);
        CL_TentLight(p, 500, 0.5f, 200);
        CL_TentSound(SFX_R_EXP3, p);
        for (int i = 0; i < 12; i++)
            HazeFx_SpawnFlame(p, 28, 3 + R15() * 9.0f / RNG_MAX);
        R_AddWhiteCorona(p, 300, 0, 320);
        break;
    }
    case TE_PURPLEBLAST: {
        HazeFx_SpawnTintedExplosion(p);
        DynamicLight* light = CL_TentLight(p, 300, 0.5f, 300);
        // Replaces the orange given by the claim; the other blasts in this function keep it.
        light->colour[0] = 1;
        light->colour[1] = 0;
        light->colour[2] = 1;
        CL_TentSound(SFX_R_EXP3, p);
        break;
    }
    case TE_MAGICHIT:
        HazeFx_SpawnGenericEffect(p, {0, 0, 0}, 20, 30);
        CL_TentSound(SFX_WIZHIT, p);
        break;
    case TE_KNIGHTHIT:
        HazeFx_SpawnGenericEffect(p, {0, 0, 0}, 226, 20);
        CL_TentSound(SFX_KNIGHTHIT, p);
        break;
    case TE_LAVABURST:
        HazeFx_SpawnLavaBurst(p);
        if (extra_fx.value) {
            CL_SpawnFadingFirePair(p);
            CL_TentSound(SFX_BOSSOUT, p);
        }
        break;
    case TE_TELEBURST:
        HazeFx_SpawnTeleportBurst(p);
        R_AddWhiteCorona(p, 2000, 0, 100);
        if (extra_fx.value)
            CL_SpawnStaticFx(p, p, 11, 3, EMITTER_SECONDS, 1, 2);
        break;
    case TE_IMPACTSOUND: CL_TentSound(SFX_WIZHIT, p); break;
    case TE_SMOKEBLAST:
        HazeFx_SpawnDarkExplosion(p);
        CL_TentLight(p, 20, 0.1f, 100);
        CL_TentSound(SFX_R_EXP3, p);
        break;
    case TE_DEBRISBLAST:
        HazeFx_SpawnDebrisExplosion(p);
        CL_TentLight(p, 80, 0.1f, 200);
        CL_TentSound(SFX_R_EXP3, p);
        break;
    case TE_SPARKBLAST:
        HazeFx_SpawnGreyExplosion(p);
        CL_TentLight(p, 280, 0.3f, 200);
        CL_TentSound(SFX_R_EXP3, p);
        break;
    case TE_GREENBLAST:
        HazeFx_SpawnGreenDebrisExplosion(p);
        CL_TentLight(p, 80, 0.1f, 200);
        CL_TentSound(SFX_R_EXP3, p);
        break;
    case TE_CONVERGE: HazeFx_SpawnFlareImplosion(p); break;
    case TE_FOGPUFFS: HazeFx_SpawnFogPuffs(p); break;
    default: break;
    }
}

void CL_ParseTEnt()
{
    TempEntityMsg te;
    // The message is decoded before an effect starts. On failure the bad-read flag tells a message
    // that ended early from an unknown type. It is tested after success too, so that no effect is
    // built from values read past the end.
    if (!Proto_ReadTempEntity(&te)) {
        if (netmsg_bad_read)
            Host_Error("CL_ParseServerMessage: Bad server message");
        Host_Error("CL_ParseTEnt: bad type");
    }
    if (netmsg_bad_read)
        Host_Error("CL_ParseServerMessage: Bad server message");

    const Vector3* pt = te.points;
    switch (te.type) {
    case TE_BOLT1: CL_StoreBeam(te.entity, bolt_models[0], 0, pt[0], pt[1]); break;
    case TE_BOLT2: CL_StoreBeam(te.entity, bolt_models[1], 0, pt[0], pt[1]); break;
    case TE_BOLT3: CL_StoreBeam(te.entity, bolt_models[2], 0, pt[0], pt[1]); break;
    // This fixed name passes the same check and loader as one from a message, so a model that
    // fails to load means no beam.
    case TE_BEAMMDL: CL_StoreBeam(te.entity, CL_LoadBeamModel("progs/beam.mdl"), 0, pt[0], pt[1]); break;
    case TE_STARBEAM: CL_StoreBeam(te.entity, CL_LoadBeamModel("progs/star2.mdl"), 0, pt[0], pt[1]); break;
    case TE_MODELBEAM: CL_StoreBeam(te.entity, CL_LoadBeamModel(te.model), te.bytes[0], pt[0], pt[1]); break;
    case TE_COLORBLAST:
        HazeFx_SpawnPaletteExplosion(pt[0], te.bytes[0], te.bytes[1]);
        CL_TentLight(pt[0], 300, 0.5f, 300);
        CL_TentSound(SFX_R_EXP3, pt[0]);
        break;
    case TE_WEATHERBOX: HazeFx_SpawnSnowBox(pt[0], pt[1], te.count); break;
    case TE_RAINBOX: HazeFx_SpawnRainBox(pt[0], pt[1], te.count); break;
    case TE_SPIRALLINE: HazeFx_SpawnHelixBeam(pt[0], pt[1], pt[2]); break;
    case TE_SPIRALFLAME: HazeFx_SpawnHelixTrail(pt[0], pt[1], pt[2]); break;
    case TE_PARTSPRAY:
        HazeFx_SpawnCustom(pt[0], pt[1], pt[2], te.bytes[0], te.bytes[1], te.bytes[2], te.bytes[3], te.bytes[4],
                           te.bytes[5]);
        break;
    case TE_STATICFX: CL_StartStaticFxMessage(te); break;
    case TE_PARTBURST: HazeFx_SpawnPuffCloud(pt[0], pt[1], te.bytes[0], pt[2], te.bytes[1]); break;
    default: CL_PointEffect(te.type, pt[0]); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Effect entities and the refresh.

RenderEntity* CL_AddTempEntity()
{
    // Both limits are tested before either count moves, so a record that is taken is in the draw
    // list as well. On null the caller has to stop adding.
    if (num_visible_entities >= MAX_VISIBLE_ENTITIES || num_effect_entities >= MAX_EFFECT_ENTITIES)
        return nullptr;
    RenderEntity* ent = &effect_entities[num_effect_entities++];
    memset(ent, 0, sizeof *ent);
    ent->colormap = host_colormap_data;
    ent->alpha = 1;
    ent->scale = 1;
    visible_entities[num_visible_entities++] = ent;
    return ent;
}

void CL_DrawColouredLine(const Vector3& start, const Vector3& end, float red, float green, float blue)
{
    R_DrawColouredLine(start, end, red, green, blue);
}

void CL_SpawnElectricBolt(const Vector3& start, const Vector3& end)
{
    Vector3 dir = Math_Subtract(end, start);
    float length = Math_Normalize(&dir);
    Vector3 cur = start;
    Vector3 prev = start;
    while (length > 0) {
        // Steps of about 2 to 160 units guarantee progress. The last may pass the end: length 100
        // with steps 60 and 70 stops at 130.
        const float step = static_cast<float>(Math_FloatToInt(2 + R15() * 158.0 / RNG_MAX));
        cur = Math_MultiplyAdd(cur, step, dir);
        // About one step in ten draws a streak from the last drawn point. The call after the loop
        // draws what is left, so the bolt has no gaps.
        if (Percent() < 10) {
            HazeFx_SpawnElectricStreak(cur, prev);
            prev = cur;
        }
        length -= step;
    }
    HazeFx_SpawnElectricStreak(cur, prev);
}

// Brings a negative angle into the positive range: -90 becomes 270.
static float CL_WholeDegrees(double radians)
{
    float degrees = static_cast<float>(Math_FloatToInt(radians * 180 / M_PI));
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

// Draws one beam; false when the effect entities ran out (the refresh ends for this frame).
static bool CL_DrawBeam(BeamRecord* beam)
{
    // The viewer's beam follows the origin worked out by the relink. The end moves by the same
    // shift, so length and direction stay: an origin 8 units further in x moves both ends by 8.
    // The shift has to be taken before start is overwritten.
    if (cl.viewentity > 0 && beam->entity == cl.viewentity && cl.viewentity < MAX_CLIENT_ENTITIES) {
        const Vector3 shift = Math_Subtract(client_entities[cl.viewentity].origin, beam->start);
        beam->start = client_entities[cl.viewentity].origin;
        beam->end = Math_Add(beam->end, shift);
    }
    Vector3 dir = Math_Subtract(beam->end, beam->start);
    Math_Normalize(&dir);
    beam->start = Math_MultiplyAdd(beam->start, static_cast<float>(Math_FloatToInt(1 + R15() * 7.0 / RNG_MAX)), dir);

    HazeFx_SpawnSpikeImpactDark(beam->end, {0, 0, 0});
    const float extra = extra_fx.value;
    if (extra && Percent() > 95)
        Part2_SpawnBlueSparks(beam->end);
    if (gl_xrayblast.value) {
        HazeFx_SpawnFocusSparks(beam->end);
        HazeFx_SpawnBlueSparks(beam->end);
        CL_TentLight(beam->end, 300, 0.5f, 200);
        // With extra_fx on, live play leaves a spark emitter at the end on about one frame in
        // fifty; in a demo, or when not connected, each frame drawn this way does.
        const bool live = client_conn.state == CONN_CONNECTED && !client_conn.playback;
        if (extra && (!live || Percent() < 2))
            CL_SpawnStaticFx(beam->end, beam->end, 9, 3, EMITTER_SECONDS, 1, 2);
    }

    const Vector3 segment = Math_Subtract(beam->end, beam->start);
    float yaw, pitch;
    // A vertical segment has no yaw, so the pitch is set directly: 90 for up, 270 for down or for
    // a segment of no length.
    if (segment.x == 0 && segment.y == 0) {
        yaw = 0;
        pitch = segment.z > 0 ? 90 : 270;
    } else {
        yaw = CL_WholeDegrees(atan2(segment.y, segment.x));
        pitch = CL_WholeDegrees(atan2(segment.z, sqrt(segment.x * segment.x + segment.y * segment.y)));
    }

    // The chain of models is drawn on about half the frames, which makes it flicker. The bolt
    // below follows either way, unless the effect entities ran out.
    if (R15() & 1) {
        float remaining = Math_Length(segment);
        Vector3 at = beam->start;
        // A segment of 100 counts down 100, 70, 40, 10 and gets four pieces; with style bit 2 it
        // counts down by 20 and gets five.
        while (remaining > 0) {
            RenderEntity* ent = CL_AddTempEntity();
            if (!ent)
                return false;
            ent->origin = at;
            ent->model = beam->model;
            ent->angles = {pitch, yaw, (beam->style & 4) ? 0.0f : static_cast<float>(R15() % 360)};
            if (beam->style & 1) {
                // Style bit 1 moves the next piece 13 to 20 units along each axis instead of
                // following the beam's direction.
                for (int axis = 0; axis < 3; axis++)
                    at[axis] += 20 + (R15() & 7) - 7;
            } else {
                at = Math_MultiplyAdd(at, 30, dir);
            }
            remaining -= (beam->style & 2) ? 20 : 30;
        }
    }
    CL_SpawnElectricBolt(beam->start, beam->end);
    return true;
}

// Runs after CL_LinkFrameEntities, which restarts the visible list and supplies the origin for the
// viewer's beam.
void CL_RefreshTempEntities()
{
    num_effect_entities = 0;
    for (BeamRecord& beam : client_beams) {
        if (!beam.model || beam.endtime < cl.time)
            continue;
        // Once the effect entities run out, the remaining beams and the emitters are skipped for
        // this frame.
        if (!CL_DrawBeam(&beam))
            return;
    }
    CL_RunStaticFx();
}
