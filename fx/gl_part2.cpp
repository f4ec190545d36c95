// Second particle system (see gl_part2.h): the pool and its singly linked lists, the
// spawners, the per-kind update with its collision probe, the disc drawing and the three
// procedural textures. Records move between the free list and the lists; nothing is allocated
// after start-up.
// Depends on: the hunk, cvars, the console, the command line, the random generator, the
// texture manager, the client's level state and key destination, the world collision's hull
// trace, the scene's view axes, OpenGL (drawing only, and only with a context).
#include "fx/gl_part2.h"

#include "client/client_state.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "render/gl_fog.h"
#include "render/gl_texman.h"
#include "render/render_cvars.h"
#include "render/render_state.h"
#include "render/vid_state.h"
#include "server/server.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

Part2Particle* part2_pool = nullptr;
int part2_pool_size = 0;
Part2Particle* part2_free = nullptr;
Part2Particle* part2_lists[PART2_LIST_COUNT];
int part2_live = 0;
int part2_textures[PART2_TEX_COUNT];

// Registered for the settings files and menus that name them; this system reads none.
ConsoleVar r_particles = {"r_particles", "1", CVAR_FLAG_ARCHIVE};
ConsoleVar gl_trail = {"gl_trail", "1"};
ConsoleVar r_particle_dist = {"r_particle_dist", "20"};

namespace {

// The disc rims: seven steps around the circle.
constexpr int RIM_STEPS = 7;
float rim_sin[RIM_STEPS], rim_cos[RIM_STEPS];

// The client time of the last update: the update runs once per client time step however many
// views are drawn.
double last_update_time = -1;

// Particles at least this slow after a hit come to rest (blood and streaks).
constexpr float STICK_SPEED = 0.2f;
// Streak sizes outside 0..this are reported.
constexpr float STREAK_SANE_SIZE = 200;

int Rand() { return Rng_Next(); }
// About -3..+3.
float Jitter() { return float(Rand() & 0x7fff) * 0.00018311106f - 3; }

float Clamp01(float value) { return value > 0 ? (value < 1 ? value : 1) : 0; }  // NaN: 0
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsZero(const Vector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// --- Lists ---------------------------------------------------------------------------------

Part2Particle* TakeFree(int list)
{
    Part2Particle* p = part2_free;
    if (!p)
        return nullptr;
    part2_free = p->next;
    p->next = part2_lists[list];
    part2_lists[list] = p;
    part2_live++;
    return p;
}

// Returns a record to the head of the free list; a fire record leaves one smoke particle where
// it was (the smoke may take this very record, so its origin is copied first).
void Release(int list, Part2Particle* p)
{
    const Vector3 where = p->origin;
    p->next = part2_free;
    part2_free = p;
    part2_live--;
    if (list == PART2_FIRE)
        Part2_Spawn(where, 1, 4, 1, PART2_SMOKE);
}

bool Due(const Part2Particle* p, float now) { return p->die_time <= now; }
bool Expired(const Part2Particle* p, float now)
{
    return Due(p, now) || p->size > PART2_MAX_SIZE || !(p->size > 0);
}

template <typename Dead>
void DropHeads(int list, float now, Dead dead)
{
    while (part2_lists[list] && dead(part2_lists[list], now)) {
        Part2Particle* p = part2_lists[list];
        part2_lists[list] = p->next;
        Release(list, p);
    }
}

// Unlinks and releases the run of successors of p that are dead.
template <typename Dead>
void DropSuccessors(int list, Part2Particle* p, float now, Dead dead)
{
    while (p->next && dead(p->next, now)) {
        Part2Particle* kill = p->next;
        p->next = kill->next;
        Release(list, kill);
    }
}

// --- Spawning ------------------------------------------------------------------------------

bool Probe(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal)
{
    Part2_TraceStep(start, end, impact, normal);
    return !IsZero(*impact);
}

// Moves a freshly placed particle back to where the way from the spawn point meets the world.
void PullInside(Part2Particle* p, const Vector3& from)
{
    Vector3 impact, normal;
    if (Probe(from, p->origin, &impact, &normal))
        p->origin = impact;
}

void PlaceSpark(Part2Particle* p, const Vector3& origin, float spread)
{
    p->size = 1;
    p->origin = origin;
    // The spread is whole units; below 1 the sparks do not move.
    const int n = Math_FloatToInt(spread);
    for (int axis = 0; axis < 3; axis++)
        p->velocity[axis] = n >= 1 ? float(Rand() % n - n / 2) : 0;
}

void PlaceSmoke(Part2Particle* p, const Vector3& origin)
{
    for (int axis = 0; axis < 3; axis++)
        p->origin[axis] = origin[axis] + Jitter();
    PullInside(p, origin);
    for (int axis = 0; axis < 3; axis++)
        p->velocity[axis] = Jitter();
}

void PlaceFire(Part2Particle* p, const Vector3& origin, float size)
{
    const float g = size / 25;
    for (int axis = 0; axis < 3; axis++)
        p->origin[axis] = origin[axis] + float(Rand() % 80 - 40) * g;
    PullInside(p, origin);
    for (int axis = 0; axis < 3; axis++)
        p->velocity[axis] = float(Rand() % 40 - 20) * g;
}

void PlaceBlood(Part2Particle* p, const Vector3& origin)
{
    for (int axis = 0; axis < 3; axis++)
        p->origin[axis] = origin[axis] + float((Rand() % 30 - 15) / 2);
    PullInside(p, origin);
    for (int axis = 0; axis < 3; axis++)
        p->velocity[axis] = float(Rand() % 40 - 20);
}

void PlaceDebris(Part2Particle* p, const Vector3& origin)
{
    p->origin = origin;
    p->velocity.x = float(Rand() % 20 - 10);
    p->velocity.y = float(Rand() % 20 - 10);
    p->velocity.z = float(Rand() % 20 - 15);
}

// --- Update --------------------------------------------------------------------------------

struct Step {
    float now;
    float dt;       // 1.5 x the client's frame time
    float gravity;  // per update
    Vector3 wind;   // added per update, not scaled by dt
};

float Fade(const Part2Particle* p, float now, float depth)
{
    const float span = p->die_time - p->start_time;
    if (span == 0)
        return 0;  // a record with no life left to fade through
    return 1 - depth * (now - p->start_time) / span;
}

// Reflection off the probe's plane: factor 1 stops the motion into the plane, 2 mirrors it.
void Bounce(Vector3* velocity, const Vector3& normal, float factor)
{
    *velocity = Math_MultiplyAdd(*velocity, -factor * Math_Dot(*velocity, normal), normal);
}

// Moves one point by the velocity and bounces it off what the way meets.
bool MoveAndBounce(Vector3* point, Vector3* velocity, float dt, float factor)
{
    const Vector3 old = *point;
    *point = Math_MultiplyAdd(*point, dt, *velocity);
    Vector3 impact, normal;
    if (!Probe(old, *point, &impact, &normal))
        return false;
    Bounce(velocity, normal, factor);
    *point = impact;
    return true;
}

// Step 1: the wind reaches every record once per successor looked at; the dead are released.
void ExpireAll(const Step& s)
{
    const int order[PART2_KIND_COUNT] = {PART2_SPARK, PART2_SMOKE, PART2_FIRE, PART2_BLOOD, PART2_DEBRIS};
    for (int list : order) {
        DropHeads(list, s.now, Expired);
        for (Part2Particle* p = part2_lists[list]; p; p = p->next) {
            for (;;) {
                p->origin = Math_Add(p->origin, s.wind);
                Part2Particle* next = p->next;
                if (!next || !Expired(next, s.now))
                    break;
                p->next = next->next;
                Release(list, next);
            }
        }
    }
}

void UpdateSmoke(const Step& s)
{
    for (Part2Particle* p = part2_lists[PART2_SMOKE]; p; p = p->next) {
        const Vector3 old = p->origin;
        for (int axis = 0; axis < 3; axis++)
            p->origin[axis] += s.dt * p->velocity[axis] + s.dt * (float(Rand() % 4) - 1.5f) / 16;
        Vector3 impact, normal;
        if (Probe(old, p->origin, &impact, &normal))
            p->die_time = 0;  // smoke that touches anything is gone at the next update
        p->alpha = Fade(p, s.now, 1);
        p->size += p->alpha / 16;
        p->origin = Math_Add(p->origin, s.wind);
        DropSuccessors(PART2_SMOKE, p, s.now, Expired);
    }
}

void UpdateFire(const Step& s)
{
    for (Part2Particle* p = part2_lists[PART2_FIRE]; p; p = p->next) {
        MoveAndBounce(&p->origin, &p->velocity, s.dt, 2);
        p->alpha = Fade(p, s.now, 0.8f);
        p->origin = Math_Add(p->origin, s.wind);
        DropSuccessors(PART2_FIRE, p, s.now, Due);
    }
}

// Debris and sparks fall with eight times the gravity and bounce by their factor.
void UpdateFalling(int list, float factor, const Step& s)
{
    for (Part2Particle* p = part2_lists[list]; p; p = p->next) {
        const Vector3 old = p->origin;
        p->origin = Math_MultiplyAdd(p->origin, s.dt, p->velocity);
        p->velocity.z -= 8 * s.gravity;
        Vector3 impact, normal;
        if (Probe(old, p->origin, &impact, &normal)) {
            Bounce(&p->velocity, normal, factor);
            p->origin = impact;
        }
        p->alpha = Fade(p, s.now, 1);
        p->origin = Math_Add(p->origin, s.wind);
        DropSuccessors(list, p, s.now, Due);
    }
}

void UpdateBlood(const Step& s)
{
    for (Part2Particle* p = part2_lists[PART2_BLOOD]; p; p = p->next) {
        if (!p->stuck) {
            const Vector3 old = p->origin;
            p->origin = Math_MultiplyAdd(p->origin, s.dt, p->velocity);
            p->velocity.z -= s.gravity / 4;
            Vector3 impact, normal;
            if (Probe(old, p->origin, &impact, &normal)) {
                Bounce(&p->velocity, normal, 0.1f);
                p->origin = impact;
                if (Math_Length(p->velocity) < STICK_SPEED)
                    p->stuck = 1;
            }
            p->origin = Math_Add(p->origin, s.wind);
        }
        p->alpha = Fade(p, s.now, 1);
        DropSuccessors(PART2_BLOOD, p, s.now, Due);
    }
}

void UpdateStreaks(const Step& s)
{
    // The expiry pass does not visit this list, so its dead head records are released here;
    // otherwise the newest streak of a burst would hold its record until the next map.
    DropHeads(PART2_LIST_STREAK, s.now, Due);
    for (Part2Particle* p = part2_lists[PART2_LIST_STREAK]; p; p = p->next) {
        if (!p->stuck) {
            // Each end is probed from its own old position.
            for (Vector3* point : {&p->origin, &p->second})
                if (MoveAndBounce(point, &p->velocity, s.dt, 0.1f) && Math_Length(p->velocity) < STICK_SPEED)
                    p->stuck = 1;
        }
        p->alpha = Fade(p, s.now, 1);
        p->origin = Math_Add(p->origin, s.wind);
        for (;;) {
            Part2Particle* next = p->next;
            if (!next)
                break;
            if (next->size > STREAK_SANE_SIZE || next->size < 0)
                Console_Printf("bad particle %d\n", Math_FloatToInt(next->size));
            if (!Due(next, s.now))
                break;
            p->next = next->next;
            Release(PART2_LIST_STREAK, next);
        }
    }
}

// --- Drawing -------------------------------------------------------------------------------

void DrawDisc(const Part2Particle* p, int kind)
{
    const float a = p->alpha;
    const float r = p->red * a, g = p->green * a, b = p->blue * a;
    Vector3 centre = p->origin;
    float radius = p->size;

    glBegin(GL_TRIANGLE_FAN);
    glColor4f(r, g, b, a);
    glVertex3f(p->origin.x, p->origin.y, p->origin.z);
    switch (kind) {
    case PART2_SPARK:
        // A spark's rim trails behind it, so it reads as a short streak along its way.
        glColor4f(r / 2, g / 2, b / 2, 0);
        centre = Math_MultiplyAdd(p->origin, -0.25f, p->velocity);
        break;
    case PART2_SMOKE: glColor4f(0, 0, 0, 0); break;
    case PART2_FIRE:
    case PART2_BLOOD: glColor4f(0.25f, 0, 0, 0); break;
    default:
        // Debris is a solid chip of a fixed size: the rim keeps the centre's colour.
        radius = 1;
        break;
    }
    for (int k = RIM_STEPS; k >= 0; k--) {
        const int i = k % RIM_STEPS;
        Vector3 v = Math_MultiplyAdd(centre, radius * rim_cos[i], r_view_right);
        v = Math_MultiplyAdd(v, radius * rim_sin[i], r_view_up);
        glVertex3f(v.x, v.y, v.z);
    }
    glEnd();
}

void DrawList(int list)
{
    for (const Part2Particle* p = part2_lists[list]; p; p = p->next)
        DrawDisc(p, list);
}

// --- Textures ------------------------------------------------------------------------------

constexpr int SIDE = PART2_TEXTURE_SIDE;
constexpr int CENTRE = SIDE / 2;

int DistanceFromCentre(int x, int y)
{
    return int(std::sqrt(double((CENTRE - x) * (CENTRE - x) + (CENTRE - y) * (CENTRE - y))));
}

void SetAlpha(uint8_t* rgba, int x, int y, int alpha) { rgba[(y * SIDE + x) * 4 + 3] = uint8_t(alpha); }

// 128 small raised spots at random places; the alpha wraps at 256 where they pile up.
void AddBumps(uint8_t* rgba)
{
    for (int bump = 0; bump < 128; bump++) {
        const int cx = 3 + Rand() % 122;
        const int cy = 3 + Rand() % 122;
        for (int dy = -3; dy <= 2; dy++)
            for (int dx = -3; dx <= 2; dx++) {
                const int r = int(std::sqrt(double(dx * dx + dy * dy)));
                if (r > 5)
                    continue;
                uint8_t& alpha = rgba[((cy + dy) * SIDE + cx + dx) * 4 + 3];
                alpha = uint8_t(alpha + 5 - r);
            }
    }
}

}  // namespace

// --- Interface -----------------------------------------------------------------------------

void Part2_Init()
{
    if (Args_Find("-particles"))
        Console_Printf("Can't set custom amount of particles.\n");
    part2_pool_size = PART2_POOL_SIZE;
    part2_pool = static_cast<Part2Particle*>(
        Hunk_AllocName(int64_t(part2_pool_size) * int64_t(sizeof(Part2Particle)), "particles-all"));
    for (int k = 0; k < RIM_STEPS; k++) {
        const double angle = 2 * M_PI * k / RIM_STEPS;
        rim_sin[k] = float(std::sin(angle));
        rim_cos[k] = float(std::cos(angle));
    }
    Part2_Clear();
    Part2_BuildTextures();
    Cvar_RegisterVariable(&r_particles);
    Cvar_RegisterVariable(&gl_trail);
    Cvar_RegisterVariable(&r_particle_dist);
}

void Part2_Clear()
{
    for (Part2Particle*& head : part2_lists)
        head = nullptr;
    part2_live = 0;
    part2_free = nullptr;
    if (!part2_pool)
        return;
    for (int i = part2_pool_size - 1; i >= 0; i--) {
        part2_pool[i].next = part2_free;
        part2_free = &part2_pool[i];
    }
}

void Part2_Spawn(const Vector3& origin, int count, float size, float life, int kind)
{
    float red = 0, green = 0, blue = 0;
    switch (kind) {
    case PART2_SPARK: red = 1, green = 0.5f; break;
    case PART2_SMOKE: red = green = blue = float(Rand() % 255) / 255; break;
    case PART2_FIRE: red = 1, green = 0.55f; break;
    case PART2_BLOOD: red = float(Rand() % 64) / 256; break;
    case PART2_DEBRIS: red = green = blue = float(Rand() % 182) / 255; break;
    default: return;  // no such kind
    }
    Part2_SpawnColoured(origin, count, size, life, kind, red, green, blue);
}

void Part2_SpawnColoured(const Vector3& origin, int count, float size, float life, int kind, float red,
                         float green, float blue)
{
    if (key_dest != KEYDEST_GAME)
        return;  // console, chat or menu up
    if (kind < 0 || kind >= PART2_KIND_COUNT || count < 1 || !std::isfinite(size) || !std::isfinite(life) ||
        !Finite(origin))
        return;
    red = Clamp01(red), green = Clamp01(green), blue = Clamp01(blue);
    const float now = float(cl.time);
    for (int n = 0; n < count; n++) {
        Part2Particle* p = TakeFree(kind);
        if (!p)
            return;  // the pool is full: the rest of the call is dropped
        p->size = size * (0.5f + float(Rand() % 50) / 50);
        switch (kind) {
        case PART2_SPARK: PlaceSpark(p, origin, size); break;
        case PART2_SMOKE: PlaceSmoke(p, origin); break;
        case PART2_FIRE: PlaceFire(p, origin, size); break;
        case PART2_BLOOD: PlaceBlood(p, origin); break;
        default: PlaceDebris(p, origin); break;
        }
        p->stuck = 0;
        p->start_time = now;
        p->die_time = now + life + float(Rand() % 25) / 25;
        p->red = red, p->green = green, p->blue = blue;
        p->alpha = 1;  // what the first update gives; a view drawn before it shows this
    }
}

void Part2_SpawnExplosion(const Vector3& origin)
{
    Part2_Spawn(origin, 64, 300, 2, PART2_SPARK);
    Part2_Spawn(origin, 32, 200, 2, PART2_SPARK);
    Part2_Spawn(origin, 20, 25, 1, PART2_FIRE);
}

void Part2_SpawnBlueSparks(const Vector3& origin)
{
    Part2_SpawnColoured(origin, 3, 50, 2, PART2_SPARK, 0.4f, 0.4f, 0.9f);
}

void Part2_SpawnPaleBlueSparks(const Vector3& origin)
{
    Part2_SpawnColoured(origin, 12, 50, 2, PART2_SPARK, 0.7f, 0.7f, 1.0f);
}

void Part2_SpawnStreak(const Vector3& start, const Vector3& end, float life, float size, float red, float green,
                       float blue)
{
    const float length = Math_Length(Math_Subtract(start, end));
    // The negated test also refuses a length that is not a number.
    if (!(length > 0) || length > PART2_STREAK_MAX_LENGTH || !std::isfinite(life) || !std::isfinite(size))
        return;
    Part2Particle* p = TakeFree(PART2_LIST_STREAK);
    if (!p)
        return;
    const float now = float(cl.time);
    p->origin = start;
    p->second = end;
    p->die_time = now + life;
    p->size = size;
    p->red = Clamp01(red), p->green = Clamp01(green), p->blue = Clamp01(blue);
    p->stuck = 0;
    p->start_time = now;
    p->velocity = {0, 0, 0};
    p->alpha = 1;
}

void Part2_TraceStep(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal)
{
    if (gl_particledumb.value != 0) {
        *impact = end;
        *normal = {0, 0, 0};
        return;
    }
    TraceResult trace = {};
    const ModelRecord* world = cl.worldmodel;
    const ClipHull* hull = world ? &world->hulls[0] : nullptr;
    // A world without a point hull (or one that does not start at node 0) blocks nothing.
    if (hull && hull->clipnodes && hull->planes && hull->firstclipnode <= 0 && hull->lastclipnode >= 0)
        SV_RecursiveHullCheck(hull, 0, 0, 1, start, end, &trace);
    *impact = trace.endpos;
    *normal = trace.plane_normal;
}

void Part2_Update()
{
    if (!part2_pool)
        return;
    Step s;
    s.now = float(cl.time);
    s.dt = 1.5f * float(cl.time - cl.oldtime);
    s.gravity = s.dt * 9.8f * sv_gravity.value / 800;
    s.wind = Math_Scale({r_autowindx.value, r_autowindy.value, r_autowindz.value}, 0.5f);
    ExpireAll(s);
    UpdateSmoke(s);
    UpdateFire(s);
    UpdateFalling(PART2_DEBRIS, 1.3f, s);
    UpdateFalling(PART2_SPARK, 1.5f, s);
    UpdateBlood(s);
    UpdateStreaks(s);
}

void Part2_Frame()
{
    if (cl.time != last_update_time) {
        last_update_time = cl.time;
        Part2_Update();
    }
    if (!vid_gl_context)
        return;
    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    // The passes after this one expect blending as they left it.
    const bool blend_was_on = glIsEnabled(GL_BLEND) == GL_TRUE;
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glShadeModel(GL_SMOOTH);
    Part2_Draw();
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (!blend_was_on)
        glDisable(GL_BLEND);
    if (fog)
        glEnable(GL_FOG);
}

void Part2_Draw()
{
    if (!vid_gl_context)
        return;
    glDisable(GL_TEXTURE_2D);
    // Glowing kinds add to the picture; debris covers it.
    for (int list : {PART2_SMOKE, PART2_BLOOD, PART2_FIRE, PART2_SPARK})
        DrawList(list);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DrawList(PART2_DEBRIS);
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
}

void Part2_PaintTexture(int texture, uint8_t* rgba)
{
    for (int i = 0; i < SIDE * SIDE; i++)
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
    for (int y = 0; y < SIDE; y++)
        for (int x = 0; x < SIDE; x++) {
            const int d = DistanceFromCentre(x, y);
            int alpha;
            switch (texture) {
            case PART2_TEX_SPOT: alpha = d > 62 ? 0 : 255 - d * 256 / 63; break;
            case PART2_TEX_SMOKE: alpha = 2 * (90 - d); break;  // 90: the corner's distance
            default: alpha = 2 * (CENTRE - std::abs(y - CENTRE)); break;
            }
            SetAlpha(rgba, x, y, alpha);
        }
    if (texture != PART2_TEX_SPOT)
        AddBumps(rgba);
}

void Part2_BuildTextures()
{
    struct Build {
        const char* identifier;
        int mipmap;
    } const builds[PART2_TEX_COUNT] = {{"particlezz", 1}, {"smoke_part", 0}, {"trail_part", 0}};
    std::vector<uint8_t> work(size_t(SIDE) * SIDE * 4);
    for (int t = 0; t < PART2_TEX_COUNT; t++) {
        Part2_PaintTexture(t, work.data());
        char identifier[GL_TEXTURE_IDENT_SIZE];
        snprintf(identifier, sizeof identifier, "%s", builds[t].identifier);
        part2_textures[t] = GL_LoadTexture(identifier, SIDE, SIDE, work.data(), builds[t].mipmap, 1, 4);
    }
}
