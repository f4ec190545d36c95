// Haze surface, emitter, child and line effects: the ambient puffs, flames, snow and rain that
// sky, liquid and scripted surfaces emit while they are drawn, the flames, rings and smoke of
// the client's StaticFX emitters, the child particles that colour modes leave behind every
// update, bubbles and splash puffs, and the short-lived streaks and lines of electric bolts,
// debug boxes, the automap and the game program's line built-in. Declarations are in
// fx/haze.h; one particle per call unless a count is named.
// Where a record's colour or flags are set only on one branch of a draw (the ripple and ring
// colours, the smoke-rise flags), the other branch gets a fixed value instead of whatever the
// record's previous use left: white rings and fading smoke.
// Depends on: the pool and textures, the record-filling kit, the client's time and world.
#include "fx/haze.h"
#include "fx/haze_fill.h"

using namespace haze_fill;

namespace {

const int* T() { return haze_textures; }

// 10 or 15 times the scale half the time (the larger one half of that), else 7 times; the
// emitter flames then add 5 below 255.
float FlameSize(float scale, float small, float middle, float large, bool plus_five)
{
    float size = small * scale;
    if (Coin())
        size = (Coin() ? large : middle) * scale;
    if (plus_five && size < 255)
        size += 5;
    return size;
}

// (rand() & (2 s + 1)) - s: a spread of s either way.
float Spread(int s) { return float(Rand(2 * s + 1) - s); }

// One emitter flame: s spreads the velocity, t the position in x and y.
void FlameMotion(HazeParticle* p, const Vector3& point, int s, int t)
{
    p->velocity.x = Spread(s);
    p->velocity.y = Spread(s);
    p->velocity.z = float(100 - Rand(8));
    p->origin.x = point.x + Spread(t);
    p->origin.y = point.y + Spread(t);
    p->origin.z = point.z;
}

// The surface puffs: flat puffs that fade in slowly just above the point. First their size
// and stretch, then (after the caller's alpha, texture and colour) their life and place.
void GroundPuff(HazeParticle* p)
{
    p->size = float(Rand(7));
    p->scale[0] = float((Rng_Next() + 1) & 15);
    p->scale[1] = float((Rng_Next() + 1) & 15);
    p->scale[2] = 1;
}

void GroundPuffRest(HazeParticle* p, const Vector3& point)
{
    p->bounce = 0;
    p->flags = HAZE_FLAG_MIST_FADE_IN;
    p->die_time = Now() + float(Rand(15));
    p->origin = {point.x + float(Rand(255) - 127), point.y + float(Rand(255) - 127), point.z + 1};
    p->velocity = {0, 0, 0};
}

// A fog column: a tall thin puff just under the point.
void FogColumn(HazeParticle* p, const Vector3& point, int alpha_mask)
{
    p->size = float(Rand(3));
    p->scale[2] = float((Rng_Next() + 1) & 127);
    p->alpha = float(Rand(alpha_mask));
    p->texture = HazeFx_PickSmoke();
    p->bounce = 0;
    p->flags = HAZE_FLAG_MIST_FADE_IN;
    SetColour(p, 255, 255, 255);
    p->additive = 0;
    p->die_time = Now() + float(Rand(7));
    p->velocity = {0, 0, 0};
    p->origin.z = point.z - 1;
}

// Snow flakes and rain drops start within 63 units of the point on each axis.
Vector3 SkyScatter(const Vector3& point)
{
    return {point.x + float(Rand(127) - 63), point.y + float(Rand(127) - 63), point.z + float(Rand(127) - 63)};
}

// A one-update line particle (see HazeFx_Update for how lines end).
void Line(const Vector3& start, const Vector3& end, int red, int green, int blue)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->draw_kind = HAZE_DRAW_LINE;
    p->texture = T()[HAZE_TEX_BPARTICLE];
    p->bounce = 1;
    p->die_time = Now() + 0.01f;
    p->size = 1;
    p->alpha = 255;
    SetColour(p, red, green, blue);
    p->flags = 0;
    p->additive = 1;
    p->origin = start;
    p->second = end;
    p->velocity = {0, 0, 0};
}

}  // namespace

// --- Surface puffs -------------------------------------------------------------------------

void HazeFx_SpawnGroundMist(const Vector3& point)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    GroundPuff(p);
    p->alpha = Frand(0.1f, 3);
    p->texture = HazeFx_PickSmoke();
    SetColour(p, 64, 64, 64);
    p->additive = 0;
    GroundPuffRest(p, point);
}

void HazeFx_SpawnRisingMist(const Vector3& point)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    GroundPuff(p);
    p->alpha = Frand(0.1f, 32);
    p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
    SetColour(p, 255, 255, 255);
    p->additive = 0;
    GroundPuffRest(p, point);
    p->velocity.z = Frand(0, 10);
}

void HazeFx_SpawnLavaSteam(const Vector3& point)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    GroundPuff(p);
    p->alpha = float(Rand(7));
    p->texture = HazeFx_PickSmoke();
    SetColour(p, 250, 100, 100);
    p->additive = 1;
    GroundPuffRest(p, point);
}

void HazeFx_SpawnTintedMist(const Vector3& point, int red, int green, int blue, float top_alpha)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->size = Frand(1, 3);
    p->scale[0] = p->scale[1] = Frand(8, 260);
    p->alpha = Frand(10, top_alpha);
    p->texture = HazeFx_PickTexture(HAZE_PICK_DARK_SMOKE);
    p->bounce = 0;
    p->flags = HAZE_FLAG_TINTED_MIST;
    SetColour(p, Vector3{float(red), float(green), float(blue)});
    p->additive = 0;
    p->die_time = Now() + Frand(0, 100);
    p->origin = {point.x + float(Rand(255) - 127), point.y + float(Rand(255) - 127), point.z + 1};
    p->velocity = {0, 0, 0};
}

void HazeFx_SpawnFogColumn(const Vector3& point)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    FogColumn(p, point, 15);
    if (Coin()) {
        p->origin.x = point.x + float(Rand(127) - 63);
        p->origin.y = point.y + float(Rand(127) - 63);
    } else {
        p->origin.x = point.x + float(Rand(63) - 15);
        p->origin.y = point.y + float(Rand(63) - 15);
    }
}

void HazeFx_SpawnFogColumnSpread(const Vector3& point, int spread)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    FogColumn(p, point, 3);
    // Spread 0 still jitters by half a unit: rand() & 1 minus a half.
    const int mask = spread > 0 ? spread : 1;
    const float half = spread > 0 ? float(spread) * 0.5f : 0.5f;
    p->origin.x = point.x + float(Rand(mask)) - half;
    p->origin.y = point.y + float(Rand(mask)) - half;
}

void HazeFx_SpawnSurfaceFlame(const Vector3& point, float scale)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    static const int blue[3] = {70, 151, 227}, brown[3] = {186, 105, 29};
    const int s = Trunc(7 * scale);
    const int t = (Trunc(32 * scale) + Rng_Next()) & 63;
    p->die_time = Now() + 20;
    p->colour_mode = 2;
    FlameColour(p, FLAME_ORANGE, blue, brown);
    p->alpha = float(Rand(63));
    p->size = FlameSize(scale, 7, 10, 15, true);
    p->texture = HazeFx_PickTexture(HAZE_PICK_PARTICLE_OR_SMOKE);
    p->flags = FlameFlags();
    p->additive = 1;
    FlameMotion(p, point, s, t);
    if (Coin()) {
        p->bounce = 1;
        return;
    }
    p->texture = T()[HAZE_TEX_BUBBLE];
    p->size = 3;
    p->alpha = 3;
    p->flags = HAZE_FLAG_BUBBLE;
    p->bounce = 0;
}

void HazeFx_SpawnSnowFlake(const Vector3& point)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->size = float((Rng_Next() + 2) & 3);
    p->alpha = 80;
    p->texture = HazeFx_PickTexture(HAZE_PICK_SNOW);
    p->bounce = 0;
    p->flags = HAZE_FLAG_DRIFTING;
    SetColour(p, 255, 255, 255);
    p->additive = 1;
    p->die_time = Now() + 15;
    p->origin = SkyScatter(point);
    // Only the fall is set; the drifting behaviour picks the sideways speed at its first event.
    p->velocity = {0, 0, -float((Rng_Next() + 20) & 63)};
}

void HazeFx_SpawnRainDrop(const Vector3& point)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->size = float((Rng_Next() + 1) & 1);
    p->scale[2] = float((Rng_Next() + 1) & 63);
    p->alpha = 70;
    p->texture = T()[HAZE_TEX_PARTICLE];
    p->bounce = 0;
    p->flags = HAZE_FLAG_RAIN;
    SetColour(p, 255, 255, 255);
    p->additive = 1;
    p->die_time = Now() + 2;
    p->origin = SkyScatter(point);
    p->velocity = {0, 0, -float((Rng_Next() + 1920) & 511)};
}

// --- Emitter effects -----------------------------------------------------------------------

void HazeFx_SpawnFireBurst(const Vector3& point, float scale)
{
    const int s = Trunc(7 * scale);
    int t = Trunc(32 * scale);
    const float now = Now();
    for (int i = 0; i < 6; i++) {
        t = (t + Rng_Next()) & 63;
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->die_time = now + 20;
        p->colour_mode = 2;
        FlameColour(p);
        p->alpha = 128;
        p->size = FlameSize(scale, 7, 10, 15, true);
        p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
        p->bounce = 1;
        p->flags = FlameFlags();
        p->additive = 1;
        FlameMotion(p, point, s, t);
    }
}

void HazeFx_SpawnBigFire(const Vector3& point, float scale)
{
    int s = Trunc(7 * scale);
    int t = Trunc(31 * scale);
    const float now = Now();
    for (int i = 0; i < 6; i++) {
        s = (s + Rng_Next()) & 1;
        t = (t + Rng_Next()) & 1;
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->die_time = now + 20;
        FlameColour(p);
        p->alpha = float(Rand(127));
        p->size = FlameSize(scale, 15, 20, 30, false);
        if (Coin())
            p->texture = T()[HAZE_TEX_FIRE];
        else if (Coin())
            p->texture = T()[HAZE_TEX_SMOKE2];
        else
            p->texture = T()[HAZE_TEX_SMOKE1];
        if (Coin())
            p->texture = T()[HAZE_TEX_FLAMA];
        p->bounce = 1;
        p->flags = FlameFlags();
        p->additive = 1;
        FlameMotion(p, point, s, t);
    }
}

void HazeFx_SpawnRipples(const Vector3& point, float scale)
{
    int s = Trunc(127 * scale);
    const float now = Now();
    for (int i = 0; i < 6; i++) {
        s = (s + Rng_Next()) & 1;
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->die_time = now + 20;
        if (Coin())
            SetColour(p, 227, 151, 79);
        else
            SetColour(p, 255, 255, 255);
        p->alpha = 60;
        p->size = 2 * scale;
        p->texture = T()[HAZE_TEX_CIRCLE];
        p->bounce = 0;
        p->flags = HAZE_FLAG_EXPANDING_PUFF;
        p->additive = 1;
        p->velocity.x = Spread(s) * 50;
        p->velocity.y = Spread(s) * 50;
        p->velocity.z = 0;
        p->origin = point;
    }
}

void HazeFx_SpawnRing(const Vector3& point, int size)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->die_time = Now() + 20;
    if (Coin())
        SetColour(p, 227, 251, 252);
    else
        SetColour(p, 255, 255, 255);
    p->alpha = 60;
    p->size = float(size);
    p->texture = T()[HAZE_TEX_CIRCLE];
    p->bounce = 0;
    p->flags = HAZE_FLAG_EXPANDING_PUFF;
    p->additive = 1;
    p->velocity = {0, 0, 0};
    p->origin = point;
}

void HazeFx_SpawnSmokeRise(const Vector3& point, float scale)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->die_time = Now() + 20;
    SetColour(p, 0, 0, 0);
    p->alpha = float(Rand(127));
    p->size = FlameSize(scale, 7, 10, 15, true);
    p->texture = HazeFx_PickSmoke();
    p->bounce = 0;
    p->flags = Coin() ? HAZE_FLAG_RISING_SMOKE : HAZE_FLAG_FADE_OUT;
    p->additive = 0;
    const int s = Trunc(2 * scale);
    p->velocity.x = Spread(s);
    p->velocity.y = Spread(s);
    p->velocity.z = float(30 - Rand(8));
    const int t = (Trunc(7 * scale) + Rng_Next()) & 63;
    p->origin.x = point.x + Spread(t);
    p->origin.y = point.y + Spread(t);
    p->origin.z = point.z + float(2 * t + Rand(t));
}

// --- Children of colour modes and flags ----------------------------------------------------

void HazeFx_SpawnEmberPuff(const Vector3& point, int alpha)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->die_time = Now() + 5;
    const float red = Frand(50, 159), green = Frand(10, 91), blue = Frand(25, 50);
    SetColour(p, Vector3{red, green, blue});
    p->alpha = float(alpha);
    p->size = 5;
    p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
    p->bounce = 0;
    p->flags = HAZE_FLAG_EXPANDING_PUFF;
    if (Coin())
        p->colour_mode = 3;
    p->additive = 1;
    p->velocity = {float(Rand(3) - 2), float(Rand(3) - 2), float(Rand(3))};
    p->origin = point;
}

void HazeFx_SpawnBloodMist(const Vector3& point, int alpha)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->die_time = Now() + 5;
    const float red = Frand(50, 255), green = Frand(10, 21), blue = Frand(10, 20);
    SetColour(p, Vector3{red, green, blue});
    p->alpha = float(alpha);
    p->size = Frand(1, 4);
    p->texture = HazeFx_PickSmoke();
    p->bounce = 1;
    p->flags = 0x200;
    p->additive = 0;
    p->velocity = {float(Rand(3) - 2), float(Rand(3) - 2), Frand(-3, 3)};
    p->origin = point;
}

namespace {

// The wisps and glints: small "particle" dots that live five seconds.
HazeParticle* Dot(const Vector3& point, int red, int green, int blue, float alpha, float size, int flags)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return nullptr;
    p->die_time = Now() + 5;
    SetColour(p, red, green, blue);
    p->alpha = alpha;
    p->size = size;
    p->texture = T()[HAZE_TEX_PARTICLE];
    p->bounce = 0;
    p->flags = flags;
    p->additive = 1;
    p->origin = point;
    return p;
}

}  // namespace

void HazeFx_SpawnGreenWisp(const Vector3& point)
{
    if (HazeParticle* p = Dot(point, 7, 251, 9, 128, Frand(1, 4), HAZE_FLAG_RISING_FLAME))
        p->velocity = {Frand(-5, 5), Frand(-5, 5), Frand(-5, 0)};
}

void HazeFx_SpawnBlueWisp(const Vector3& point)
{
    if (HazeParticle* p = Dot(point, 90, 90, 250, 128, Frand(1, 4), HAZE_FLAG_FLAME))
        p->velocity = {Frand(-5, 5), Frand(-5, 5), Frand(-5, 5)};
}

void HazeFx_SpawnSparkGlint(const Vector3& point, int alpha)
{
    if (HazeParticle* p = Dot(point, 227, 251, 251, float(alpha), 3, 1))
        p->velocity = {Frand(-1, 1), Frand(-1, 1), Frand(-1, 1)};
}

void HazeFx_SpawnBubble(const Vector3& point)
{
    // Bubbles make bubbles (flags 2), so deep water breeds them every update until the pool
    // is full; a full pool is told apart before the leaf walk and ends it at once.
    if (!haze_free || ContentsAt(point) != CONTENTS_WATER)
        return;
    HazeParticle* p = HazeFx_Alloc();
    p->die_time = Now() + 5;
    SetColour(p, 227, 251, 251);
    p->alpha = Frand(100, 200);
    p->size = Frand(1, 3);
    p->texture = T()[HAZE_TEX_BUBBLE];
    p->bounce = 0;
    p->flags = HAZE_FLAG_BUBBLE;
    p->additive = 1;
    p->velocity = {Frand(-1, 1), Frand(-1, 1), Frand(0, 4)};
    p->origin = Math_Add(point, Vector3{Frand(-2, 2), Frand(-2, 2), Frand(0, 2)});
}

void HazeFx_SpawnImpactPuffs(const Vector3& point)
{
    const float now = Now();
    for (int i = 0; i < 8; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = Frand(2, 6);
        p->alpha = float(10 + Rand(32));
        p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
        p->bounce = 1;
        p->flags = HAZE_FLAG_SMOKE_CLOUD;
        p->velocity = {float(Rand(7) - 4), float(Rand(7) - 4), float(Rand(15) - 4)};
        SetColour(p, 120, 150, 130);
        p->die_time = now + 16;
        p->additive = 0;
        p->origin = Math_Add(point, Vector3{Frand(0, 4), Frand(0, 4), Frand(0, 4)});
    }
}

// --- Streaks and lines ---------------------------------------------------------------------

void HazeFx_SpawnElectricStreak(const Vector3& from, const Vector3& to)
{
    const float now = Now();
    for (int i = 0; i < 3; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->draw_kind = HAZE_DRAW_STREAK;
        p->texture = HazeFx_PickTexture(HAZE_PICK_SPARK);
        p->colour_mode = 17;
        p->bounce = 1;
        p->die_time = now + 0.01f;
        p->size = Frand(4, 6);
        p->alpha = 255;
        if (Coin())
            SetColour(p, 79, 151, 227);
        else
            SetColour(p, 255, 255, 255);
        p->flags = 0;
        p->additive = 1;
        p->origin = from;
        p->second = to;
        p->velocity = {0, 0, 0};
    }
}

void HazeFx_DebugLine(const Vector3& start, const Vector3& end) { Line(start, end, 255, 0, 0); }

void HazeFx_ColouredLine(const Vector3& start, const Vector3& end, const Vector3& colour)
{
    Line(start, end, ColourByte(colour.x), ColourByte(colour.y), ColourByte(colour.z));
}
