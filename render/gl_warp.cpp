// Warped surfaces (see gl_warp.h). A face is cut on every axis at the multiple of
// `gl_subdivide_size` nearest its middle, as long as both sides keep at least 8 units, so the
// per-vertex warp of a liquid never stretches over a long edge. Pieces keep their raw texture
// coordinates (position dotted with the mapping axes, no offsets): the warp adds its own.
// Liquids also emit while drawn: mist, flames, implosions and bubbles from an emission point
// that wanders over each surface's vertices, the lava's fire emitters, and the particle kind
// of an emitter texture ("*lu", never drawn).
#include "render/gl_warp.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "common/brush_model.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "fx/haze.h"
#include "render/gl_model.h"
#include "render/gl_rsurf.h"
#include "render/gl_sky.h"
#include "render/render_cvars.h"
#include "render/render_hooks.h"
#include "render/vid_state.h"
#include "server/server.h"

static constexpr double PI = 3.14159265358979323846;
// Both halves of a cut keep at least this much of the face.
static constexpr float MIN_PIECE = 8;
// Scale from warped texel units to texture coordinates.
static constexpr float WARP_SCALE = 0.015f;

static float turbulence_table[TURBULENCE_SIZE];
static bool turbulence_built = false;
const float* r_turbulence = turbulence_table;

static void BuildTurbulence()
{
    if (turbulence_built)
        return;
    for (int i = 0; i < TURBULENCE_SIZE; i++)
        turbulence_table[i] = float(8 * std::sin(2 * PI * i / TURBULENCE_SIZE));
    turbulence_built = true;
}

float R_Turbulence(double phase)
{
    BuildTurbulence();
    double v = phase * 128 / PI;
    if (!std::isfinite(v))
        return turbulence_table[0];
    // fmod keeps the integer part modulo 256 exactly, so this matches truncating first
    // without converting a value too large for an int.
    int index = int(std::fmod(v, 256.0)) & (TURBULENCE_SIZE - 1);
    return turbulence_table[index];
}

void R_WarpCoords(float s, float t, double time, float* s_out, float* t_out)
{
    *s_out = (s + R_Turbulence(t * 0.125 + time)) * WARP_SCALE;
    *t_out = (t + R_Turbulence(s * 0.125 + time)) * WARP_SCALE;
}

static float AxisDot(const float* v, const float* axis)
{
    return v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
}

// Pieces stored since R_BeginWarpFaces; classic maps make a few thousand.
static int warp_pieces_made = 0;

void R_BeginWarpFaces()
{
    warp_pieces_made = 0;
}

static void StorePolygon(BrushSurface* surface, int numverts, const float* verts)
{
    if (++warp_pieces_made > MAX_WARP_PIECES)
        Host_Error("R_SubdivideWarpFace: %s needs more than %i warp polygons",
                   mod_loadmodel ? mod_loadmodel->name : "the map", MAX_WARP_PIECES);
    GlPoly* poly = static_cast<GlPoly*>(
        Hunk_AllocName(int64_t(sizeof(GlPoly)) + int64_t(numverts) * VERTEXSIZE * int64_t(sizeof(float)), "glpoly"));
    poly->verts = reinterpret_cast<float(*)[VERTEXSIZE]>(poly + 1);
    poly->next = surface->polys;
    poly->flags = surface->flags;
    poly->numverts = numverts;
    surface->polys = poly;
    const BrushTexMapping* tex = surface->texinfo;
    for (int i = 0; i < numverts; i++) {
        const float* v = verts + i * 3;
        float* out = poly->verts[i];
        out[0] = v[0];
        out[1] = v[1];
        out[2] = v[2];
        out[3] = tex ? AxisDot(v, tex->vecs[0]) : 0;
        out[4] = tex ? AxisDot(v, tex->vecs[1]) : 0;
        out[5] = out[6] = 0;
    }
}

// Nested cuts of one face: each cut halves the face on one axis, so a face of any level needs
// a few dozen; one whose cuts stop making it smaller (coordinates so large that a cut lands
// on a corner) is refused here instead of recursing without end.
static constexpr int MAX_WARP_DEPTH = 96;
static int warp_depth = 0;

void R_SubdividePolygon(BrushSurface* surface, int numverts, const float* verts)
{
    struct Depth {
        Depth() { warp_depth++; }
        ~Depth() { warp_depth--; }
    } depth;
    if (warp_depth > MAX_WARP_DEPTH)
        Host_Error("R_SubdivideWarpFace: a face of %s cannot be cut into pieces",
                   mod_loadmodel ? mod_loadmodel->name : "the map");
    if (numverts > MAX_WARP_VERTS)
        Host_Error("numverts = %i", numverts);
    if (numverts < 3)
        return;
    float size = gl_subdivide_size.value;
    float mins[3] = {1e30f, 1e30f, 1e30f}, maxs[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < numverts; i++) {
        for (int j = 0; j < 3; j++) {
            mins[j] = std::fmin(mins[j], verts[i * 3 + j]);
            maxs[j] = std::fmax(maxs[j], verts[i * 3 + j]);
        }
    }
    for (int axis = 0; size > 0 && axis < 3; axis++) {
        float m = size * std::floor((mins[axis] + maxs[axis]) / 2 / size + 0.5f);
        if (!(maxs[axis] - m >= MIN_PIECE && m - mins[axis] >= MIN_PIECE))
            continue;
        // A split adds at most two vertices to either half.
        float front[(MAX_WARP_VERTS + 2) * 3], back[(MAX_WARP_VERTS + 2) * 3];
        int nfront = 0, nback = 0;
        for (int i = 0; i < numverts; i++) {
            const float* v = verts + i * 3;
            const float* next = verts + ((i + 1) % numverts) * 3;
            float d = v[axis] - m, dnext = next[axis] - m;
            if (d >= 0) {
                memcpy(front + nfront++ * 3, v, 3 * sizeof(float));
            }
            if (d <= 0) {
                memcpy(back + nback++ * 3, v, 3 * sizeof(float));
            }
            if (d == 0 || dnext == 0 || (d > 0) == (dnext > 0))
                continue;
            float frac = d / (d - dnext);
            float* f = front + nfront++ * 3;
            for (int j = 0; j < 3; j++)
                f[j] = v[j] + frac * (next[j] - v[j]);
            memcpy(back + nback++ * 3, f, 3 * sizeof(float));
        }
        R_SubdividePolygon(surface, nfront, front);
        R_SubdividePolygon(surface, nback, back);
        return;
    }
    StorePolygon(surface, numverts, verts);
}

void R_SubdivideWarpFace(BrushSurface* surface)
{
    ModelRecord* m = mod_loadmodel;
    if (!surface || !m)
        return;
    if (surface->numedges > MAX_WARP_VERTS)
        Host_Error("numverts = %i", surface->numedges);
    float verts[MAX_WARP_VERTS * 3];
    int count = 0;
    for (int i = 0; i < surface->numedges; i++) {
        int64_t index = int64_t(surface->firstedge) + i;
        if (index < 0 || index >= m->numsurfedges)
            Host_Error("R_SubdivideWarpFace: bad surface edge %lld in %s", (long long)index, m->name);
        int e = m->surfedges[index];
        int64_t edge = e >= 0 ? e : -int64_t(e);
        if (edge >= m->numedges)
            Host_Error("R_SubdivideWarpFace: bad edge %lld in %s", (long long)edge, m->name);
        int vertex = e >= 0 ? m->edges[edge].v[0] : m->edges[edge].v[1];
        if (vertex >= m->numvertexes)
            Host_Error("R_SubdivideWarpFace: bad vertex %d in %s", vertex, m->name);
        const Vector3& v = m->vertexes[vertex];
        verts[count * 3] = v.x;
        verts[count * 3 + 1] = v.y;
        verts[count * 3 + 2] = v.z;
        count++;
    }
    R_SubdividePolygon(surface, count, verts);
}

// --- Liquids ---------------------------------------------------------------------------------

static bool StartsWith(const char* name, const char* prefix)
{
    return strncmp(name, prefix, strlen(prefix)) == 0;
}

// Lava fire emitters placed since the map was prepared.
static int lava_emitters_placed = 0;

void R_ResetLiquidEmitters()
{
    lava_emitters_placed = 0;
}

// "below in out_of" on a fresh 15-bit draw, in double precision: the lava's odds grow by 1000
// per emitter placed, and a 32-bit product of the draw and 66000 would overflow.
static bool LiquidChance(double below, double out_of)
{
    return (Rng_Next() & 0x7fff) * out_of / RNG_MAX < below;
}

static float Jitter(float spread)
{
    return -spread + (Rng_Next() & 0x7fff) * 2 * spread / RNG_MAX;
}

static Vector3 Around(const Vector3& e, float spread)
{
    return {e.x + Jitter(spread), e.y + Jitter(spread), e.z + Jitter(spread)};
}

LiquidClass R_ClassifyLiquid(const BrushTexture* texture)
{
    LiquidClass c = {};
    const char* name = texture ? texture->name : "";
    c.emitter = StartsWith(name, "*lu");
    c.lava = StartsWith(name, "*la");
    c.tele = StartsWith(name, "*te");
    c.emitter_kind = c.emitter ? name[3] : 0;
    c.drawn = !(texture && texture->no_draw) && !c.emitter;
    if (!texture)
        return c;
    c.lava_fx = texture->lava_fx != 0;
    c.tele_fx = texture->tele_fx != 0;
    // A liquid that is not drawn counts as water with water effects.
    c.water_fx = texture->water_fx != 0 || texture->no_draw != 0;
    c.tinted = (c.water_fx || c.lava_fx || c.tele_fx || !c.drawn) && name[8] >= '0' && name[8] <= '9';
    for (int i = 0; i < 3; i++)
        c.tint[i] = texture->effect_colour[i];
    return c;
}

// The particle kind an emitter texture's fourth character names.
static void EmitterParticle(char kind, const Vector3& e)
{
    switch (kind) {
    case 'd':
        if (LiquidChance(63, 32000))
            HazeFx_SpawnRainDrop(Around(e, 16));
        break;
    case 'r': HazeFx_SpawnRainDrop(Around(e, 16)); break;
    case 'l': HazeFx_SpawnFogColumnSpread(e, 0); break;
    case 'p': {
        const Vector3 at = Around(e, 32);
        const Vector3 velocity = {Jitter(8), Jitter(8), Jitter(8)};
        HazeFx_SpawnPuffCloudTimed(at, velocity, 1, {55, 55, 255}, 16, Rng_Next() & 7);
        break;
    }
    case 's': HazeFx_SpawnSnowFlake(Around(e, 16)); break;
    default: break;
    }
}

static void EmitLava(const LiquidClass& c, const Vector3& e)
{
    if (lava_emitters_placed < r_autohell.value && LiquidChance(2, 2000.0 + 1000.0 * lava_emitters_placed)) {
        CallUp(render_hooks.spawn_fire_pair, e);
        lava_emitters_placed++;
    }
    if ((r_autolava.value == 0 && !c.lava_fx) || !LiquidChance(2, 16))
        return;
    if (r_autolava.value == 2 && LiquidChance(2, 64)) {
        if (c.tinted)
            HazeFx_SpawnTintedMist(e, c.tint[0], c.tint[1], c.tint[2], r_autolava.value);
        else
            HazeFx_SpawnLavaSteam(e);
    }
    const int mask = c.lava_fx ? 7 : Math_FloatToInt(r_autolava.value);
    HazeFx_SpawnSurfaceFlame(e, float(((Rng_Next() & 0x7fff) + 1) & mask));
}

void R_EmitLiquidEffects(const LiquidClass& c, const Vector3& e)
{
    if (c.emitter) {
        if (LiquidChance(2, 1000))
            EmitterParticle(c.emitter_kind, e);
    } else if (c.lava) {
        EmitLava(c, e);
    } else if (c.tele) {
        if ((r_autotele.value != 0 || c.tele_fx) && LiquidChance(2, 128)) {
            if (r_autotele.value == 1)
                HazeFx_SpawnFlareImplosion(e);
            else
                HazeFx_SpawnFocusImplosion(e);
        }
    } else if ((r_autofogwater.value != 0 || c.water_fx) && LiquidChance(2, 512)) {
        if (c.tinted)
            HazeFx_SpawnTintedMist(e, c.tint[0], c.tint[1], c.tint[2], r_autofogwater.value);
        else
            HazeFx_SpawnGroundMist(e);
    }
    // Deep below the surface; the bubble spawner makes one only in water.
    if (r_autobubbleglobal.value != 0 && LiquidChance(10, 500)) {
        const float depth = (Rng_Next() & 0x7fff) * 2400.0f / RNG_MAX;
        HazeFx_SpawnBubble({e.x, e.y, e.z - depth});
    }
}

// The emission point: the second vertex of a polygon, then each coordinate averaged with a
// later vertex's half the time; the first vertex of the next polygon leaves it as it was.
static void FollowVertex(Vector3* e, bool* exists, int index, const float* v)
{
    if (index == 1) {
        *e = {v[0], v[1], v[2]};
        *exists = true;
        return;
    }
    if (index < 2)
        return;
    for (int axis = 0; axis < 3; axis++)
        if (Rng_Next() & 1)
            (*e)[axis] = ((*e)[axis] + v[axis]) * 0.5f;
}

void R_EmitLiquidSurface(BrushSurface* surface)
{
    if (!surface)
        return;
    const LiquidClass c = R_ClassifyLiquid(surface->texinfo ? surface->texinfo->texture : nullptr);
    const bool draw = c.drawn && vid_gl_context;
    double time = host_clock;
    float wave = r_wave.value;
    float zwater = mod_zwater.value;
    Vector3 e = {0, 0, 0};
    bool exists = false;
    for (GlPoly* p = surface->polys; p; p = p->next) {
        if (draw)
            glBegin(GL_POLYGON);
        for (int i = 0; i < p->numverts; i++) {
            const float* v = p->verts[i];
            FollowVertex(&e, &exists, i, v);
            if (exists)
                R_EmitLiquidEffects(c, e);
            if (!draw)
                continue;
            float s, t;
            R_WarpCoords(v[3], v[4], time, &s, &t);
            float z = v[2];
            if (wave)
                z += float(wave * std::sin(v[0] * 0.02 + time) * std::sin(v[1] * 0.02 + time) *
                           std::sin(v[2] * 0.02 + time));
            if (zwater)
                z += zwater;
            glTexCoord2f(s, t);
            glVertex3f(v[0], v[1], z);
        }
        if (draw)
            glEnd();
    }
}

void R_SurfaceMistEffect(BrushSurface* surface)
{
    if (!surface)
        return;
    for (GlPoly* p = surface->polys; p; p = p->next)
        for (int i = 0; i < p->numverts; i++)
            if (LiquidChance(2, 128))
                HazeFx_SpawnRisingMist({p->verts[i][0], p->verts[i][1], p->verts[i][2]});
}
