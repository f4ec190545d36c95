// Haze particle system: a fixed pool of particle records that the spawners below fill, moved,
// faded and collided with the world once per rendered frame and drawn as view-facing quads,
// streaks or lines; the particle textures (built-in 32 x 32 alpha masks that an image
// "particle/<name>" can replace); the "pointfile" command. Main thread only.
// The pool, update and draw are fx/haze.cpp; the explosion, impact and message effects
// fx/haze_effects.cpp; the surface, emitter, child and line effects fx/haze_surface.cpp; the
// entity effects, trails and flames fx/haze_trails.cpp.
// Depends on: the hunk, cvars and commands, the console, the file system, the random
// generator, the texture manager, the model loader (world leaves and hull 0), the client's
// level state, the server's level state ("pointfile"), coronas, OpenGL (drawing only).
#pragma once

#include "foundation/mathlib.h"
#include "fx/haze_textures.h"

struct RenderEntity;
struct ParticleMsg;

// One particle. Fields a spawner does not set keep the values of the record's previous use.
struct HazeParticle {
    int texture;       // texture handle
    int contents;      // contents of the world leaf at the origin (refreshed every update)
    float die_time;    // client time at which it expires
    float event_time;  // next random event of an event-driven behaviour
    float alpha;       // 0..255
    float size;
    float scale[3];    // per-axis billboard stretch, 1 1 1 by default
    float bounce;      // 0: no world collision; otherwise the reflection factor
    unsigned char red, green, blue;
    unsigned char colour_mode;  // HazeColourMode
    Vector3 origin;
    Vector3 velocity;
    Vector3 second;    // far end of a streak or line; converging target; wandering target
    int flags;         // HazeFlags
    int additive;      // 1: additive blending
    HazeParticle* next;
    HazeParticle* prev;
    int draw_kind;     // HazeDrawKind
    int light_radius;  // draw kinds 2 and 3: largest flicker corona
    int spin_angle;
    int spin_speed;    // 0: no spin
};

constexpr int HAZE_DEFAULT_PARTICLES = 4096;

enum HazeDrawKind {
    HAZE_DRAW_BILLBOARD = 0,
    HAZE_DRAW_STREAK = 1,
    HAZE_DRAW_STREAK_FLICKER = 2,
    HAZE_DRAW_STREAK_FLICKER2 = 3,
    HAZE_DRAW_LINE = 4,
};

// The exact flag values with a behaviour of their own (bit groups are read as well).
enum HazeFlags {
    HAZE_FLAG_BUBBLE = 2,
    HAZE_FLAG_DRIFTING = 32,
    HAZE_FLAG_RAIN = 64,
    HAZE_FLAG_RISING_FLAME = 0x4000,
    HAZE_FLAG_FLAME = 0x8000,
    HAZE_FLAG_SMOKE_CLOUD = 0x10000,
    HAZE_FLAG_FADE_OUT = 0x20000,
    HAZE_FLAG_EXPANDING_PUFF = 0x40000,
    HAZE_FLAG_DRIFTING_SMOKE = 0x80000,
    HAZE_FLAG_RISING_SMOKE = 0x100000,
    HAZE_FLAG_EXPIRING = 0x200000,
    HAZE_FLAG_MIST_FADE_IN = 0x400000,
    HAZE_FLAG_TINTED_MIST = 0x800000,
    HAZE_FLAG_CONVERGING = 0x1000000,
};

// Modes of HazeFx_PickTexture.
enum HazeTextureMode {
    HAZE_PICK_FIRE = 1,
    HAZE_PICK_PARTICLE_OR_SMOKE = 2,
    HAZE_PICK_SNOW = 3,
    HAZE_PICK_SPARK = 4,
    HAZE_PICK_SMOKE = 5,
    HAZE_PICK_DARK_SMOKE = 6,
    HAZE_PICK_FLY = 7,
};

// The particle textures (HazeTexture) and their handles (haze_textures) are declared in
// fx/haze_textures.h.

// The pool and its two lists: free records (a stack through next) and live ones (newest
// first, doubly linked).
extern HazeParticle* haze_pool;
extern int haze_pool_size;
extern HazeParticle* haze_free;
extern HazeParticle* haze_active;

void HazeFx_Init();
void HazeFx_LoadTextures();
// The image "particle/<name>" uploaded under the identifier name; 0 when there is none.
int HazeFx_LoadTexture(const char* name);
void HazeFx_Clear();
HazeParticle* HazeFx_Alloc();
// Release step: the particle after this one in the live list (see the .cpp for which stay).
HazeParticle* HazeFx_Free(HazeParticle* particle);
int HazeFx_PickTexture(int mode);
// One of smoke1..smoke4 by rand() & 3.
int HazeFx_PickSmoke();
void HazeFx_SetSparkColour(int mode, HazeParticle* particle);
int HazeFx_ManhattanDist(const Vector3& a, const Vector3& b);
// Line trace through hull 0 of the client's world from a clip node; 1 on a hit into solid.
// start is overwritten as the walk proceeds.
int HazeFx_TraceLine(int node, Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal);
void HazeFx_Update();
// Pass 0: particles in open air; pass 1: all others.
void HazeFx_Draw(int pass);
void HazeFx_DrawStreak(HazeParticle* particle);
void HazeFx_PointFile_f();

// Child effects spawned by colour modes and flags. A bubble is made only in water.
void HazeFx_SpawnEmberPuff(const Vector3& point, int alpha);
void HazeFx_SpawnBloodMist(const Vector3& point, int alpha);
void HazeFx_SpawnGreenWisp(const Vector3& point);
void HazeFx_SpawnBlueWisp(const Vector3& point);
void HazeFx_SpawnSparkGlint(const Vector3& point, int alpha);
void HazeFx_SpawnBubble(const Vector3& point);

// The server's particle message, already decoded by the protocol reader.
void HazeFx_ReadParticleMessage(const ParticleMsg& particle);
void HazeFx_SpawnSpikeImpact(const Vector3& point, const Vector3& push);
void HazeFx_SpawnSpikeImpactDark(const Vector3& point, const Vector3& push);
void HazeFx_SpawnSparkStreaks(const Vector3& point);
void HazeFx_SpawnDebrisEmitter(const Vector3& point);
void HazeFx_SpawnFocusImplosionLarge(const Vector3& point);
void HazeFx_SpawnBulletImpact(const Vector3& point, const Vector3& velocity);
void HazeFx_SpawnSpinningDebris(const Vector3& point);
void HazeFx_SpawnDebrisExplosion(const Vector3& point);
void HazeFx_SpawnExplosionCloud(const Vector3& point);
void HazeFx_SpawnExplosionFire(const Vector3& point);
void HazeFx_SpawnFlame(const Vector3& point, float speed, float size);
void HazeFx_SpawnTintedExplosion(const Vector3& point);
// Count 128: a spark burst; otherwise count drops of palette colour (index & 255) moving
// along direction x 15, with the extras of colours 73, 20 and 226 and of count 255.
void HazeFx_SpawnGenericEffect(const Vector3& point, const Vector3& direction, int colour, int count);
// Only in open air: count wandering blood flakes.
void HazeFx_SpawnBloodFlakes(const Vector3& point, int count);
void HazeFx_SpawnLavaBurst(const Vector3& point);
void HazeFx_SpawnTeleportBurst(const Vector3& point);
// Colours colour_start + (i mod colour_count), wrapped into the palette; a count below 1 is 1.
void HazeFx_SpawnPaletteExplosion(const Vector3& point, int colour_start, int colour_count);
void HazeFx_SpawnSnowBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnRainBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnDriftBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnSmokeBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnWhiteCloudBox(const Vector3& mins, const Vector3& maxs, int count);
void HazeFx_SpawnBlackCloudBox(const Vector3& mins, const Vector3& maxs, int count);
// The helices turn copies of the caller's points.
void HazeFx_SpawnHelixBeam(const Vector3& start, const Vector3& end, const Vector3& angles);
void HazeFx_SpawnHelixTrail(const Vector3& start, const Vector3& end, const Vector3& angles);
// texture is a handle; anything but one of the particle textures is refused (nothing spawns).
// Colour components are clamped to 0..255.
void HazeFx_SpawnCustom(const Vector3& origin, const Vector3& colour, const Vector3& velocity, int count, int texture,
                        int bounce, int size, int life, int flags);
void HazeFx_SpawnDarkExplosion(const Vector3& point);
void HazeFx_SpawnGreyExplosion(const Vector3& point);
void HazeFx_SpawnGreenDebrisExplosion(const Vector3& point);
void HazeFx_SpawnFlareImplosion(const Vector3& point);
void HazeFx_SpawnFocusImplosion(const Vector3& point);
void HazeFx_SpawnFogPuffs(const Vector3& point);
// count puffs of the colour vector (clamped to 0..255) within the low 8 bits of spread.
void HazeFx_SpawnPuffCloud(const Vector3& origin, const Vector3& velocity, int count, const Vector3& colour, int spread);
void HazeFx_SpawnPuffCloudTimed(const Vector3& origin, const Vector3& velocity, int count, const Vector3& colour,
                                int spread, int life);
// Surface puffs, flames, snow and rain that sky and liquid surfaces emit while drawn.
void HazeFx_SpawnGroundMist(const Vector3& point);
void HazeFx_SpawnRisingMist(const Vector3& point);
void HazeFx_SpawnTintedMist(const Vector3& point, int red, int green, int blue, float top_alpha);
void HazeFx_SpawnLavaSteam(const Vector3& point);
void HazeFx_SpawnFogColumn(const Vector3& point);
void HazeFx_SpawnFogColumnSpread(const Vector3& point, int spread);
void HazeFx_SpawnSurfaceFlame(const Vector3& point, float scale);
void HazeFx_SpawnSnowFlake(const Vector3& point);
void HazeFx_SpawnRainDrop(const Vector3& point);
void HazeFx_SpawnFireBurst(const Vector3& point, float scale);
void HazeFx_SpawnBigFire(const Vector3& point, float scale);
void HazeFx_SpawnRipples(const Vector3& point, float scale);
void HazeFx_SpawnRing(const Vector3& point, int size);
void HazeFx_SpawnSmokeRise(const Vector3& point, float scale);
void HazeFx_SpawnBlueSparks(const Vector3& point);
void HazeFx_SpawnFocusSparks(const Vector3& point);
void HazeFx_SpawnElectricStreak(const Vector3& from, const Vector3& to);
void HazeFx_SpawnFlies(RenderEntity* ent);
void HazeFx_SpawnYellowField(RenderEntity* ent);
void HazeFx_SpawnTinyFlame(RenderEntity* ent, int flag);
void HazeFx_FlameTrail(RenderEntity* ent, float scale);
void HazeFx_SpawnFireJet(RenderEntity* ent, float scale);
void HazeFx_BoltTrail(const Vector3& start, const Vector3& end, RenderEntity* ent);
void HazeFx_SpawnBigFlame(RenderEntity* ent, int flag);
void HazeFx_SpawnBigFountain(const Vector3& origin);
void HazeFx_SpawnFountain(const Vector3& origin);
void HazeFx_SpawnFallingBigFlame(RenderEntity* ent, float scale);
void HazeFx_SpawnBubbleCube(RenderEntity* ent);
void HazeFx_SpawnSmokeBall(RenderEntity* ent);
void HazeFx_SpawnRainJet(RenderEntity* ent, float scale);
void HazeFx_DarkTrail(const Vector3& origin, const Vector3& previous, RenderEntity* ent, int variant);
void HazeFx_SpawnSmallFireJet(RenderEntity* ent, float scale);
void HazeFx_RingTrail(const Vector3& origin, const Vector3& previous, RenderEntity* ent);
void HazeFx_SpawnFallingFlame(RenderEntity* ent, float scale);
void HazeFx_SpawnEntitySmoke(RenderEntity* ent);
void HazeFx_SpawnEntitySmokeDense(RenderEntity* ent);
void HazeFx_SpawnEntitySmokeWide(RenderEntity* ent);
void HazeFx_SpawnSmallFlame(RenderEntity* ent, int flag);
void HazeFx_SpawnBlueJet(RenderEntity* ent, float scale);
void HazeFx_TracerTrail(const Vector3& start, const Vector3& end, RenderEntity* ent, int colour);
void HazeFx_SideTracerTrail(const Vector3& start, const Vector3& end, RenderEntity* ent, int colour);
void HazeFx_RocketSmokeTrail(RenderEntity* ent, float scale);
void HazeFx_GrenadeTrail(const Vector3& start, const Vector3& end, RenderEntity* ent);
void HazeFx_BloodTrail(const Vector3& start, const Vector3& end, RenderEntity* ent);
// The rest of the entity effects, trails and flames. The count of a fly swarm follows a
// one-minute cycle kept in the entity's trail time (it grows over 20 s, holds, shrinks over
// the last 20 s); the flies are placed around a point.
int HazeFx_FlyCount(RenderEntity* ent);
void HazeFx_PlaceFlies(const Vector3& origin, int count);
void HazeFx_SpawnTrailPuff(const Vector3& point);
void HazeFx_SmokeTrail(RenderEntity* ent);
void HazeFx_SpawnTrailSmoke(const Vector3& point);
void HazeFx_SpawnTrailFlame(const Vector3& point);
void HazeFx_SpawnSparkFlash(const Vector3& point);
void HazeFx_SpawnSmokeCloud(const Vector3& point);
void HazeFx_SpawnGreenSpark(const Vector3& point);
void HazeFx_SpawnBlueSpark(const Vector3& point);
// A bubble of blood; only in water.
void HazeFx_SpawnBloodBubble(const Vector3& point);
void HazeFx_SpawnWhiteStreaks(const Vector3& start, const Vector3& end);
// The server's effects on the local client of a listen server: impact puffs where things meet
// and the one-frame red lines of an entity's box.
void HazeFx_SpawnImpactPuffs(const Vector3& point);
void HazeFx_DebugLine(const Vector3& start, const Vector3& end);
// A line particle between two points in a colour (components clamped to 0..255): the game
// program's local line built-in and the automap's links. A line is drawn in one frame only:
// the update after the one that first moved it releases it.
void HazeFx_ColouredLine(const Vector3& start, const Vector3& end, const Vector3& colour);
