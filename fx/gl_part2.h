// Second particle system: untextured particles of five kinds (sparks, smoke, fire, blood,
// debris) in one fixed pool of PART2_POOL_SIZE records, moved once per client time step with
// gravity, wind and optional world collision with a bounce per kind, and drawn as small
// camera-facing discs (one triangle fan each); a list of two-point streak records that move
// and expire but are not drawn; three procedural textures registered at start-up for others
// to use. Main thread only.
// Depends on: the hunk, cvars, the console, the command line, the random generator, the
// texture manager, the client's level state and key destination, the world collision's hull
// trace (hull 0 of the client's world model), the scene's view axes, OpenGL (drawing only).
#pragma once

#include "foundation/mathlib.h"

#include <cstdint>

// The kind of a particle; each kind has a list of its own.
enum Part2Kind {
    PART2_SPARK = 0,
    PART2_SMOKE = 1,
    PART2_FIRE = 2,
    PART2_BLOOD = 3,
    PART2_DEBRIS = 4,
    PART2_KIND_COUNT = 5,
};
// The list of two-point streak records follows the five kind lists.
constexpr int PART2_LIST_STREAK = PART2_KIND_COUNT;
constexpr int PART2_LIST_COUNT = PART2_KIND_COUNT + 1;

// The pool never grows; the `-particles` switch sizes the haze pool only.
constexpr int PART2_POOL_SIZE = 8192;
// A particle whose size leaves (0, PART2_MAX_SIZE] expires at the next update.
constexpr float PART2_MAX_SIZE = 150;
// Streaks longer than this are not made.
constexpr float PART2_STREAK_MAX_LENGTH = 120;

struct Part2Particle {
    Vector3 origin;
    Vector3 second;  // far end of a streak (streak records only)
    float red, green, blue;  // 0..1
    Part2Particle* next;     // in its list, or in the free list
    Vector3 velocity;        // units per second
    float alpha;
    float die_time;    // client time at which it expires
    float start_time;  // client time at which it was spawned
    int stuck;         // blood and streaks stop moving once set
    float size;        // disc radius in world units
};

// The pool ("particles-all" on the hunk), its free list, the list heads by kind (and
// PART2_LIST_STREAK) and the number of records on the lists.
extern Part2Particle* part2_pool;
extern int part2_pool_size;
extern Part2Particle* part2_free;
extern Part2Particle* part2_lists[PART2_LIST_COUNT];
extern int part2_live;

// The procedural textures, 128 x 128 white with an alpha channel.
enum Part2Texture {
    PART2_TEX_SPOT,   // "particlezz": a soft round spot, mipmapped
    PART2_TEX_SMOKE,  // "smoke_part": a wide spot with random bumps
    PART2_TEX_TRAIL,  // "trail_part": a horizontal band with random bumps
    PART2_TEX_COUNT
};
constexpr int PART2_TEXTURE_SIDE = 128;
// Texture handles by Part2Texture (0 before Part2_Init).
extern int part2_textures[PART2_TEX_COUNT];

// Start-up: pool, cvars, textures. Clear: every record back on the free list (a new map).
void Part2_Init();
void Part2_Clear();

// Spawners. Nothing is spawned while keys do not go to the game; an empty free list ends the
// call silently; a kind outside Part2Kind, a count below 1 or a size or life that is not a
// number spawns nothing, and colour components are held to 0..1.
// `size` is the spread of the velocities for sparks (whose discs are 1 unit), a scale of the
// spawn area for fire, and the base of the disc radius for the others.
void Part2_Spawn(const Vector3& origin, int count, float size, float life, int kind);
void Part2_SpawnColoured(const Vector3& origin, int count, float size, float life, int kind, float red,
                         float green, float blue);
void Part2_SpawnExplosion(const Vector3& origin);
void Part2_SpawnBlueSparks(const Vector3& origin);
void Part2_SpawnPaleBlueSparks(const Vector3& origin);
// One streak record from start to end, unless the two meet or lie more than
// PART2_STREAK_MAX_LENGTH apart.
void Part2_SpawnStreak(const Vector3& start, const Vector3& end, float life, float size, float red, float green,
                       float blue);

// Once per rendered view: the update (when the client time moved since the last one), then the
// draw (with a GL context).
void Part2_Frame();
void Part2_Update();
void Part2_Draw();

// The collision probe from start to end. With `gl_particledumb` set every probe "hits" at the
// end point with a zero normal; otherwise hull 0 of the client's world is traced and impact
// and normal are the crossing and its plane, both zero when nothing was crossed. A probe hits
// when the impact it returns is not the zero vector.
void Part2_TraceStep(const Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal);

// Paints one procedural texture into rgba (PART2_TEXTURE_SIDE squared texels of 4 bytes);
// the two bumpy ones draw from the random generator.
void Part2_PaintTexture(int texture, uint8_t* rgba);
void Part2_BuildTextures();
