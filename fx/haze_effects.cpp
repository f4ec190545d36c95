// Haze explosion, impact and message effects: the spawners behind the server's particle
// message, the temporary entities (explosions, impacts, bursts, weather boxes, helix lines,
// the custom spray and puff cloud) and the game program's particle built-in. Each call fills
// a fixed number of records from the pool in one go; when the pool runs dry the whole call
// ends there, later phases included. Declarations are in fx/haze.h.
// Values that arrive from the network or the game program are made safe here, where every
// caller meets them: palette indexes wrap into the palette, colour floats are clamped before
// they become bytes, a colour count below 1 counts as 1, and a custom spray's texture must be
// one of the particle textures.
// Depends on: the pool and textures, the record-filling kit, the client's time and world, the
// video palette, cvars, coronas, the second particle system (count-255 effect), the client's
// electric bolt (helix beam), the console.
#include "client/client_state.h"
#include "common/protocol.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "fx/corona.h"
#include "fx/gl_part2.h"
#include "fx/haze.h"
#include "fx/haze_fill.h"
#include "render/render_hooks.h"

using namespace haze_fill;

namespace {

const int* T() { return haze_textures; }

// "particle" or "flare", half and half.
int ParticleOrFlare() { return Coin() ? T()[HAZE_TEX_PARTICLE] : T()[HAZE_TEX_FLARE]; }

// (rand() & mask) - bias per axis.
Vector3 MaskedOffset(int mask, int bias)
{
    // Each axis takes its own random bits, so mask 31 with bias 16 gives whole numbers from -16 to
    // 15. The range is even only when the mask is one less than a power of two. A single-bit mask
    // leaves two values per axis: mask 16 with bias 7 gives -7 or 9.
    return {float(Rand(mask) - bias), float(Rand(mask) - bias), float(Rand(mask) - bias)};
}
// The three axes are drawn independently, so the results fill a cube rather than a sphere, and its
// corners lie further out than lo or hi.
Vector3 FrandVector(float lo, float hi) { return {Frand(lo, hi), Frand(lo, hi), Frand(lo, hi)}; }

// The fields an air spark of the explosions shares: additive, bouncing at half strength.
void AirSpark(HazeParticle* p, int texture, int red, int green, int blue, int flags)
{
    // Size, alpha, lifetime, origin and velocity are left to the caller. A caller that wants a
    // different blend has to set additive after this call, as the grey explosion does.
    p->texture = texture;
    p->bounce = 1.5f;
    SetColour(p, red, green, blue);
    p->flags = flags;
    p->additive = 1;
}

// --- Explosions ----------------------------------------------------------------------------

// The 64 tinted smoke puffs of the tinted explosion and the explosion cloud; the cloud's
// puffs move and spread further.
bool TintedPuffs(const Vector3& origin, bool cloud)
{
    // The clock is read once before the loop, so the whole batch shares one expiry time.
    const float now = Now();
    for (int i = 0; i < 64; i++) {
        HazeParticle* p = HazeFx_Alloc();
        // False tells the caller that the pool is empty, and the callers then skip their spark
        // phase. Puffs already filled stay alive.
        if (!p)
            return false;
        p->size = 1;
        p->alpha = 240;
        p->texture = HazeFx_PickSmoke();
        p->bounce = 0;
        p->flags = 0x2000;
        // The still version drifts by -2 to 1 per axis and starts within -16 to 15 of the origin.
        // The cloud version draws fractional speeds up to 32 either way.
        p->velocity = cloud ? FrandVector(-32, 32) : MaskedOffset(3, 2);
        // Rand(7) adds 0 to 7, so the tint is one of the eight palette entries 105 to 112.
        SetPalette(p, 105 + Rand(7));
        p->die_time = now + 5;
        p->additive = 1;
        p->origin = Math_Add(origin, cloud ? FrandVector(-16, 16) : MaskedOffset(31, 16));
    }
    return true;
}

// The 14 smouldering emitters of a debris explosion; each leaves glints behind (colour mode
// 11) or blue wisps (mode 8).
bool DebrisEmitters(const Vector3& origin, int colour_mode)
{
    const float now = Now();
    for (int i = 0; i < 14; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return false;
        p->size = 1;
        // Rand(32) keeps a single bit, so alpha is either 200 or 232 and nothing in between.
        p->alpha = float(200 + Rand(32));
        p->texture = HazeFx_PickSmoke();
        p->bounce = 1;
        p->flags = 4;
        // The vertical range reaches 195 up but only 105 down, so the emitters are thrown upward
        // on average.
        p->velocity = {Frand(-105, 105), Frand(-105, 105), Frand(-105, 195)};
        SetColour(p, 0, 0, 0);
        p->colour_mode = static_cast<unsigned char>(colour_mode);
        p->die_time = now + 16;
        p->additive = 0;
        p->origin = Math_Add(origin, FrandVector(-6, 6));
    }
    return true;
}

// The 8 heavy clouds of a debris explosion, also the first phase of the grey explosion.
bool DebrisClouds(const Vector3& origin, int red, int green, int blue)
{
    const float now = Now();
    for (int i = 0; i < 8; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return false;
        // The mask 31 gives sizes from 23 to 54, while the single-bit mask below makes alpha
        // either 210 or 242.
        p->size = float(23 + Rand(31));
        p->alpha = float(210 + Rand(32));
        p->texture = HazeFx_PickSmoke();
        p->bounce = 1;
        p->flags = HAZE_FLAG_SMOKE_CLOUD;
        // Sideways drift runs from -4 to 3 and vertical drift from -4 to 11, so the clouds tend to
        // rise. The start height is shifted the same way, from 8 below the origin to 23 above it.
        p->velocity = {float(Rand(7) - 4), float(Rand(7) - 4), float(Rand(15) - 4)};
        SetColour(p, red, green, blue);
        p->die_time = now + 16;
        p->additive = 0;
        p->origin = Math_Add(origin, Vector3{float(Rand(31) - 16), float(Rand(31) - 16), float(Rand(31) - 8)});
    }
    return true;
}

// A full debris explosion takes 22 records, 14 emitters and then 8 clouds. The emitters come
// first, so they are what remains when the pool is nearly empty, and the clouds are tried only if
// all 14 fitted.
void DebrisExplosion(const Vector3& origin, int colour_mode, int red, int green, int blue)
{
    if (DebrisEmitters(origin, colour_mode))
        DebrisClouds(origin, red, green, blue);
}

// --- Converging particles ------------------------------------------------------------------

// Particle n of an implosion starts (rand() & 255 s) - 127 s from the target per axis with
// s = trunc(n / 10), so the first ten start on it; it flies toward the target.
void Converge(HazeParticle* p, const Vector3& target, int index)
{
    // Indexes 0 to 9 give s = 0, where mask and bias are both zero and the particle sits on the
    // target with no velocity. Indexes 10 to 19 give s = 1 and offsets from -127 to 128. With 32
    // particles the last two reach s = 3.
    const int s = Trunc(index * 0.1);
    const Vector3 position = Math_Add(target, MaskedOffset(255 * s, 127 * s));
    p->origin = position;
    // The target is stored in the record as well as being built into the velocity, so it stays
    // available after the spawn.
    p->second = target;
    // Velocity is 0.6 of the remaining distance, so a particle starting 100 units away moves at 60
    // and one at 200 moves at 120. At unchanged speed they would all arrive together, after about
    // 1.67 seconds.
    p->velocity = Math_Scale(Math_Subtract(target, position), 0.6f);
}

// The small and large implosions share this body and differ in count, draw kind and light radius.
// Converge comes last and sets origin, second and velocity, which is why those three are not set
// in the loop itself.
void FocusImplosion(const Vector3& origin, int count, int draw_kind, int light_radius)
{
    const float now = Now();
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->texture = T()[HAZE_TEX_FOCUS];
        p->size = 1;
        p->alpha = 100;
        p->flags = 4;
        SetColour(p, 255, 255, 255);
        p->colour_mode = 12;
        p->draw_kind = draw_kind;
        p->light_radius = light_radius;
        p->bounce = 0;
        p->additive = 1;
        p->die_time = now + 5;
        Converge(p, origin, i);
    }
}

// --- Impacts -------------------------------------------------------------------------------

// The smoke puff of a spike impact, one unit along the push direction.
bool SpikePuff(const Vector3& origin, const Vector3& direction, bool dark)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return false;
    // The direction is normalised on a copy because the caller passes the same vector on to
    // SpikeSparks, where its full length still sets how hard the sparks are pushed.
    Vector3 unit = direction;
    Math_Normalize(&unit);
    // The light puff starts one unit along the push, so a direction of (0, 0, 10) lifts it by 1.
    // The dark puff starts exactly on the origin and does not use the unit vector.
    p->origin = dark ? origin : Math_Add(origin, unit);
    p->texture = HazeFx_PickSmoke();
    p->size = 1;
    p->alpha = 200;
    p->flags = 0x80;
    p->bounce = 0;
    if (dark)
        SetColour(p, 0, 0, 0);
    else
        SetColour(p, 187, 187, 187);
    p->die_time = Now() + 5;
    p->velocity = MaskedOffset(3, 1);
    p->additive = dark ? 0 : 1;
    return true;
}

// The glowing air spark of the spike and bullet impacts: 15 s in the first spark colours.
void ImpactSpark(HazeParticle* p, float now, int flags)
{
    // Origin and velocity are the caller's to set. Size, alpha and lifetime are overwritten here,
    // so values set before this call are lost.
    p->size = 1;
    p->alpha = 254;
    p->texture = T()[HAZE_TEX_PARTICLE];
    p->die_time = now + 15;
    HazeFx_SetSparkColour(1, p);
    p->flags = flags;
    p->bounce = 0;
    p->additive = 1;
}

// The sparks of a spike impact: count of them, in air or as bubbles; the dark variant's
// rise with the rising-flame flag and fly higher.
void SpikeSparks(const Vector3& origin, const Vector3& direction, int count, bool air, bool dark)
{
    const float now = Now();
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->origin = origin;
        // The bubble branch sets only size, alpha and lifetime and leaves the look to MakeBubble.
        // The dark impact passes air as true without testing the contents, so its sparks do not
        // become bubbles.
        if (air) {
            ImpactSpark(p, now, dark ? HAZE_FLAG_RISING_FLAME : 4);
        } else {
            p->size = Frand(1, 6);
            p->alpha = 200;
            p->die_time = now + 5;
            MakeBubble(p);
        }
        // One push factor serves all three axes, which keeps the main motion along the direction,
        // while the jitter is drawn per axis. With direction (0, 0, 10) and a push of 5, the
        // vertical speed is 50 plus or minus 32, so 18 to 82, or up to 114 for the dark variant.
        const float push = Frand(1, 10);
        p->velocity = {direction.x * push + Frand(-32, 32), direction.y * push + Frand(-32, 32),
                       direction.z * push + (dark ? Frand(-32, 64) : Frand(-32, 32))};
    }
}

// A spinning scrap or blood flake that wanders (colour mode 18) for a long while.
void Flake(HazeParticle* p, const Vector3& origin, int texture, int red, int green, int blue)
{
    p->texture = texture;
    p->size = 1;
    p->alpha = Frand(70, 90);
    p->bounce = 1;
    p->flags = 1;
    SetColour(p, red, green, blue);
    p->colour_mode = 18;
    p->die_time = Now() + 136;
    p->additive = 0;
    p->origin = origin;
    p->velocity = FrandVector(-35, 35);
    // The second vector is drawn separately from the velocity, so a flake carries two unrelated
    // random directions. Spin speed may have either sign, which lets flakes turn both ways.
    p->second = FrandVector(-35, 35);
    p->spin_speed = Trunc(Frand(-100, 100));
    p->spin_angle = Trunc(Frand(0, 200));
}

// Snow and rain boxes place their flakes at random over the box's top, 10 units down.
Vector3 BoxTop(const Vector3& mins, const Vector3& maxs)
{
    // Rand(2047) is at most 2047 and is divided by 2048, so the position begins at mins and stays
    // short of maxs. For a box from 0 to 1024, a draw of 1024 lands at 512. The height comes from
    // maxs.z alone and mins.z plays no part.
    const float x = mins.x + float(Rand(2047)) * (maxs.x - mins.x) / 2048;
    const float y = mins.y + float(Rand(2047)) * (maxs.y - mins.y) / 2048;
    return {x, y, maxs.z - 10};
}

// One member of a puff cloud; spread is the low 8 bits of what the caller gave.
void PuffCloud(const Vector3& origin, const Vector3& velocity, int count, const Vector3& colour, int spread,
               float life)
{
    const float now = Now();
    // Masking turns any integer into 0 to 255, so a spread of 256 counts as 0 and -1 counts as
    // 255.
    const int s = spread & 255;
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 1;
        // The three scale values are independent whole numbers from 0 to 31, since the mask is
        // applied after the 1 is added.
        p->scale[0] = float((Rng_Next() + 1) & 31);
        p->scale[1] = float((Rng_Next() + 1) & 31);
        p->scale[2] = float((Rng_Next() + 1) & 31);
        p->alpha = 80;
        p->texture = T()[HAZE_TEX_PARTICLE];
        p->flags = 0;
        p->bounce = 0;
        p->additive = 1;
        SetColour(p, colour);
        p->die_time = now + life;
        // Zero spread needs its own case because 2 * s - 1 would be -1, a mask that keeps every
        // random bit and scatters the puffs over the full random range. With s = 8 the mask is 15
        // and the offset runs from -8 to 7.
        p->origin = s ? Math_Add(origin, MaskedOffset(2 * s - 1, s)) : origin;
        p->velocity = velocity;
    }
}

// Whether a handle is one of the particle textures.
bool IsHazeTexture(int texture)
{
    // Zero and negative handles are refused before the search, so a zero entry in the table could
    // not make handle 0 count as a match.
    if (texture <= 0)
        return false;
    for (int handle : haze_textures)
        if (handle == texture)
            return true;
    return false;
}

}  // namespace

// --- The particle message and the generic effect -------------------------------------------

void HazeFx_ReadParticleMessage(const ParticleMsg& particle)
{
    // The message fields go through unchanged. Wrapping the colour and reading the special counts
    // happen in HazeFx_SpawnGenericEffect, so the message and direct callers get the same
    // treatment.
    HazeFx_SpawnGenericEffect(particle.origin, particle.direction, particle.colour, particle.count);
}

namespace {

// The caller tests the contents once at the origin, so a burst is all sparks or all bubbles, even
// if some of them start across a water surface.
void SparkBurst(const Vector3& origin, bool air)
{
    const float now = Now();
    for (int i = 0; i < 128; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 2;
        p->alpha = 200;
        p->die_time = now + 5;
        if (air) {
            p->texture = T()[HAZE_TEX_PARTICLE];
            p->bounce = 0;
            SetColour(p, 255, 243, 147);
            p->flags = 4;
            p->additive = 1;
        } else {
            MakeBubble(p);
        }
        // The start box grows with the index: particle 0 sits on the origin and particle 127 lies
        // up to 127 units away on each axis. That gives a dense centre with a thin outer edge.
        p->origin = Math_Add(origin, FrandVector(-float(i), float(i)));
        p->velocity = MaskedOffset(511, 256);
    }
}

// Count blood-textured drops in the palette colour; false when the pool ran dry.
bool PaletteDrops(const Vector3& origin, const Vector3& direction, int colour, int count, bool extended)
{
    const float now = Now();
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return false;
        p->texture = T()[HAZE_TEX_BLOOD];
        p->bounce = 0;
        p->size = 2;
        p->alpha = 200;
        p->die_time = now + 5;
        // The shade is drawn per drop, so a colour of 73 gives entries 73 to 76. The tests further
        // down compare the base colour, not the shade, so the random part cannot change which
        // effect is chosen.
        SetPalette(p, colour + Rand(3));
        p->flags = 16;
        p->additive = 0;
        // Integer division steps the spread up every second drop: drops 0 and 1 start on the
        // origin, 2 and 3 within 1 unit, and drop 254 within 127.
        const float h = float(i / 2);
        p->origin = Math_Add(origin, FrandVector(-h, h));
        p->velocity = Math_Scale(direction, 15);
        // Without the extended setting a drop keeps the plain blood look set above. With it,
        // colours 73 and 20 keep the blood texture but change colour mode, and any other colour
        // becomes an additive particle.
        if (!extended)
            continue;
        if (colour == 73) {
            p->colour_mode = 6;
            p->bounce = 1;
        } else if (colour == 20) {
            p->colour_mode = 7;
        } else {
            p->texture = T()[HAZE_TEX_PARTICLE];
            p->additive = 1;
        }
    }
    return true;
}

}  // namespace

void HazeFx_SpawnGenericEffect(const Vector3& origin, const Vector3& direction, int colour, int count)
{
    // The colour is a palette index from a network byte or any integer from the game
    // program; its blood shades add up to 3 more. Both wrap into the palette.
    colour &= 255;
    // This count is a code for the spark burst, not an ordinary quantity. It is tested before the
    // drops, and it ignores both colour and direction.
    if (count == 128) {
        SparkBurst(origin, IsAir(ContentsAt(origin)));
        return;
    }
    const bool extended = mod_extendedparticle.value != 0;
    // The drops are spawned in both modes. The extras need the extended setting and a pool that
    // held all the drops. A count of zero or less makes no drops but still returns true, so colour
    // 73 with count 0 gives just the five flakes.
    if (!PaletteDrops(origin, direction, colour, count, extended) || !extended)
        return;
    if (colour == 73)
        HazeFx_SpawnBloodFlakes(origin, 5);
    else if (colour == 20)
        HazeFx_SpawnGreenDebrisExplosion(origin);
    else if (colour == 226)
        HazeFx_SpawnFireBurst(origin, 3);
    // This test is separate from the colour chain, so a count of 255 with colour 73 gives 255
    // drops, the flakes and then the explosion. The debris goes before the grey explosion, so it
    // has first claim on what is left of this pool.
    if (count == 255) {
        HazeFx_SpawnDebrisExplosion(origin);
        Part2_SpawnExplosion(origin);
        R_AddWhiteCorona(origin, 300, 0, 320);
        HazeFx_SpawnGreyExplosion(origin);
    }
}

void HazeFx_SpawnBloodFlakes(const Vector3& origin, int count)
{
    // The test is made once at the shared origin, before any record is taken, so a burst that
    // starts outside empty space costs nothing.
    if (ContentsAt(origin) != CONTENTS_EMPTY)
        return;
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        Flake(p, origin, T()[HAZE_TEX_BLOOD], 255, 10, 10);
    }
}

// --- Explosions ----------------------------------------------------------------------------

void HazeFx_SpawnTintedExplosion(const Vector3& origin)
{
    // The puffs look the same in air and liquid; only the second phase depends on this. A full
    // effect takes 64 + 256 = 320 records, and the sparks expire after 2 seconds while the puffs
    // last 5.
    const bool air = IsAir(ContentsAt(origin));
    if (!TintedPuffs(origin, false))
        return;
    const float now = Now();
    for (int i = 0; i < 256; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 2;
        p->alpha = 250;
        p->die_time = now + 2;
        if (air)
            AirSpark(p, ParticleOrFlare(), 255, 200, 100, 4);
        else
            MakeBubble(p);
        p->origin = Math_Add(origin, MaskedOffset(31, 16));
        p->velocity = MaskedOffset(511, 256);
    }
}

void HazeFx_SpawnExplosionFire(const Vector3& origin)
{
    const bool air = IsAir(ContentsAt(origin));
    const float now = Now();
    for (int i = 0; i < 232; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 2;
        p->alpha = 150;
        p->die_time = now + 3;
        p->colour_mode = 9;
        SetColour(p, 255, 200, 100);
        p->flags = 0x200;
        p->bounce = 0;
        p->additive = 1;
        // Only the texture depends on the contents here. Colour, flags and blending stay the same
        // in liquid, unlike the other explosions, which hand the particle to MakeBubble.
        p->texture = air ? T()[HAZE_TEX_PARTICLE] : T()[HAZE_TEX_BUBBLE];
        p->origin = Math_Add(origin, FrandVector(-8, 8));
        p->velocity = FrandVector(-255, 255);
    }
}

void HazeFx_SpawnExplosionCloud(const Vector3& origin)
{
    const bool air = IsAir(ContentsAt(origin));
    if (!TintedPuffs(origin, true))
        return;
    const float now = Now();
    for (int i = 0; i < 16; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 2;
        p->alpha = 250;
        p->die_time = now + 2;
        // The colour mode is set before the branch so that both kinds of particle start with it.
        // AirSpark does not touch it, so in air it stays 5.
        p->colour_mode = 5;
        if (air)
            AirSpark(p, ParticleOrFlare(), 255, 200, 200, 4);
        else
            MakeBubble(p);
        p->origin = Math_Add(origin, MaskedOffset(31, 16));
        p->velocity = FrandVector(-256, 256);
    }
}

// The two debris explosions differ only in the emitters' colour mode, 11 here and 8 for the green
// one, and in the RGB colour of the clouds.
void HazeFx_SpawnDebrisExplosion(const Vector3& origin) { DebrisExplosion(origin, 11, 40, 20, 10); }

void HazeFx_SpawnGreenDebrisExplosion(const Vector3& origin) { DebrisExplosion(origin, 8, 90, 250, 90); }

void HazeFx_SpawnDarkExplosion(const Vector3& origin)
{
    const bool air = IsAir(ContentsAt(origin));
    const float now = Now();
    for (int i = 0; i < 64; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        // The mask 6 keeps two bits, so sizes are 2, 4, 6 or 8.
        p->size = float(2 + Rand(6));
        p->alpha = float(200 + Rand(32));
        p->texture = HazeFx_PickSmoke();
        p->flags = HAZE_FLAG_RISING_FLAME;
        p->bounce = 0;
        p->velocity = MaskedOffset(3, 2);
        SetColour(p, 0, 0, 0);
        p->die_time = now + 3;
        p->additive = 0;
        // With the single-bit mask 16 each axis is offset by -7 or 9, so the puffs start at the
        // eight corners of a small cube around the origin.
        p->origin = Math_Add(origin, MaskedOffset(16, 7));
    }
    for (int i = 0; i < 256; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = float(1 + Rand(2));
        p->alpha = 100;
        p->die_time = now + 3;
        if (air)
            AirSpark(p, ParticleOrFlare(), 255, 243, 255, 4);
        else
            MakeBubble(p);
        p->origin = Math_Add(origin, MaskedOffset(31, 16));
        // The mask 128 leaves only -64 or 64 per axis, so the sparks leave in eight diagonal
        // directions at equal speed. Their varied look comes from the start offset, which spans
        // -16 to 15.
        p->velocity = MaskedOffset(128, 64);
    }
}

void HazeFx_SpawnGreyExplosion(const Vector3& origin)
{
    const bool air = IsAir(ContentsAt(origin));
    if (!DebrisClouds(origin, 40, 20, 10))
        return;
    const float now = Now();
    for (int i = 0; i < 64; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 1;
        p->alpha = 200;
        p->die_time = now + 13;
        if (air) {
            AirSpark(p, ParticleOrFlare(), 33, 33, 33, 1);
            // AirSpark has just turned additive blending on. It is switched off afterwards because
            // these dark grey bits, at 33 per channel, would hardly show if they were added to the
            // scene.
            p->additive = 0;
        } else {
            MakeBubble(p);
        }
        p->origin = Math_Add(origin, Vector3{float(Rand(31) - 16), float(Rand(31) - 16), float(Rand(31) - 8)});
        // Sideways speeds run from -128 to 127, but the vertical speed runs from -16 to 239, so
        // the grey bits form a fountain rather than a sphere.
        p->velocity = {float(Rand(255) - 128), float(Rand(255) - 128), float(Rand(255) - 16)};
    }
}

void HazeFx_SpawnPaletteExplosion(const Vector3& origin, int colour_start, int colour_count)
{
    // Both bytes come from the network: the entries wrap into the palette, and a count of 0
    // (which would divide by zero) uses the first colour alone.
    if (colour_count < 1)
        colour_count = 1;
    const bool air = IsAir(ContentsAt(origin));
    const float now = Now();
    for (int i = 0; i < 384; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = float(1 + Rand(3));
        p->alpha = 200;
        p->die_time = now + 5;
        if (air) {
            p->texture = T()[HAZE_TEX_PARTICLE];
            p->bounce = 0;
            // The index cycles through the given range: with start 250 and count 10, particle 6
            // asks for entry 256, which wraps to 0, and particle 10 is back at 250. Bubbles do not
            // use the range.
            SetPalette(p, colour_start + i % colour_count);
            p->flags = 4;
            p->additive = 1;
        } else {
            MakeBubble(p);
        }
        p->origin = Math_Add(origin, MaskedOffset(31, 16));
        p->velocity = MaskedOffset(511, 256);
    }
}

void HazeFx_SpawnFlame(const Vector3& origin, float speed, float size)
{
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->die_time = Now() + 5;
    SetColour(p, 227, 151, 79);
    p->alpha = 128;
    p->size = size;
    p->texture = T()[HAZE_TEX_PARTICLE];
    p->bounce = 0;
    p->flags = HAZE_FLAG_RISING_FLAME;
    p->additive = 1;
    // Speed limits each axis separately, so a speed of 10 gives -10 to 10 per axis. The flame
    // starts 4 units above the given point.
    p->velocity = FrandVector(-speed, speed);
    p->origin = Offset(origin, 0, 0, 4);
}

// --- Impacts -------------------------------------------------------------------------------

void HazeFx_SpawnDebrisEmitter(const Vector3& origin)
{
    // This spawns one emitter with the same settings as those of the debris explosion, but exactly
    // on the origin and only in empty space. Nothing is taken from the pool otherwise.
    if (ContentsAt(origin) != CONTENTS_EMPTY)
        return;
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    p->size = 1;
    p->alpha = float(200 + Rand(32));
    p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
    p->bounce = 1;
    p->flags = 4;
    p->velocity = {Frand(-105, 105), Frand(-105, 105), Frand(-105, 195)};
    SetColour(p, 0, 0, 0);
    p->colour_mode = 11;
    p->die_time = Now() + 16;
    p->additive = 0;
    p->origin = origin;
}

void HazeFx_SpawnSpinningDebris(const Vector3& origin)
{
    if (ContentsAt(origin) != CONTENTS_EMPTY)
        return;
    HazeParticle* p = HazeFx_Alloc();
    if (!p)
        return;
    // The scrap shares the motion and lifetime of a blood flake; only the smoke texture and the
    // pale colour differ.
    Flake(p, origin, HazeFx_PickTexture(HAZE_PICK_SMOKE), 235, 235, 235);
}

void HazeFx_SpawnBulletImpact(const Vector3& origin, const Vector3& velocity)
{
    const bool air = IsAir(ContentsAt(origin));
    const float now = Now();
    if (air) {
        HazeParticle* p = HazeFx_Alloc();
        // The puff is requested before the sparks, so an empty pool ends the impact here. In
        // liquid the puff is skipped altogether and the loop makes ten bubbles instead.
        if (!p)
            return;
        p->texture = HazeFx_PickTexture(HAZE_PICK_SMOKE);
        p->size = 1;
        p->alpha = Frand(100, 150);
        p->flags = 0x80;
        p->bounce = 0;
        SetColour(p, 187, 187, 187);
        p->die_time = now + 5;
        p->additive = 0;
        p->origin = origin;
        // Sideways drift is only -1 to 2 while the upward speed is 6 to 12, so the smoke climbs
        // almost straight up whatever the bullet's velocity.
        p->velocity = {float(Rand(3) - 1), float(Rand(3) - 1), Frand(6, 12)};
    }
    for (int i = 0; i < 10; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->size = 1;
        if (air) {
            ImpactSpark(p, now, 4);
        } else {
            p->alpha = 200;
            p->die_time = now + 5;
            MakeBubble(p);
        }
        p->origin = Math_Add(origin, MaskedOffset(7, 4));
        // Every spark inherits the given velocity and adds its own scatter of -64 to 63 per axis,
        // so a large velocity gives a tight spray and a zero velocity an even burst.
        p->velocity = Math_Add(velocity, MaskedOffset(127, 64));
    }
}

void HazeFx_SpawnSpikeImpact(const Vector3& origin, const Vector3& direction)
{
    const bool air = IsAir(ContentsAt(origin));
    // The order of the test matters: in liquid SpikePuff is not called and the impact goes
    // straight to 123 bubbles. In air a failed puff ends the effect, and a complete one takes 124
    // records.
    if (air && !SpikePuff(origin, direction, false))
        return;
    SpikeSparks(origin, direction, 123, air, false);
}

void HazeFx_SpawnSpikeImpactDark(const Vector3& origin, const Vector3& direction)
{
    // The dark impact does not look at the contents, so its puff and 23 sparks appear the same
    // everywhere, for 24 records in all.
    if (SpikePuff(origin, direction, true))
        SpikeSparks(origin, direction, 23, true, true);
}

void HazeFx_SpawnSparkStreaks(const Vector3& origin)
{
    const float now = Now();
    for (int i = 0; i < 16; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->draw_kind = HAZE_DRAW_STREAK;
        p->texture = T()[HAZE_TEX_FOCUS];
        p->size = 1;
        p->alpha = 100;
        p->die_time = now + 0.5f;
        SetColour(p, 255, 255, 255);
        p->flags = HAZE_FLAG_FADE_OUT;
        p->bounce = 0;
        p->additive = 1;
        // The burst centre is kept in second, while the particle itself starts up to s units away
        // and moves in a direction unrelated to that offset.
        p->second = origin;
        // The random value is scaled to a whole number from 0 to 15, and reaches 16 only when
        // R15() returns RNG_MAX itself. Drawing the spread anew per streak gathers more of them
        // near the centre than one fixed box would.
        const float s = float(Trunc(float(R15()) * 16 / RNG_MAX));
        p->origin = Math_Add(origin, FrandVector(-s, s));
        p->velocity = FrandVector(-32, 32);
    }
}

// --- Implosions and bursts -----------------------------------------------------------------

void HazeFx_SpawnFlareImplosion(const Vector3& origin)
{
    const float now = Now();
    for (int i = 0; i < 16; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->texture = T()[HAZE_TEX_FGLOW];
        p->size = 1;
        p->alpha = 200;
        p->flags = HAZE_FLAG_CONVERGING;
        SetColour(p, 255, 255, 255);
        p->bounce = 0;
        p->additive = 1;
        p->die_time = now + 5;
        // Of these 16 flares the first ten start on the target with no velocity, and only the last
        // six, with s = 1, fly in from up to 128 units per axis.
        Converge(p, origin, i);
    }
}

void HazeFx_SpawnFocusImplosion(const Vector3& origin) { FocusImplosion(origin, 16, HAZE_DRAW_STREAK_FLICKER2, 200); }

void HazeFx_SpawnFocusImplosionLarge(const Vector3& origin) { FocusImplosion(origin, 32, HAZE_DRAW_STREAK, 0); }

void HazeFx_SpawnLavaBurst(const Vector3& origin)
{
    const float now = Now();
    // The loop variables only decide how many particles there are; positions do not use them. The
    // random step is at least 1, so both loops finish, and the count varies per call with an upper
    // limit of 16 * 16 = 256.
    for (int i = -8; i < 8; i += Trunc(Frand(1, 4))) {
        for (int j = -8; j < 8; j += Trunc(Frand(1, 4))) {
            HazeParticle* p = HazeFx_Alloc();
            if (!p)
                return;
            p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
            p->size = 2;
            p->bounce = 1;
            p->alpha = 200;
            p->die_time = now + 5;
            SetColour(p, 163, 39, 11);
            p->flags = 4;
            p->colour_mode = 16;
            p->additive = 1;
            int a = Trunc(Frand(0, 3));
            int b = Trunc(Frand(0, 3));
            // The sum reaches 6 only if both draws return exactly 3. Otherwise each value gains up
            // to 8 more, which widens the slopes to at most 10 or 11.
            if (a + b < 6) {
                a = Trunc(a + Frand(0, 8));
                b = Trunc(b + Frand(0, 8));
            }
            const int s = Trunc(Frand(-2, 16));
            if (Coin())
                a = -a;
            if (Coin())
                b = -b;
            // a and b act as sideways slopes and s as the height, so the burst is a cone that
            // widens with height. With a = 3, b = -2 and s = 5 the offset is (15, -10, 5), and the
            // velocity is (30, -20) sideways and 10 plus 128 to 255 upward. When s is 0 the
            // particle goes straight up.
            const Vector3 offset = {float(a * s), float(b * s), float(s)};
            p->origin = Math_Add(origin, offset);
            p->velocity = Math_Scale(offset, 2);
            p->velocity.z += Frand(128, 255);
        }
    }
}

void HazeFx_SpawnTeleportBurst(const Vector3& origin)
{
    const float now = Now();
    for (int i = -16; i < 16; i += 4)
        for (int j = -16; j < 16; j += 4)
            for (int k = -16; k < 16; k += 4) {
                // Each loop runs from -16 to 12 in steps of 4, which makes 8 * 8 * 8 = 512
                // requests. If the pool runs dry the grid is cut off at its high-i end, leaving
                // the burst lopsided.
                HazeParticle* p = HazeFx_Alloc();
                if (!p)
                    return;
                p->texture = T()[HAZE_TEX_BOLT];
                p->bounce = 0;
                p->size = Frand(1, 10);
                p->alpha = Frand(100, 200);
                p->die_time = now + 1;
                SetColour(p, 255, 255, 255);
                p->flags = 0x100;
                p->additive = 1;
                p->origin = Math_Add(origin, Vector3{float(i + Rand(7)), float(j + Rand(7)), float(k + Rand(7))});
                // The velocity follows the grid position, so the block expands outward: at i = -16
                // the x speed is -48 to -17, at i = 12 it is 8 to 39. The vertical term adds 24 to
                // 55 instead of -16 to 15, which lifts the whole cloud.
                p->velocity = {float(2 * i + Rand(31) - 16), float(2 * j + Rand(31) - 16),
                               float(2 * k + Rand(31) + 24)};
            }
}

void HazeFx_SpawnCustom(const Vector3& origin, const Vector3& colour, const Vector3& velocity, int count,
                        int texture, int bounce, int size, int life, int flags)
{
    // The texture byte names a texture handle. Only the particle textures may be drawn on
    // particles; any other number is refused rather than binding whatever it happens to be.
    if (!IsHazeTexture(texture)) {
        Console_DevPrintf("HazeFx_SpawnCustom: %d is no particle texture\n", texture);
        return;
    }
    const float now = Now();
    // All the particles of one call are identical, with the same origin and velocity, so any
    // scatter has to come from separate calls. A count of zero or less spawns nothing.
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->texture = texture;
        p->bounce = float(bounce);
        p->size = float(size);
        p->flags = flags;
        p->alpha = 200;
        p->die_time = now + float(life);
        SetColour(p, colour);
        p->additive = 1;
        p->origin = origin;
        p->velocity = velocity;
    }
}

// --- Helix lines ---------------------------------------------------------------------------

// Both helices walk from start to end while turning the roll of their own copies of the
// caller's points.
void HazeFx_SpawnHelixBeam(const Vector3& start, const Vector3& end, const Vector3& angles)
{
    Vector3 at = start;
    Vector3 turn = angles;
    Vector3 dir = Math_Subtract(end, at);
    // The length is taken before dir becomes a unit vector and then serves as the distance left.
    // Equal end points give 0, so the loop does not run.
    float length = Math_Normalize(&dir);
    Vector3 previous = {};
    bool first = true;
    while (length > 0) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(turn, &forward, &right, &up);
        // The coil's offset comes from the caller's angles, not from the line, so the angles have
        // to face along the line for the coil to wind around it. The radius is 6 units.
        const Vector3 point = Math_MultiplyAdd(at, 6, right);
        turn.z += 6;
        // A bolt needs two points, so the first pass only records one. A length of 20 passes at
        // 20, 12 and 4, giving three points and two bolts; a length of 8 or less draws nothing.
        if (!first)
            CallUp(render_hooks.spawn_electric_bolt, previous, point);
        previous = point;
        first = false;
        length -= 8;
        at = Math_MultiplyAdd(at, 8, dir);
    }
}

void HazeFx_SpawnHelixTrail(const Vector3& start, const Vector3& end, const Vector3& angles)
{
    Vector3 at = start;
    Vector3 turn = angles;
    Vector3 dir = Math_Subtract(end, at);
    float length = Math_Normalize(&dir);
    const float now = Now();
    // One particle is spawned per unit of length, so a 300-unit line asks for 300 records and
    // holds them for up to 55 seconds. When the pool runs dry, the end nearest the target is
    // missing.
    while (length > 0) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(turn, &forward, &right, &up);
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->alpha = 250;
        p->size = 4;
        p->die_time = now + 55;
        SetPalette(p, 208 + Rand(7));
        p->flags = 0x400;
        p->texture = T()[HAZE_TEX_FLAMA];
        p->bounce = 0;
        p->additive = 1;
        p->origin = Math_Add(at, right);
        // Each particle starts 1 unit off the line and moves away along the same axis at 80. Since
        // that axis turns by 5 per step, the trail opens into a widening spiral.
        p->velocity = Math_Scale(right, 80);
        turn.z += 5;
        length -= 1;
        at = Math_Add(at, dir);
    }
}

// --- Weather boxes, fog and puff clouds ----------------------------------------------------

void HazeFx_SpawnSnowBox(const Vector3& mins, const Vector3& maxs, int count)
{
    const float now = Now();
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->die_time = now + 10;
        p->size = float(3 + Rand(7));
        p->alpha = 100;
        p->texture = HazeFx_PickTexture(HAZE_PICK_SNOW);
        p->flags = HAZE_FLAG_DRIFTING;
        SetColour(p, 255, 255, 255);
        p->bounce = 0;
        p->additive = 1;
        p->origin = BoxTop(mins, maxs);
        // At a steady fall of 50 a flake covers 500 units in its 10 seconds, so in a taller box it
        // would expire before reaching the floor.
        p->velocity = {0, 0, -50};
    }
}

void HazeFx_SpawnRainBox(const Vector3& mins, const Vector3& maxs, int count)
{
    const float now = Now();
    for (int i = 0; i < count; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->die_time = now + 10;
        p->size = float(1 + Rand(3));
        p->scale[2] = 100;
        p->alpha = 200;
        p->texture = T()[HAZE_TEX_PARTICLE];
        p->flags = HAZE_FLAG_RAIN;
        SetColour(p, 255, 255, 255);
        p->bounce = 0;
        p->additive = 0;
        p->origin = BoxTop(mins, maxs);
        // At 400 down, a drop covers up to 4000 units in the same 10 seconds, eight times the
        // reach of the snow.
        p->velocity = {0, 0, -400};
    }
}

void HazeFx_SpawnFogPuffs(const Vector3& origin)
{
    const float now = Now();
    for (int i = 0; i < 6; i++) {
        HazeParticle* p = HazeFx_Alloc();
        if (!p)
            return;
        p->die_time = now + 20;
        // Size may be 0 to 7 and alpha 0 to 31, so a puff can come out with no size or fully
        // transparent. Fewer than six may therefore be visible.
        p->size = float(Rand(7));
        p->scale[0] = float(Rand(127));
        p->scale[1] = float(Rand(127));
        SetColour(p, 255, 255, 255);
        p->alpha = float(Rand(31));
        p->texture = HazeFx_PickSmoke();
        p->flags = 0;
        p->bounce = 0;
        p->additive = 1;
        // The puffs spread only sideways, from -32 to 31, and stay at the origin's height. They
        // have no starting velocity.
        p->origin = Math_Add(origin, Vector3{float(Rand(63) - 32), float(Rand(63) - 32), 0});
        p->velocity = {0, 0, 0};
    }
}

void HazeFx_SpawnPuffCloud(const Vector3& origin, const Vector3& velocity, int count, const Vector3& colour,
                           int spread)
{
    // The untimed version fixes the lifetime at 15 seconds; the timed one below takes whole
    // seconds from its caller.
    PuffCloud(origin, velocity, count, colour, spread, 15);
}

void HazeFx_SpawnPuffCloudTimed(const Vector3& origin, const Vector3& velocity, int count, const Vector3& colour,
                                int spread, int life)
{
    PuffCloud(origin, velocity, count, colour, spread, float(life));
}
