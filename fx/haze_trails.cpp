// Haze entity effects, trails and flames: the spawners that run every frame for an entity
// that carries an effect (the client's entity effects, the renderer's model effects, the
// temporary-entity refresh): smoke, flame, blood, tracer and bolt trails behind moving
// entities, flames and jets, fountains, weather boxes, fly swarms, glowing fields and small
// sparks. Each call emits a few particles; trails and flames limit their rate per entity
// through the entity's trail time and strength.
// Depends on: the haze pool and textures, the client's level state and entity records, the
// world model (leaf contents), the palette, coronas, cvars, the random generator.
#include "fx/haze.h"

#include "client/client_state.h"
#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "fx/corona.h"
#include "fx/haze_fill.h"

#include <cmath>

using namespace haze_fill;

namespace {

constexpr float PI_F = 3.14159265358979f;

int Tex(int which) { return haze_textures[which]; }

// Trails leave nothing in the sky or in lava.
bool TrailBlocked(int contents) { return contents == CONTENTS_SKY || contents == CONTENTS_LAVA; }

// The smaller rising bubble that trails leave in liquids.
void MakeTrailBubble(HazeParticle* p)
{
    MakeBubble(p);
    p->alpha = 200;
    p->size = float(1 + Rand(3));
    p->velocity = {0, 0, 20};
}

// A record with the fields every spawner here sets: fully placed, still, no collision, with
// the given life. A spawner that names no velocity or bounce gets a still, non-colliding
// particle rather than whatever the record's previous use left behind.
HazeParticle* Take(float life, const Vector3& at)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return nullptr;
    p->die_time = Now() + life;
    p->origin = at;
    p->velocity = {0, 0, 0};
    p->bounce = 0;
    p->additive = 1;
    return p;
}

// --- Rate limiters.
//
// Trails (ring, dark, blood, tracers, bolt) and flames (big, tiny, jets, falling) make a
// particle only when the entity's trail time has passed, and then move it 0.01 s on. A trail
// time more than a second ahead comes from an older clock (a level restarted, a demo rewound)
// and would silence the effect for as long as it lies ahead; it is taken as now. Flames were
// always meant to do this; trails share the same mend.
constexpr float LIMITER_STEP = 0.01f;

bool LimiterDue(RenderEntity* ent)
{
    const float now = Now();
    if (ent->trail_time > now + 1)
        ent->trail_time = now + LIMITER_STEP;
    return ent->trail_time < now;
}

void LimiterAdvance(RenderEntity* ent) { ent->trail_time = Now() + LIMITER_STEP; }

// Ring and dark trails also spend their strength: 0.05 per particle.
constexpr float STRENGTH_STEP = 0.05f;

// --- The tables the swarms share: 162 directions spread evenly over the sphere and 162 x 3
// angular speeds filled once.
constexpr int SWARM_DIRECTIONS = 162;

const Vector3* SwarmDirections()
{
    static Vector3 table[SWARM_DIRECTIONS];
    static bool made = false;
    if (!made) {
        // A spiral of equal-area bands: every direction covers the same share of the sphere.
        const double golden = PI_F * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < SWARM_DIRECTIONS; i++) {
            const double z = 1.0 - (2.0 * i + 1.0) / SWARM_DIRECTIONS;
            const double radius = std::sqrt(1.0 - z * z);
            const double angle = golden * i;
            table[i] = {float(radius * std::cos(angle)), float(radius * std::sin(angle)), float(z)};
        }
        made = true;
    }
    return table;
}

float swarm_speeds[SWARM_DIRECTIONS * 3];
int swarm_speeds_filled;

// Fills the speeds up to `count` once (the flies use all of them, the field and the ball the
// first 384). The fill is counted rather than read off a first speed of 0, so the flies still
// get the rest of the table after a field filled its part, and a first speed that happens to
// be 0 does not refill it.
void FillSwarmSpeeds(int count)
{
    for (; swarm_speeds_filled < count; swarm_speeds_filled++)
        swarm_speeds[swarm_speeds_filled] = float(Rand(255)) * 0.01f;
}

// The direction entry i of the swarm turns to at the time now.
Vector3 SwarmForward(int i, float now)
{
    const float a0 = swarm_speeds[i * 3] * now;
    const float a1 = swarm_speeds[i * 3 + 1] * now;
    return {std::cos(a1) * std::cos(a0), std::cos(a1) * std::sin(a0), -std::sin(a1)};
}

// The forward axis of an entity's pitch and yaw, in degrees.
Vector3 EntityForward(const RenderEntity* ent, float extra_yaw_radians = 0)
{
    const float pitch = ent->angles.x * PI_F / 180;
    const float yaw = ent->angles.y * PI_F / 180 + extra_yaw_radians;
    return {std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), -std::sin(pitch)};
}

// A glowing swarm around an entity: the yellow field and the smoke ball.
void SwarmField(RenderEntity* ent, bool smoke)
{
    FillSwarmSpeeds(384);
    const Vector3* normal = SwarmDirections();
    const float now = Now();
    for (int i = 0; i < 128; i++) {
        const Vector3 at = Math_MultiplyAdd(Math_MultiplyAdd(ent->origin, 64, normal[i]), 16, SwarmForward(i, now));
        HazeParticle* p = Take(smoke ? 0.1f : 0.01f, at);
        if (!p)
            return;
        p->alpha = 200;
        p->flags = 0;
        if (smoke) {
            p->size = 12;
            p->texture = Tex(HAZE_TEX_SMOKE1);
            if (Coin())
                p->texture = Tex(HAZE_TEX_SMOKE2);
            if (Coin())
                p->texture = Tex(HAZE_TEX_PARTICLE);
            SetColour(p, 0, 0, 0);
            p->additive = 0;
        } else {
            p->size = 2;
            p->texture = Tex(HAZE_TEX_PARTICLE);
            SetColour(p, 255, 243, 27);
        }
    }
}

// --- Weather boxes: a point spread over the box's floor plan, 10 units under its top.
Vector3 BoxPoint(const Vector3& mins, const Vector3& maxs)
{
    Vector3 at;
    at.x = mins.x + float(Rand(2047)) * (maxs.x - mins.x) / 2048;
    at.y = mins.y + float(Rand(2047)) * (maxs.y - mins.y) / 2048;
    at.z = maxs.z - 10;
    return at;
}

// The shared sideways drift of the boxes: ((50 - rand()) & 50) x 90 plus a bias.
float BoxDrift(float bias) { return float(((50 - Rng_Next()) & 50) * 90) + bias; }

enum BoxKind { BOX_DRIFT, BOX_SMOKE, BOX_WHITE_CLOUD, BOX_BLACK_CLOUD };

void SpawnBox(const Vector3& mins, const Vector3& maxs, int count, BoxKind kind)
{
    for (int i = 0; i < count; i++) {
        HazeParticle* p = Take(float(Rand(3) * 10), {0, 0, 0});
        if (!p)
            return;
        switch (kind) {
        case BOX_DRIFT: p->size = float(1 + Rand(13)); break;
        case BOX_BLACK_CLOUD: p->size = float(41 + Rand(43)); break;
        default: p->size = float(11 + Rand(13)); break;
        }
        p->alpha = float(201 + Rand(8));
        switch (kind) {
        case BOX_DRIFT:
            p->texture = HazeFx_PickTexture(HAZE_PICK_SNOW);
            SetColour(p, (Rng_Next() + 215) & 30, (Rng_Next() + 215) & 30, (Rng_Next() + 215) & 30);
            break;
        case BOX_SMOKE:
            p->texture = Tex(Coin() ? HAZE_TEX_SMOKE2 : HAZE_TEX_SMOKE1);
            SetColour(p, 227, 151, 79);
            break;
        default:
            p->texture = Tex(HAZE_TEX_SMOKE1);
            if (Coin())
                p->texture = Tex(HAZE_TEX_SMOKE2);
            if (Coin())
                p->texture = Tex(HAZE_TEX_SMOKE3);
            if (Coin())
                p->texture = Tex(HAZE_TEX_PARTICLE);
            if (kind == BOX_WHITE_CLOUD) {
                SetColour(p, 250, 250, 250);
            } else {
                SetColour(p, 0, 0, 0);
                p->additive = 0;
            }
            break;
        }
        p->flags = HAZE_FLAG_DRIFTING;
        p->origin = BoxPoint(mins, maxs);
        const float bias = kind == BOX_SMOKE ? -1140.0f : kind == BOX_BLACK_CLOUD ? -1000.0f : 0.0f;
        p->velocity.x = BoxDrift(bias);
        p->velocity.y = BoxDrift(bias);
        p->velocity.z = float((25 - Rng_Next()) & 75);
    }
}

// --- Fountains: a 4 x 4 spray.
void SpawnSpray(const Vector3& origin, bool big)
{
    const float sideways = big ? 0.05f : 0.003f;
    const float base = big ? 220.0f : 120.0f;
    const int spread = big ? 27 : 0x11;
    for (int a = -2; a <= 1; a++)
        for (int b = -2; b <= 1; b++) {
            HazeParticle* p = Take(big ? 1345.0f : 35.0f, origin);
            if (!p)
                return;
            p->texture = Tex(HAZE_TEX_SMOKE3);
            p->bounce = 1;
            if (big) {
                p->size = 45;
                p->alpha = 200;
                if (Coin())
                    SetColour(p, 79, 151, 227);
                else
                    SetColour(p, 222, 222, 222);
            } else {
                p->size = 6;
                p->alpha = 221;
                SetColour(p, 255, 222, 222);
            }
            p->flags = Coin() ? 0x100 : 1;
            p->velocity.x = float(Rand(0x71)) * float(Rand(7) + 8 * b) * sideways;
            p->velocity.y = float(Rand(0x71)) * float(Rand(7) + 8 * a) * sideways;
            p->velocity.z = float(Rand(0x71)) * float(Rand(7) + 8 * (a + b)) * 0.02f + base +
                            float((Rng_Next() * 120) & 1);
            p->origin = Offset(origin, float(10 * a + Rand(spread)), float(10 * b + Rand(spread)),
                               float(10 * (a + b) + Rand(7)));
        }
}

// --- Trails that subdivide the way from the stored trail point to the origin.
using PointSpawner = void (*)(const Vector3&);

bool DiffersInAll(const Vector3& a, const Vector3& b) { return a.x != b.x && a.y != b.y && a.z != b.z; }
bool DiffersInAny(const Vector3& a, const Vector3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// The origin, the midpoint and the quarter points; then the origin once more.
void Subdivided(const Vector3& origin, const Vector3& stored, bool subdivide, PointSpawner spawn)
{
    if (subdivide) {
        const Vector3 mid = Math_Scale(Math_Add(origin, stored), 0.5f);
        const Vector3 near_point = Math_Scale(Math_Add(mid, origin), 0.5f);
        const Vector3 far_point = Math_Scale(Math_Add(mid, stored), 0.5f);
        spawn(origin);
        spawn(mid);
        spawn(near_point);
        spawn(far_point);
    }
    spawn(origin);
}

// --- The fire-jet family: the flame colours and flags of fx/haze_fill.h, and one of three
// sizes: small, large when the first coin falls, larger still when the second does too.
float FireJetSize(float small, float large, float larger)
{
    if (Coin())
        return Coin() ? larger : large;
    return small;
}

void SpawnJet(RenderEntity* ent, float small, float large, float larger, float speed)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(20, ent->origin);
    if (!p)
        return;
    FlameColour(p);
    p->alpha = 128;
    p->size = FireJetSize(small, large, larger);
    p->texture = Tex(Coin() ? HAZE_TEX_FIRE : HAZE_TEX_SMOKE1);
    p->bounce = 1;
    p->flags = FlameFlags();
    p->velocity = Math_Scale(EntityForward(ent), speed);
    LimiterAdvance(ent);
}

// The flame shapes of the small, big and tiny flames; with the flag the flame sits 2 units
// under the origin and an entity past its first frame burns as one large flame.
void ApplyFlameFlag(HazeParticle* p, const RenderEntity* ent, int flag)
{
    if (!flag)
        return;
    p->origin.z = ent->origin.z - 2;
    if (ent->frame != 0) {
        p->size = 30;
        p->velocity = {float(Rand(7) - 4), float(Rand(7) - 4), 0};
        p->flags = HAZE_FLAG_FLAME;
    }
}

// The big and tiny flames: one trail flame at the origin + 4 in z, without spin.
void SpawnLimitedFlame(RenderEntity* ent, int flag, float size, float life, int red, int green, int blue)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(life, Offset(ent->origin, 0, 0, 4));
    if (!p)
        return;
    SetColour(p, red, green, blue);
    p->alpha = 128;
    p->size = size;
    p->texture = Tex(HAZE_TEX_PARTICLE);
    p->flags = HAZE_FLAG_RISING_FLAME;
    p->spin_speed = 0;
    p->velocity = {float(Rand(3) - 2), float(Rand(3) - 2), 0};
    ApplyFlameFlag(p, ent, flag);
    LimiterAdvance(ent);
}

void SpawnFalling(RenderEntity* ent, bool big)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(big ? 80.0f : 20.0f, ent->origin);
    if (!p)
        return;
    if (big) {
        if (Coin())
            SetColour(p, 79, 151, 227);
        else
            SetColour(p, 250, 250, 250);
        p->alpha = Coin() ? 250.0f : 128.0f;
        p->size = FireJetSize(32, 40, 60);
        p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
    } else {
        FlameColour(p);
        p->alpha = 128;
        p->size = FireJetSize(25, 40, 60);
        p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
    }
    p->bounce = 1;
    p->flags = FlameFlags();
    p->velocity = {float(Rand(3) - 2), float(Rand(3) - 2), float(-200 - Rand(8))};
    LimiterAdvance(ent);
}

// One puff of the entity smokes.
enum SmokeKind { SMOKE_PLAIN, SMOKE_WIDE, SMOKE_DENSE };

void SpawnEntitySmokeOf(RenderEntity* ent, SmokeKind kind)
{
    HazeParticle* p = Take(10, ent->origin);
    if (!p)
        return;
    SetColour(p, 127, 127, 127);
    p->alpha = float(Rand(kind == SMOKE_DENSE ? 127 : 63));
    switch (kind) {
    case SMOKE_WIDE: p->size = float((Rng_Next() + 1) & 7); break;
    case SMOKE_DENSE: p->size = float((Rng_Next() + 32) & 31); break;
    default: p->size = float((Rng_Next() + 16) & 31); break;
    }
    if (kind == SMOKE_WIDE) {
        p->scale[0] = float((Rng_Next() + 12) & 3);
        p->scale[1] = float((Rng_Next() + 12) & 3);
    }
    p->texture = HazeFx_PickSmoke();
    p->flags = HAZE_FLAG_DRIFTING_SMOKE;
    p->additive = 0;
    p->velocity = {float(2 * Rand(15) - 16), float(2 * Rand(15) - 16), float(Rand(15))};
}

// Streaks from a point to `second`, drawn kind 1.
HazeParticle* TakeStreak(float life, const Vector3& at, const Vector3& second)
{
    HazeParticle* p = Take(life, at);
    if (p) {
        p->second = second;
        p->draw_kind = HAZE_DRAW_STREAK;
    }
    return p;
}

}  // namespace

// --- Swarms.

int HazeFx_FlyCount(RenderEntity* ent)
{
    const float now = Now();
    // A cycle that would start more than a minute from now belongs to an older clock: begin
    // a fresh one instead of showing nothing until the clock catches up.
    int start;
    if (ent->trail_time < now || ent->trail_time > now + 60) {
        start = Trunc(now);
        ent->trail_time = now + 60;
    } else {
        start = Trunc(ent->trail_time - 60);
    }
    const int elapsed = Trunc(now - float(start));
    if (elapsed < 20)
        return elapsed * SWARM_DIRECTIONS / 20;
    const int remaining = Trunc(ent->trail_time - now);
    if (remaining < 20)
        return remaining * SWARM_DIRECTIONS / 20;
    return SWARM_DIRECTIONS;
}

void HazeFx_PlaceFlies(const Vector3& origin, int count)
{
    if (count > SWARM_DIRECTIONS)
        count = SWARM_DIRECTIONS;
    FillSwarmSpeeds(SWARM_DIRECTIONS * 3);
    const Vector3* normal = SwarmDirections();
    const float now = Now();
    for (int i = 0; i < count; i += 2) {
        const float dist = std::sin(float(i) + now) * 64;
        const Vector3 at = Math_MultiplyAdd(Math_MultiplyAdd(origin, dist, normal[i]), 32, SwarmForward(i, now));
        HazeParticle* p = Take(0.01f, at);
        if (!p)
            return;
        SetColour(p, 155, 100, 100);
        p->size = 1;
        p->additive = 0;
        p->alpha = 200;
        p->texture = HazeFx_PickTexture(HAZE_PICK_FLY);
        p->flags = 0;
    }
}

void HazeFx_SpawnFlies(RenderEntity* ent)
{
    const int count = HazeFx_FlyCount(ent);
    HazeFx_PlaceFlies(ent->origin, Trunc(count * 0.1));
}

void HazeFx_SpawnYellowField(RenderEntity* ent) { SwarmField(ent, false); }
void HazeFx_SpawnSmokeBall(RenderEntity* ent) { SwarmField(ent, true); }

// --- Boxes, fountains, the bubble cube.

void HazeFx_SpawnDriftBox(const Vector3& mins, const Vector3& maxs, int count)
{
    SpawnBox(mins, maxs, count, BOX_DRIFT);
}
void HazeFx_SpawnSmokeBox(const Vector3& mins, const Vector3& maxs, int count)
{
    SpawnBox(mins, maxs, count, BOX_SMOKE);
}
void HazeFx_SpawnWhiteCloudBox(const Vector3& mins, const Vector3& maxs, int count)
{
    SpawnBox(mins, maxs, count, BOX_WHITE_CLOUD);
}
void HazeFx_SpawnBlackCloudBox(const Vector3& mins, const Vector3& maxs, int count)
{
    SpawnBox(mins, maxs, count, BOX_BLACK_CLOUD);
}

void HazeFx_SpawnFountain(const Vector3& origin) { SpawnSpray(origin, false); }
void HazeFx_SpawnBigFountain(const Vector3& origin) { SpawnSpray(origin, true); }

void HazeFx_SpawnBubbleCube(RenderEntity* ent)
{
    for (int x = -16; x <= 8; x += 8)
        for (int y = -16; y <= 8; y += 8)
            for (int z = 0; z <= 24; z += 8) {
                HazeParticle* p = Take(0.2f + float(Rand(7)) * 0.02f, ent->origin);
                if (!p)
                    return;
                SetColour(p, 150 + Rng_Next() % 6, 150 + Rng_Next() % 6, 150 + Rng_Next() % 6);
                p->size = 2;
                p->alpha = 200;
                p->texture = Tex(HAZE_TEX_BUBBLE);
                p->bounce = 1;
                p->additive = 0;
                p->flags = 0x200;
                p->origin = Offset(ent->origin, float(x + Rand(3)), float(y + Rand(3)),
                                   float(z + Rand(3)));
                Vector3 dir = {float(8 * x), float(8 * y), float(8 * z)};
                Math_Normalize(&dir);
                p->velocity = Math_Scale(dir, float(50 + Rand(63)));
            }
}

// --- Smoke trails.

void HazeFx_SpawnTrailPuff(const Vector3& point)
{
    const int contents = ContentsAt(point);
    if (TrailBlocked(contents))
        return;
    const bool air = IsAir(contents);
    HazeParticle* p = Take(10, point);
    if (!p)
        return;
    p->additive = 0;
    if (air) {
        SetColour(p, 187, 187, 187);
        p->alpha = 250;
        p->size = 3;
        p->texture = HazeFx_PickSmoke();
        p->flags = 1;
        p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), Frand(0, 20)};
    } else {
        MakeTrailBubble(p);
        return;
    }
    p = Take(0.1f, point);
    if (!p)
        return;
    SetColour(p, 187, 187, 187);
    p->alpha = 100;
    p->size = 11;
    p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
    p->flags = HAZE_FLAG_RISING_FLAME;
    p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), Frand(0, 30)};
}

void HazeFx_RocketSmokeTrail(RenderEntity* ent, float /*unused*/)
{
    const int d = HazeFx_ManhattanDist(ent->origin, ent->trail_point);
    if (ent->trail_point.x == 0 && d > 10)
        ent->trail_point = ent->origin;
    R_AddWhiteCorona(ent->origin, 100, 0, 20);
    Subdivided(ent->origin, ent->trail_point, DiffersInAll(ent->origin, ent->trail_point), HazeFx_SpawnTrailPuff);
}

void HazeFx_SpawnTrailSmoke(const Vector3& point)
{
    const int contents = ContentsAt(point);
    if (TrailBlocked(contents))
        return;
    HazeParticle* p = Take(10, point);
    if (!p)
        return;
    p->additive = 0;
    p->alpha = 230;
    p->size = 12;
    if (!IsAir(contents)) {
        MakeTrailBubble(p);
        return;
    }
    SetColour(p, 0, 0, 0);
    p->texture = HazeFx_PickSmoke();
    p->flags = HAZE_FLAG_DRIFTING;
    p->colour_mode = 4;
    p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), float(Rand(31) + 15)};
}

void HazeFx_SmokeTrail(RenderEntity* ent)
{
    if (ent->trail_point.x == 0)
        ent->trail_point = ent->origin;
    Subdivided(ent->origin, ent->trail_point, DiffersInAny(ent->origin, ent->trail_point), HazeFx_SpawnTrailSmoke);
}

// The grenade trail works on a copy of its start point: the caller's point is the entity's
// previous trail point, which later effects of the same frame still read.
void HazeFx_GrenadeTrail(const Vector3& start, const Vector3& end, RenderEntity* ent)
{
    if (!(ent->trail_strength > 0))
        return;
    const int contents = ContentsAt(start);
    if (TrailBlocked(contents))
        return;
    const bool air = IsAir(contents);
    Vector3 dir = Math_Subtract(start, end);
    Math_Normalize(&dir);
    Vector3 at = start;
    // The cvar is the user's: held to a byte.
    const float shade = cl_grenclassic.value < 0 ? 0 : cl_grenclassic.value > 255 ? 255 : cl_grenclassic.value;
    for (int i = 0; i < 3; i++) {
        at = Math_MultiplyAdd(at, Frand(1, 3), dir);
        HazeParticle* p = Take(10, at);
        if (!p)
            return;
        p->additive = 0;
        if (!air) {
            MakeTrailBubble(p);
            continue;
        }
        const int grey = Trunc(shade);
        SetColour(p, grey, grey, grey);
        p->alpha = 170;
        p->size = 8;
        p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
        p->flags = 1;
        p->bounce = 1;
        p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), float(Rand(31) - 7)};
        if (ent->effectnum == 48) {
            const int axis = Coin() ? 1 : Coin() ? 0 : 2;
            p->scale[axis] = 60;
            p->flags = HAZE_FLAG_EXPIRING;
        }
    }
}

void HazeFx_SpawnEntitySmoke(RenderEntity* ent) { SpawnEntitySmokeOf(ent, SMOKE_PLAIN); }
void HazeFx_SpawnEntitySmokeWide(RenderEntity* ent) { SpawnEntitySmokeOf(ent, SMOKE_WIDE); }
void HazeFx_SpawnEntitySmokeDense(RenderEntity* ent) { SpawnEntitySmokeOf(ent, SMOKE_DENSE); }

// --- Limited trails.

void HazeFx_RingTrail(const Vector3& point, const Vector3& /*previous*/, RenderEntity* ent)
{
    if (!LimiterDue(ent) || !(ent->trail_strength > 0))
        return;
    const int contents = ContentsAt(point);
    if (TrailBlocked(contents))
        return;
    HazeParticle* p = Take(10, point);
    if (!p)
        return;
    p->additive = 0;
    if (IsAir(contents)) {
        SetColour(p, 187, 187, 187);
        p->alpha = ent->trail_strength * 28;
        p->size = 2;
        p->texture = Tex(HAZE_TEX_CIRCLE);
        p->flags = HAZE_FLAG_FADE_OUT;
    } else {
        MakeTrailBubble(p);
    }
    ent->trail_strength -= STRENGTH_STEP;
    LimiterAdvance(ent);
}

void HazeFx_DarkTrail(const Vector3& point, const Vector3& /*previous*/, RenderEntity* ent, int variant)
{
    if (!LimiterDue(ent) || !(ent->trail_strength > 0))
        return;
    const int contents = ContentsAt(point);
    if (TrailBlocked(contents))
        return;
    HazeParticle* p = Take(10, point);
    if (!p)
        return;
    p->additive = 0;
    p->alpha = ent->trail_strength * 28;
    p->size = 12;
    if (IsAir(contents)) {
        SetColour(p, 0, 0, 0);
        p->texture = HazeFx_PickSmoke();
        p->flags = variant == 1 ? 0x100 : HAZE_FLAG_DRIFTING;
        p->colour_mode = 3;
        p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), float(Rand(31) + 15)};
    } else {
        MakeBubble(p);
    }
    ent->trail_strength -= STRENGTH_STEP;
    LimiterAdvance(ent);
}

void HazeFx_BloodTrail(const Vector3& point, const Vector3& /*unused*/, RenderEntity* ent)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(10, point);
    if (!p)
        return;
    SetPalette(p, 68 + Rand(3));
    p->alpha = 200;
    p->size = 4;
    p->texture = Tex(HAZE_TEX_BLOOD);
    p->flags = 16;
    p->additive = 0;
    p->colour_mode = 6;
    p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), float(Rand(15) - 8)};
    p->origin = Offset(point, float(Rand(3) - 2), float(Rand(3) - 2), float(Rand(3) - 2));
    LimiterAdvance(ent);
}

void HazeFx_SideTracerTrail(const Vector3& point, const Vector3& previous, RenderEntity* ent, int colour)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(0.3f, point);
    if (!p)
        return;
    SetPalette(p, colour);
    p->alpha = 200;
    p->size = float(8 + Rand(3));
    p->texture = HazeFx_PickTexture(HAZE_PICK_PARTICLE_OR_SMOKE);
    p->flags = 0;
    p->colour_mode = 9;
    const Vector3 d = Math_Subtract(previous, point);
    if (Coin())
        p->velocity = {5 * d.y, -5 * d.x, d.z};
    else
        p->velocity = {-5 * d.y, 5 * d.x, d.z};
    LimiterAdvance(ent);
}

void HazeFx_TracerTrail(const Vector3& point, const Vector3& previous, RenderEntity* ent, int colour)
{
    if (!DiffersInAny(point, previous) || !LimiterDue(ent))
        return;
    HazeParticle* p = Take(0.3f, point);
    if (!p)
        return;
    SetPalette(p, colour);
    p->alpha = 180;
    p->size = float(Rand(13));
    p->texture = Tex(HAZE_TEX_PARTICLE);
    p->flags = 0;
    p->velocity = Math_Scale(Math_Subtract(previous, point), 10);
    if (R15() * 100 / 32767 < 50)
        p->colour_mode = 7;
    LimiterAdvance(ent);
}

void HazeFx_BoltTrail(const Vector3& point, const Vector3& /*unused*/, RenderEntity* ent)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(0.6f, point);
    if (!p)
        return;
    SetColour(p, 187, 115, 159);
    p->alpha = 200;
    p->size = 12;
    p->texture = Tex(HAZE_TEX_BOLT);
    p->flags = HAZE_FLAG_SMOKE_CLOUD;
    p->velocity = {float(Rand(15) - 8), float(Rand(15) - 8), float(Rand(15) - 8)};
    p->origin = Offset(point, float(Rand(3) - 2), float(Rand(3) - 2), float(Rand(3) - 2));
    LimiterAdvance(ent);
}

// --- Flames.

void HazeFx_SpawnTrailFlame(const Vector3& point)
{
    HazeParticle* p = Take(5, Offset(point, 0, 0, 4));
    if (!p)
        return;
    SetColour(p, 227, 151, 79);
    p->alpha = 128;
    p->size = 10;
    p->texture = Tex(HAZE_TEX_PARTICLE);
    p->flags = HAZE_FLAG_RISING_FLAME;
    p->spin_speed = Trunc(Frand(-5, 5));
    p->velocity = {float(Rand(3) - 2), float(Rand(3) - 2), 0};
}

void HazeFx_FlameTrail(RenderEntity* ent, float /*unused*/)
{
    const int d = HazeFx_ManhattanDist(ent->origin, ent->trail_point);
    if (ent->trail_point.x == 0 || d > 10)
        ent->trail_point = ent->origin;
    Subdivided(ent->origin, ent->trail_point, DiffersInAll(ent->origin, ent->trail_point), HazeFx_SpawnTrailFlame);
}

void HazeFx_SpawnSmallFlame(RenderEntity* ent, int flag)
{
    HazeParticle* p = Take(5, ent->origin);
    if (!p)
        return;
    SetColour(p, 227, 151, 79);
    p->alpha = 128;
    p->size = float(1 + Rand(7));
    p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
    p->flags = HAZE_FLAG_RISING_FLAME;
    p->velocity = {float(Rand(3) - 2), float(Rand(3) - 2), float(Rand(3) - 2)};
    p->origin = Offset(ent->origin, float(Rand(3) - 2), float(Rand(3) - 2), float(Rand(3) - 2));
    ApplyFlameFlag(p, ent, flag);
}

void HazeFx_SpawnBigFlame(RenderEntity* ent, int flag) { SpawnLimitedFlame(ent, flag, 90, 10, 227, 151, 79); }
void HazeFx_SpawnTinyFlame(RenderEntity* ent, int flag) { SpawnLimitedFlame(ent, flag, 10, 5, 79, 151, 227); }

void HazeFx_SpawnFireJet(RenderEntity* ent, float /*unused*/) { SpawnJet(ent, 25, 40, 60, 160); }
void HazeFx_SpawnSmallFireJet(RenderEntity* ent, float /*unused*/) { SpawnJet(ent, 5, 6, 8, 16); }

void HazeFx_SpawnBlueJet(RenderEntity* ent, float /*unused*/)
{
    HazeParticle* p = Take(5, ent->origin);
    if (!p)
        return;
    p->alpha = 128;
    SetColour(p, 79, 151, 227);
    p->size = float(7 + Rand(31));
    p->scale[0] = p->scale[1] = float(1 + Rand(1));
    p->texture = Tex(HAZE_TEX_PARTICLE);
    p->flags = FlameFlags();
    p->velocity = Math_Scale(EntityForward(ent), float(1 + Rand(31)) * -20);
}

void HazeFx_SpawnRainJet(RenderEntity* ent, float /*unused*/)
{
    if (!LimiterDue(ent))
        return;
    HazeParticle* p = Take(20, ent->origin);
    if (!p)
        return;
    FlameColour(p);
    p->alpha = 128;
    p->size = FireJetSize(25, 40, 60);
    if (Coin())
        SetColour(p, (Rng_Next() + 10) & 129, (Rng_Next() + 10) & 129, (Rng_Next() + 10) & 129);
    p->texture = Tex(HAZE_TEX_RAIN);
    p->bounce = 0;
    p->flags = 0x2000;
    // The jet sweeps from side to side: 5 sin(w / 90 x pi) radians on the yaw.
    const float w = Math_WrapAngle(100 * Now());
    p->velocity = Math_Scale(EntityForward(ent, 5 * std::sin(w / 90 * PI_F)), 160);
    LimiterAdvance(ent);
}

void HazeFx_SpawnFallingFlame(RenderEntity* ent, float /*unused*/) { SpawnFalling(ent, false); }
void HazeFx_SpawnFallingBigFlame(RenderEntity* ent, float /*unused*/) { SpawnFalling(ent, true); }

// --- Sparks, streaks and small effects of the model effects and the temporary entities.

void HazeFx_SpawnBlueSparks(const Vector3& origin)
{
    for (int i = 0; i < 4; i++) {
        const Vector3 at = Offset(origin, Frand(-15, 15), Frand(-15, 15), Frand(-15, 15));
        HazeParticle* p = TakeStreak(0.01f, at, origin);
        if (!p)
            return;
        SetColour(p, 200, 200, 255);
        p->size = 2;
        p->alpha = 155;
        p->texture = HazeFx_PickTexture(HAZE_PICK_SPARK);
        p->bounce = 1;
        p->flags = 0;
    }
}

void HazeFx_SpawnFocusSparks(const Vector3& origin)
{
    for (int i = 0; i < 16; i++) {
        HazeParticle* p = TakeStreak(0.5f, origin, origin);
        if (!p)
            return;
        p->texture = Tex(HAZE_TEX_FOCUS);
        p->size = 1;
        p->alpha = 100;
        p->flags = HAZE_FLAG_FADE_OUT;
        SetColour(p, 255, 255, 255);
        float spread;
        if (float(R15()) * 25.0f * float(i) / 32767.0f < 2) {
            p->draw_kind = HAZE_DRAW_STREAK_FLICKER;
            p->light_radius = 50;
            spread = 4;
        } else {
            spread = float(Trunc(float(R15()) * 64.0f / 32767.0f));
        }
        p->origin = Offset(origin, Frand(-spread, spread), Frand(-spread, spread), Frand(-spread, spread));
        p->velocity = {Frand(-32, 32), Frand(-32, 32), Frand(-32, 32)};
    }
}

void HazeFx_SpawnSparkFlash(const Vector3& origin)
{
    for (int i = 0; i < 32; i++) {
        HazeParticle* p = TakeStreak(0.005f, origin, origin);
        if (!p)
            return;
        p->texture = Tex(HAZE_TEX_FOCUS);
        p->size = 1;
        p->alpha = 100;
        SetColour(p, 255, 255, 255);
        p->flags = HAZE_FLAG_FADE_OUT;
        const float s = float(Trunc(float(R15()) * 16.0f / 32767.0f));
        p->origin = Offset(origin, Frand(-s, s), Frand(-s, s), Frand(-s, s));
        p->velocity = {Frand(-32, 32), Frand(-32, 32), Frand(-32, 32)};
    }
}

void HazeFx_SpawnSmokeCloud(const Vector3& origin)
{
    HazeParticle* p = Take(25, origin);
    if (!p)
        return;
    p->size = float(23 + Rand(31));
    p->alpha = Frand(210, 240);
    p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
    p->bounce = 1;
    p->flags = HAZE_FLAG_SMOKE_CLOUD;
    p->velocity = {float(Rand(7) - 4), float(Rand(7) - 4), float(Rand(15) - 2)};
    SetColour(p, 220, 220, 220);
    p->additive = 0;
    p->origin = Offset(origin, float(Rand(31) - 16), float(Rand(31) - 16), Frand(-16, 16));
}

void HazeFx_SpawnGreenSpark(const Vector3& origin)
{
    HazeParticle* p = Take(5, origin);
    if (!p)
        return;
    SetColour(p, 7, 251, 9);
    p->alpha = 128;
    p->size = Frand(1, 4);
    p->texture = Tex(HAZE_TEX_PARTICLE);
    p->flags = HAZE_FLAG_RISING_FLAME;
    p->colour_mode = 7;
    p->velocity = {Frand(-5, 5), Frand(-5, 5), Frand(-5, 0)};
}

void HazeFx_SpawnBlueSpark(const Vector3& origin)
{
    HazeParticle* p = Take(1, origin);
    if (!p)
        return;
    SetColour(p, 90, 90, 250);
    p->alpha = 10;
    p->size = Frand(1, 4);
    p->texture = Tex(HAZE_TEX_PARTICLE);
    p->flags = HAZE_FLAG_FADE_OUT;
    p->colour_mode = 8;
    p->velocity = {Frand(-5, 5), Frand(-5, 5), Frand(-5, 5)};
}

void HazeFx_SpawnBloodBubble(const Vector3& origin)
{
    if (ContentsAt(origin) != CONTENTS_WATER)
        return;
    HazeParticle* p = Take(5, origin);
    if (!p)
        return;
    SetColour(p, 227, 251, 251);
    p->alpha = Frand(100, 200);
    p->size = Frand(1, 3);
    p->texture = Tex(HAZE_TEX_BLOOD);
    p->flags = HAZE_FLAG_BUBBLE;
    p->velocity = {Frand(-1, 1), Frand(-1, 1), Frand(0, 4)};
    p->origin = Offset(origin, Frand(-2, 2), Frand(-2, 2), Frand(0, 2));
}

void HazeFx_SpawnWhiteStreaks(const Vector3& start, const Vector3& end)
{
    for (int i = 0; i < 3; i++) {
        HazeParticle* p = TakeStreak(0.1f, start, end);
        if (!p)
            return;
        p->texture = Tex(HAZE_TEX_BPARTICLE);
        p->bounce = 1;
        p->size = 1;
        p->alpha = 255;
        SetColour(p, 255, 255, 255);
        p->flags = 0;
    }
}
