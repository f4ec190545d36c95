// Haze particle system: the pool of particle records and its two lists, the particle textures,
// the per-frame update (colour modes, behaviour flags, world collision and release) and the
// two-pass draw. The spawners that fill records live beside this file.
// Depends on: the hunk, cvars and commands, the console, the file system, the random
// generator, the texture manager, the model loader, the client's level state, the server's
// level state, coronas, OpenGL (drawing only, and only with a context).
#include "fx/haze.h"

#include "client/client_state.h"
#include "common/brush_model.h"
#include "common/collision.h"
#include "common/model_table.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/mss.h"
#include "foundation/rng.h"
#include "foundation/zone.h"
#include "fx/corona.h"
#include "render/gl_fog.h"
#include "render/gl_rscript.h"
#include "render/gl_texman.h"
#include "render/render_cvars.h"
#include "render/render_state.h"
#include "render/vid_state.h"
#include "server/server.h"

#include <GL/gl.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Keeps a fixed set of particle records moving between a singly linked free list and a doubly
// linked active list. HazeFx_Init takes the pool and fills the shared texture table; until it has
// run, HazeFx_Alloc has nothing to give. Spawners take a record from HazeFx_Alloc and fill it in,
// HazeFx_Update then moves, ages and collides the active records, and HazeFx_Draw walks the same
// list without releasing anything. The update also stores the world contents at a particle's
// position, and the draw passes use that to choose their share of the records. Texture handles
// double as state: several steps compare a record's handle with the table to decide which image
// comes next.
HazeParticle* haze_pool = nullptr;
int haze_pool_size = 0;
// Chained through next alone; prev means nothing while a record is free.
HazeParticle* haze_free = nullptr;
// Newest first. HazeFx_Alloc adds at the head, so a record spawned while the update walks the list
// lands behind the walk and is not visited until the next update.
HazeParticle* haze_active = nullptr;

namespace {

// The mask shapes are placed by hand for this side: 15.5 is the middle of pixels 0..31, and the
// line and currency masks use fixed columns and rows. Changing it means reworking those numbers
// too.
constexpr int MASK_SIDE = 32;

// --- Random numbers: r15, rand() & m, frand, and the pick trunc(r15 x n / 32767).
int R15() { return Rng_Next() & 0x7fff; }
// Both ends can come up: a draw of 0 gives lo and a draw of 32767 gives hi.
float Frand(float lo, float hi) { return lo + float(R15()) * (hi - lo) / 32767.0f; }
// Gives 0..n, not 0..n-1, but n itself comes up only for the single draw 32767. Pick(3) is
// therefore 0, 1 or 2 about equally often, and 3 once in 32768 draws.
int Pick(int n) { return int(float(R15()) * float(n) / 32767.0f); }
// True in about below cases out of out_of: Chance(5, 100) holds for draws 0..1638, which is 1639
// of 32768.
bool Chance(int below, int out_of) { return float(R15()) * float(out_of) / 32767.0f < float(below); }

// Particle values can run away (a fade-in flag left on for minutes); every conversion to a
// whole number is defined for any float.
int Trunc(double value) { return Math_FloatToInt(value); }

// --- Built-in masks: 32 x 32 alpha tables, computed once.
using Mask = uint8_t[MASK_SIDE * MASK_SIDE];

// The mask formulas run below 0 outside their shape and above 255 in its core; cutting here keeps
// the conversion to a byte defined and gives clear surroundings and a solid middle.
uint8_t ClampAlpha(double a) { return a <= 0 ? 0 : a >= 255 ? 255 : uint8_t(a); }

// A small fixed hash so the irregular masks look the same on every run and never disturb
// the shared generator.
double Noise(int x, int y, int seed)
{
    // Unsigned arithmetic, so the products may wrap freely. The low 16 bits of the mixed value are
    // scaled to 0..1, both ends included.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xffff) / 65535.0;
}

// Distance from the middle of the mask, which lies between pixels 15 and 16; the nearest pixels
// are about 0.7 away and the corners about 21.9.
double Dist(int x, int y) { return std::hypot(x - 15.5, y - 15.5); }

// A linear falloff that reaches 0 at 16 pixels. The factor 1.2 pushes the middle past 255, so the
// dot is solid out to about 2.7 pixels.
void MakeDot(Mask m)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++)
            m[y * MASK_SIDE + x] = ClampAlpha(255.0 * (1.0 - Dist(x, y) / 16.0) * 1.2);
}

// A cloud with a wavy outline and grainy inside. The seed changes both, so seeds 1 to 4 give four
// different puffs.
void MakePuff(Mask m, int seed)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++) {
            double angle = std::atan2(y - 15.5, x - 15.5);
            // The radius lies between 8 and 16. Because 3 + seed is whole, the sine closes
            // smoothly where the angle jumps from pi to -pi; x / 4 and y / 4 give 4 x 4 pixel
            // blocks the same noise, for coarse bumps.
            double edge = 11.0 + 3.0 * std::sin(angle * (3 + seed) + seed) + 2.0 * Noise(x / 4, y / 4, seed);
            // The seed is shifted by 7 so that the grain does not follow the noise used for the
            // outline.
            double a = (1.0 - Dist(x, y) / edge) * (140.0 + 100.0 * Noise(x, y, seed + 7));
            m[y * MASK_SIDE + x] = ClampAlpha(a);
        }
}

void MakeSplotch(Mask m)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++) {
            double angle = std::atan2(y - 15.5, x - 15.5);
            // Adding 4 keeps the angle positive, so truncation cuts the circle into sectors
            // numbered 2 to 21. One noise value per sector gives it a radius of 9 to 14, which
            // makes the ragged edge.
            double edge = 9.0 + 5.0 * Noise(int((angle + 4) * 3), 0, 11);
            // The alpha is still at least 174 at the widest edge, so the outline is hard rather
            // than faded.
            m[y * MASK_SIDE + x] = Dist(x, y) < edge ? ClampAlpha(230 - Dist(x, y) * 4) : 0;
        }
}

// Alpha peaks at the given radius and falls to 0 at width pixels on either side: radius 12 with
// width 2.5 covers 9.5 to 14.5.
void MakeRing(Mask m, double radius, double width, bool highlights)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++) {
            double a = 255.0 * (1.0 - std::fabs(Dist(x, y) - radius) / width);
            // Two solid spots, a large one and a small one, laid over whatever the ring gives
            // there.
            if (highlights && (std::hypot(x - 10.0, y - 10.0) < 3.0 || std::hypot(x - 21.0, y - 12.0) < 1.5))
                a = 255;
            m[y * MASK_SIDE + x] = ClampAlpha(a);
        }
}

void MakeFlake(Mask m)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++) {
            double angle = std::atan2(y - 15.5, x - 15.5);
            double arm = std::fabs(std::sin(angle * 3.0));  // 0 along the six arms
            // Near an arm the sine is about three times the angle off it, so the product is about
            // three times the sideways distance. The limit 1.5 thus keeps half a pixel on each
            // side, at any distance from the middle.
            double a = Dist(x, y) < 14.0 && arm * Dist(x, y) < 1.5 ? 255.0 : 0.0;
            // Fills the hub, where the gaps between the arms would otherwise show.
            if (Dist(x, y) < 3.0)
                a = 255;
            m[y * MASK_SIDE + x] = ClampAlpha(a);
        }
}

void MakeLine(Mask m)
{
    // The size is taken from the type because a Mask parameter is really a pointer, and sizeof m
    // would give the size of that pointer.
    memset(m, 0, sizeof(Mask));
    for (int y = 2; y < MASK_SIDE - 2; y++) {
        m[y * MASK_SIDE + 15] = 255;
        m[y * MASK_SIDE + 16] = 160;
    }
}

// Uses the sum of the two axis distances, which makes the lines of equal alpha diamonds. The four
// middle pixels are at 1, so the peak is 239 and not 255.
void MakeDiamond(Mask m)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++)
            m[y * MASK_SIDE + x] = ClampAlpha(255.0 * (1.0 - (std::fabs(x - 15.5) + std::fabs(y - 15.5)) / 16.0));
}

void MakeCurrency(Mask m)
{
    // An S of three bars and two uprights with a stroke through it.
    memset(m, 0, sizeof(Mask));
    // Both corners are included and nothing is clipped, so the coordinates must stay within 0..31.
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++)
                m[y * MASK_SIDE + x] = 255;
    };
    fill(8, 5, 23, 7);
    fill(8, 5, 10, 15);
    fill(8, 14, 23, 16);
    fill(21, 14, 23, 25);
    fill(8, 24, 23, 26);
    fill(15, 2, 16, 29);
}

void MakeFlameTongue(Mask m)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++) {
            // Wide at the bottom (high y), narrowing to a point at the top.
            double half = 11.0 * (y / 31.0) * (1.0 - 0.25 * std::sin(y * 0.4));
            // The top row has no width at all; the test keeps it from dividing by zero.
            double a = half <= 0 ? 0 : 255.0 * (1.0 - std::fabs(x - 15.5) / half);
            m[y * MASK_SIDE + x] = ClampAlpha(a);
        }
}

void MakeComet(Mask m)
{
    for (int y = 0; y < MASK_SIDE; y++)
        for (int x = 0; x < MASK_SIDE; x++) {
            // A round head of radius 9 near the right side. The tail runs left from it, growing
            // narrower and dimmer towards column 0, and the brighter of the two wins at each
            // pixel.
            double head = 255.0 * (1.0 - std::hypot(x - 22.0, y - 15.5) / 9.0);
            double tail = x < 22 ? 200.0 * (x / 22.0) * (1.0 - std::fabs(y - 15.5) / (1.0 + x / 4.0)) : 0;
            double t = std::max(head, tail);
            // The stored values are dimmed and cut at the bottom so the glow stays faint.
            int v = int(ClampAlpha(t));
            // Values up to 59 vanish and the rest are dimmed: the head's brightest 240 becomes 168
            // - 41 = 127.
            m[y * MASK_SIDE + x] = uint8_t(std::max(0, int(v * 0.7 - 41)));
        }
}

Mask mask_dot, mask_smoke[4], mask_splotch, mask_bubble, mask_flake, mask_line, mask_diamond,
    mask_currency, mask_flame, mask_ring, mask_comet;
// The masks depend on nothing that changes, so loading the textures again reuses them.
bool masks_made = false;

void MakeMasks()
{
    if (masks_made)
        return;
    MakeDot(mask_dot);
    for (int i = 0; i < 4; i++)
        MakePuff(mask_smoke[i], i + 1);
    MakeSplotch(mask_splotch);
    MakeRing(mask_bubble, 12.0, 2.5, true);
    MakeFlake(mask_flake);
    MakeLine(mask_line);
    MakeDiamond(mask_diamond);
    MakeCurrency(mask_currency);
    MakeFlameTongue(mask_flame);
    MakeRing(mask_ring, 13.0, 1.5, false);
    MakeComet(mask_comet);
    masks_made = true;
}

// The image is plain white with the mask as alpha. HazeFx_Draw multiplies the texture by the
// particle's colour, so one mask serves for any tint.
int UploadMask(const char* identifier, const Mask mask)
{
    uint8_t rgba[MASK_SIDE * MASK_SIDE * 4];
    for (int i = 0; i < MASK_SIDE * MASK_SIDE; i++) {
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
        rgba[i * 4 + 3] = mask[i];
    }
    char ident[GL_TEXTURE_IDENT_SIZE];
    snprintf(ident, sizeof ident, "%s", identifier);
    return GL_LoadTexture(ident, MASK_SIDE, MASK_SIDE, rgba, 1, 1, 4);
}

// The file, else the mask under the given identifier.
int FileOrMask(const char* name, const char* mask_identifier, const Mask mask)
{
    // A handle of 0 stands for an image that could not be loaded.
    int texture = HazeFx_LoadTexture(name);
    return texture ? texture : UploadMask(mask_identifier, mask);
}

// Fills the handle table. The plain particle entry has to be set first, because the fly entries
// fall back on it.
void LoadParticleTextures()
{
    MakeMasks();
    int* t = haze_textures;
    t[HAZE_TEX_PARTICLE] = FileOrMask("particle", "particle", mask_dot);
    // No file is tried for this one or for the b_smoke entries below: they come from the masks
    // whatever images are installed.
    t[HAZE_TEX_BPARTICLE] = UploadMask("bparticle", mask_dot);
    for (int i = 0; i < 3; i++) {
        char name[8];
        snprintf(name, sizeof name, "fly%d", i);
        int texture = HazeFx_LoadTexture(name);
        t[HAZE_TEX_FLY0 + i] = texture ? texture : t[HAZE_TEX_PARTICLE];
    }
    t[HAZE_TEX_FGLOW] = FileOrMask("fglow", "flareglow", mask_dot);
    for (int i = 0; i < 4; i++) {
        char name[8];
        snprintf(name, sizeof name, "smoke%d", i + 1);
        t[HAZE_TEX_SMOKE1 + i] = FileOrMask(name, name, mask_smoke[i]);
    }
    for (int i = 0; i < 4; i++) {
        char name[10];
        snprintf(name, sizeof name, "b_smoke%d", i + 1);
        t[HAZE_TEX_B_SMOKE1 + i] = UploadMask(name, mask_smoke[i]);
    }
    t[HAZE_TEX_BLOOD] = FileOrMask("blood", "blood", mask_splotch);
    t[HAZE_TEX_BUBBLE] = FileOrMask("bubble", "bubble", mask_bubble);
    t[HAZE_TEX_SNOW] = FileOrMask("snow", "snow", mask_flake);
    t[HAZE_TEX_SNOW1] = FileOrMask("snow1", "snow1", mask_flake);
    t[HAZE_TEX_SNOW2] = FileOrMask("snow2", "snow2", mask_flake);
    t[HAZE_TEX_RAIN] = FileOrMask("rain_tex", "rain", mask_line);
    // Three choices in order: the fire image, then the flama image, then the dot mask.
    int fire = HazeFx_LoadTexture("fire");
    if (!fire)
        fire = HazeFx_LoadTexture("flama");
    t[HAZE_TEX_FIRE] = fire ? fire : UploadMask("fire", mask_dot);
    for (int i = 0; i < 6; i++) {
        char name[10];
        snprintf(name, sizeof name, "fcycle%d", i);
        t[HAZE_TEX_FCYCLE0 + i] = FileOrMask(name, "fire", mask_dot);
    }
    t[HAZE_TEX_FLARE] = FileOrMask("flare", "flare", mask_diamond);
    t[HAZE_TEX_BOLT] = FileOrMask("bolt", "bolt", mask_diamond);
    t[HAZE_TEX_MONEY] = FileOrMask("money", "money", mask_currency);
    t[HAZE_TEX_FLAMA] = FileOrMask("flama", "flama", mask_flame);
    t[HAZE_TEX_CIRCLE] = FileOrMask("circle", "circle", mask_ring);
    t[HAZE_TEX_FOCUS] = FileOrMask("focus", "focus", mask_comet);
    for (int i = 0; i < 4; i++) {
        char name[8];
        snprintf(name, sizeof name, "zing%d", i + 1);
        t[HAZE_TEX_ZING1 + i] = FileOrMask(name, name, mask_comet);
    }
}

// Wipes the records and rebuilds both lists, so pointers held to live particles no longer mean
// anything afterwards. The pool must already exist.
void ChainAllFree()
{
    memset(haze_pool, 0, sizeof(HazeParticle) * size_t(haze_pool_size));
    haze_free = nullptr;
    // Chained from the last record down so that the free list runs upwards: a pool of three gives
    // 0, 1, 2.
    for (int i = haze_pool_size - 1; i >= 0; i--) {
        haze_pool[i].next = haze_free;
        haze_free = &haze_pool[i];
    }
    haze_active = nullptr;
}

// The count after "-particles"; the default for an absent switch, text that is no number or
// a count below 1 (a pool of nothing would leave every effect silently empty).
int PoolSize()
{
    int index = Args_Find("-particles");
    // Index 0 means the switch is absent; the second test covers a switch given last, with no
    // count after it.
    if (!index || index + 1 >= args_count)
        return HAZE_DEFAULT_PARTICLES;
    // strtol reports an overflow through errno but does not clear it on success, so an old ERANGE
    // would be taken for this call's.
    errno = 0;
    // Digits are read up to the first other character: 500x counts as 500, while abc gives 0 and
    // so the default.
    long count = strtol(args_values[index + 1], nullptr, 10);
    if (count < 1) {
        Console_Printf("-particles needs a count of at least 1; using %d\n", HAZE_DEFAULT_PARTICLES);
        return HAZE_DEFAULT_PARTICLES;
    }
    // Keeps the pool's size in bytes within an int, also where long is wide enough to hold a
    // larger count.
    if (errno == ERANGE || count > INT_MAX / int(sizeof(HazeParticle)))
        count = INT_MAX / int(sizeof(HazeParticle));  // the hunk's own error reports it
    return int(count);
}

// The record must be on the active list: without a predecessor it is taken for the head, and
// haze_active is set to its successor. Its own links are left for the caller to reset.
void Unlink(HazeParticle* p)
{
    if (p->prev)
        p->prev->next = p->next;
    else
        haze_active = p->next;
    if (p->next)
        p->next->prev = p->prev;
}

// Lower and Raise stop at 0 and 255 instead of wrapping round. They move one step per update,
// whatever the frame time.
uint8_t Lower(uint8_t byte) { return byte ? uint8_t(byte - 1) : byte; }
uint8_t Raise(uint8_t byte) { return byte < 255 ? uint8_t(byte + 1) : byte; }
uint8_t Damp(uint8_t byte) { return byte ? uint8_t(Trunc(byte * 0.999)) : byte; }

// Applies the record's single colour mode. Its changes to alpha and size add to those of the two
// flag steps that follow. The modes that leave a trail call a spawner on each update, so they draw
// on the same pool.
void RunColourMode(HazeParticle* p, float dt)
{
    switch (p->colour_mode) {
    case 1:
        p->red = Lower(p->red), p->green = Lower(p->green), p->blue = Lower(p->blue);
        break;
    case 2:
        if ((Rng_Next() & 1) == 0)
            p->red = Damp(p->red), p->green = Damp(p->green), p->blue = Damp(p->blue);
        break;
    // Falls through into mode 4 on purpose, so the rates add up: alpha drops by 32 + 128 = 160 a
    // second, size grows by 8 + 2 = 10, and the colour is raised twice per update.
    case 3:
        p->alpha -= 32 * dt;
        p->size += 8 * dt;
        p->red = Raise(p->red), p->green = Raise(p->green), p->blue = Raise(p->blue);
        [[fallthrough]];
    case 4:
        p->alpha -= 128 * dt;
        p->size += 2 * dt;
        p->red = Raise(p->red), p->green = Raise(p->green), p->blue = Raise(p->blue);
        break;
    case 5:
        p->alpha -= 128 * dt;
        p->size += 2 * dt;
        HazeFx_SpawnEmberPuff(p->origin, Trunc(p->alpha * 0.3));
        break;
    case 6:
        HazeFx_SpawnBloodMist(p->origin, Trunc(p->alpha * 0.3));
        break;
    case 7:
        HazeFx_SpawnGreenWisp(p->origin);
        break;
    case 8:
        HazeFx_SpawnBlueWisp(p->origin);
        break;
    case 9:
        p->red = Damp(p->red), p->green = Damp(p->green), p->blue = Damp(p->blue);
        break;
    case 11: {
        p->alpha -= 8 * dt;
        p->size += 8 * dt;
        // About half the glints follow the particle's fading alpha and the others use a fixed 100.
        int alpha = (Rng_Next() & 1) ? Trunc(p->alpha) : 100;
        HazeFx_SpawnSparkGlint(p->origin, alpha);
        break;
    }
    case 16:
        p->size += 2 * dt;
        p->alpha -= 32 * dt;
        p->texture = haze_textures[HAZE_TEX_PARTICLE];
        HazeFx_SpawnFlame(p->origin, 3, 6);
        // Type 0 is tested for visibility. The corona waits in a shared table of 127 places until
        // the scene draws it, and is dropped silently if that is full.
        R_AddCorona(p->origin, 18, 0, 90, 250, 0, 0);
        break;
    case 17:
        p->texture = HazeFx_PickTexture(HAZE_PICK_SPARK);
        break;
    // Here second is a wanted velocity, not a point: the velocity goes halfway to it on each
    // update, and it then wanders by up to 10 per axis. From 0 towards 8 gives 4, then 6 if the
    // target stood still. Streaks, lines and converging particles use second as a position, so
    // this mode does not mix with them.
    case 18:
        for (int i = 0; i < 3; i++)
            p->velocity[i] = (p->second[i] + p->velocity[i]) * 0.5f;
        for (int i = 0; i < 3; i++)
            p->second[i] += Frand(-10, 10);
        break;
    default:
        break;
    }
}

// Tests bits, so a record can fall into several groups and their effects add up. Bit 0x100 is in
// both 0x308 and 0x2581 and loses 128 + 256 = 384 alpha a second, or 256 with colour mode 18.
void RunFlagGroups(HazeParticle* p, float dt, float g)
{
    const int f = p->flags;
    if (f & 0x308) {
        p->velocity.z -= g * 0.05f * dt;
        p->alpha -= 128 * dt;
    }
    if (f & 0x14)
        p->velocity.z -= g * 0.5f * dt;
    if (f & 0x2581)
        p->alpha -= (p->colour_mode == 18 ? 128 : 256) * dt;
    if (f & 0x14)
        p->alpha -= 128 * dt;
    if (f & 0xc000) {
        p->alpha -= 64 * dt;
        // A new image is considered on about one update in twenty.
        if (Chance(5, 100)) {
            int* t = haze_textures;
            bool cycled = false;
            for (int frame = 1; frame <= 4; frame++)
                if (p->texture == t[HAZE_TEX_FCYCLE0 + frame]) {
                    p->texture = t[HAZE_TEX_FCYCLE0 + frame + 1];
                    cycled = true;
                    // Needed for correctness, not just speed: the texture now equals the next
                    // frame, so going on would match again and run straight through to frame 5.
                    break;
                }
            // Outside the cycle, the plain particle turns into a random fire image, and the flame
            // tongue goes back to the plain particle half of the time, which lets the cycle start
            // again.
            if (!cycled) {
                if (p->texture == t[HAZE_TEX_PARTICLE])
                    p->texture = HazeFx_PickTexture(HAZE_PICK_FIRE);
                else if (p->texture == t[HAZE_TEX_FLAMA] && Chance(50, 100))
                    p->texture = t[HAZE_TEX_PARTICLE];
            }
        }
    }
    if (f & 0x2081)
        p->size += 16 * dt;
}

// Answers true and at once sets the next event 0, 0.1, 0.2 or 0.3 seconds ahead, so it should be
// asked once per record and update. A wait of 0 makes it due again on the next update.
bool EventDue(HazeParticle* p, float now)
{
    if (p->event_time > now)
        return false;
    p->event_time = now + float(Rng_Next() & 3) * 0.1f;
    return true;
}

// Compares the whole flag word, unlike RunFlagGroups: a record with one extra bit set matches none
// of these cases. A case that assigns new flags takes effect in the next update, as the switch has
// already been decided.
void RunExactFlags(HazeParticle* p, float dt, float g, float now)
{
    switch (p->flags) {
    case 0:
        // Pushed ahead on each update, so a record that is later given a timed flag waits up to
        // three seconds for its first event.
        p->event_time = now + 3;
        break;
    case HAZE_FLAG_BUBBLE:
        // The velocity is replaced outright on each update: a sideways wobble of -8..7 and a climb
        // of 64..95. Whatever the spawner set is lost.
        p->velocity.x = float((Rng_Next() & 15) - 8);
        p->velocity.y = float((Rng_Next() & 15) - 8);
        p->velocity.z = float(64 + (Rng_Next() & 31));
        if (Chance(2, 50))
            HazeFx_SpawnBubble(p->origin);
        break;
    case 4:
        p->size -= 2 * dt;
        break;
    case HAZE_FLAG_DRIFTING:
        if (EventDue(p, now)) {
            p->velocity.x = float((Rng_Next() & 31) - 16);
            p->velocity.y = float((Rng_Next() & 31) - 16);
        }
        break;
    case HAZE_FLAG_RAIN:
        // Forces the motion downwards and adds 10 per update: a velocity of 30 or of -30 becomes
        // -40.
        p->velocity.z = -std::fabs(p->velocity.z) - 10;
        p->velocity.x = p->velocity.y = 0;
        break;
    case HAZE_FLAG_RISING_FLAME:
        p->velocity.z += g * 0.02f * dt;
        p->size -= 2 * dt;
        break;
    case HAZE_FLAG_FLAME:
        p->velocity.z += g * 0.05f * dt;
        p->size -= 4 * dt;
        break;
    case HAZE_FLAG_SMOKE_CLOUD:
        if (EventDue(p, now)) {
            p->velocity.x = float((Rng_Next() & 31) - 16);
            p->velocity.y = float((Rng_Next() & 31) - 16);
            p->velocity.z += g * 0.05f * dt;
            p->alpha -= 256 * dt;
        }
        break;
    case HAZE_FLAG_FADE_OUT:
        p->alpha -= 128 * dt;
        p->size += 4 * dt;
        break;
    case HAZE_FLAG_EXPANDING_PUFF:
        p->alpha -= 64 * dt;
        p->size += 128 * dt;
        break;
    case HAZE_FLAG_DRIFTING_SMOKE:
        if (EventDue(p, now)) {
            // Halving before adding -3..4 keeps the drift bounded: it settles between -6 and 8,
            // however fast the smoke started.
            p->velocity.x = p->velocity.x * 0.5f + float((Rng_Next() & 7) - 3);
            p->velocity.y = p->velocity.y * 0.5f + float((Rng_Next() & 7) - 3);
            p->velocity.z += g * 0.05f * 0.1f * dt;
            p->alpha -= 128 * dt;
            p->size += 128 * dt;
        }
        break;
    case HAZE_FLAG_RISING_SMOKE:
        if (EventDue(p, now)) {
            p->velocity.x = float((Rng_Next() & 31) - 16);
            p->velocity.y = float((Rng_Next() & 31) - 16);
            p->size += 16 * dt;
            p->alpha -= 32 * dt;
            // Alpha stops at 0, which still fails the test in HazeFx_Update. HazeFx_Free then
            // turns this flag into a fade-out instead of releasing the record.
            if (p->alpha < 0)
                p->alpha = 0;
            p->velocity.y += float(Rng_Next() & 7);
        }
        break;
    case HAZE_FLAG_EXPIRING:
        // Shrinks by a factor and so approaches 0 without reaching it: 200, 80, 32, 12.8. The
        // small subtraction made when die_time comes round again in HazeFx_Update takes it below
        // 0.
        p->alpha *= 0.4f;
        break;
    case HAZE_FLAG_MIST_FADE_IN:
        p->alpha += 2 * dt;
        p->size += 4 * dt;
        // During the last three seconds there is an even chance on each update of switching to the
        // fade-out, so particles born together do not all vanish together.
        if (p->die_time - now < 3 && (Rng_Next() & 1))
            p->flags = HAZE_FLAG_FADE_OUT;
        break;
    case HAZE_FLAG_TINTED_MIST:
        p->alpha += 2 * dt;
        p->size += 2 * dt;
        // Besides the change near the end of its life, there is about one chance in 256 per update
        // of fading early.
        if (Chance(2, 512))
            p->flags = HAZE_FLAG_FADE_OUT;
        if (p->die_time - now < 3 && (Rng_Next() & 1))
            p->flags = HAZE_FLAG_FADE_OUT;
        break;
    case HAZE_FLAG_CONVERGING: {
        p->alpha -= 16 * dt;
        // Here second is the point aimed at. Nothing in this case steers, so the velocity must
        // already lead there; within 5 units, summed over the axes, the particle starts to expire.
        Vector3 d = Math_Subtract(p->origin, p->second);
        if (std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z) < 5)
            p->flags = HAZE_FLAG_EXPIRING;
        break;
    }
    default:
        break;
    }
}

// Contents of the world leaf at a point; open air before a world is loaded.
int WorldContents(const Vector3& point)
{
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->nodes)
        return CONTENTS_EMPTY;
    return Mod_PointInLeaf(point, world)->contents;
}

// The trace walks the hull's own tree; a corrupt child index ends it as a miss.
constexpr int TRACE_MAX_DEPTH = 256;

// Finds the first place where the way from start to end enters solid. The near side of a splitting
// plane is searched by recursion and the far side by the loop, with start moved up to the
// crossing. Returns 1 with impact and normal set, or 0 with both left as they were; start may have
// been moved in either case.
int TraceWalk(const ClipHull* hull, int node, Vector3& start, const Vector3& end, Vector3* impact,
              Vector3* normal, int depth)
{
    while (node >= 0) {
        // Checked before the node is read, so an index outside the hull never reaches the arrays.
        // The depth limit also ends a walk that goes round in a circle.
        if (node < hull->firstclipnode || node > hull->lastclipnode || depth > TRACE_MAX_DEPTH)
            return 0;
        const HullNode& n = hull->clipnodes[node];
        const BrushPlane& plane = hull->planes[n.planenum];
        float t1, t2;
        // Types 0 to 2 are planes across one axis, where the distance needs a single coordinate
        // instead of a dot product.
        if (plane.type < 3) {
            t1 = start[plane.type] - plane.dist;
            t2 = end[plane.type] - plane.dist;
        } else {
            t1 = Math_Dot(plane.normal, start) - plane.dist;
            t2 = Math_Dot(plane.normal, end) - plane.dist;
        }
        if (t1 >= 0 && t2 >= 0) {
            node = n.children[0];
            continue;
        }
        if (t1 < 0 && t2 < 0) {
            node = n.children[1];
            continue;
        }
        // The crossing is moved 1/32 unit back towards the start, so the impact point does not lie
        // on the plane itself. With t1 = 10 and t2 = -10 the fraction is 9.96875 / 20, about
        // 0.498. The signs differ here, so the divisor cannot be 0.
        float frac = t1 >= 0 ? (t1 - 1.0f / 32) / (t1 - t2) : (t1 + 1.0f / 32) / (t1 - t2);
        // A start closer to the plane than 1/32 gives a negative fraction, which would put the
        // point behind the start.
        if (frac < 0)
            frac = 0;
        if (frac > 1)
            frac = 1;
        Vector3 mid = Math_MultiplyAdd(start, frac, Math_Subtract(end, start));
        int side = t1 < 0 ? 1 : 0;
        // The recursive walk moves the start it is given, so it gets a copy.
        Vector3 near_start = start;
        // The near half goes first, so that a hit closer to the start wins over one behind the
        // plane.
        if (TraceWalk(hull, n.children[side], near_start, mid, impact, normal, depth + 1))
            return 1;
        // The point lies just on the near side, but the test starts from the far child and so
        // tells what is behind the plane. On a hit the normal is turned to face the side the line
        // came from.
        if (SV_HullPointContents(hull, n.children[1 - side], mid) == CONTENTS_SOLID) {
            *normal = side ? Math_Scale(plane.normal, -1) : plane.normal;
            *impact = mid;
            return 1;
        }
        // The far side is open at the crossing, so the rest of the line goes on from there in the
        // far child.
        start = mid;
        node = n.children[1 - side];
        depth++;
    }
    return 0;
}

}  // namespace

// Loads an image from the particle directory and returns its handle, or 0 when the image is
// missing or has no area. The texture is registered under the bare name, without the directory.
int HazeFx_LoadTexture(const char* name)
{
    char path[GL_TEXTURE_IDENT_SIZE];
    snprintf(path, sizeof path, "particle/%s", name);
    uint8_t* pixels = LoadIMAGE(path);
    if (!pixels)
        return 0;
    int texture = 0;
    if (img_width > 0 && img_height > 0) {
        char ident[GL_TEXTURE_IDENT_SIZE];
        snprintf(ident, sizeof ident, "%s", name);
        texture = GL_LoadTexture(ident, img_width, img_height, pixels, 1, 1, 4);
    }
    // The decoded pixels belong to this function and are released whether or not a texture was
    // made from them.
    mss_deallocate(pixels, MSS_METHOD_FREE, __FILE__, MSS_UNKNOWN_FUNCTION, __LINE__);
    return texture;
}

// Meant to run once, at start-up: a second call would take another block from the hunk.
// HazeFx_Clear is the way to empty an existing pool.
void HazeFx_Init()
{
    haze_pool_size = PoolSize();
    haze_pool = static_cast<HazeParticle*>(
        Hunk_AllocName(int64_t(haze_pool_size) * int64_t(sizeof(HazeParticle)), "particles"));
    ChainAllFree();
    HazeFx_LoadTextures();
}

namespace {

// A grass model a texture script names, loaded as an effect model (kind 24). The script's
// name buffers are shorter than the model table's, so every name fits.
ModelRecord* LoadScriptModel(const char* name)
{
    static_assert(sizeof(TextureScript::grass_name) <= MAX_MOD_NAME && sizeof(TextureScript::grass2_name) <= MAX_MOD_NAME);
    if (!name[0])
        return nullptr;
    ModelRecord* model = Mod_FindOrLoad(name, 0);
    if (model)
        model->effect_kind = 24;
    return model;
}

// The texture scripts' grass models and detail textures, resolved again now that the
// renderer is up; what loads is kept in the script record.
void LoadScriptMedia()
{
    for (TextureScript& script : rscripts) {
        // The record is written only on success, so a failed load leaves the model the script
        // already had.
        if (ModelRecord* grass = LoadScriptModel(script.grass_name))
            script.grass_model = grass;
        if (ModelRecord* grass2 = LoadScriptModel(script.grass2_name))
            script.grass2_model = grass2;
        if (script.detail_name[0]) {
            if (int texture = GL_LoadExternalTexture(script.detail_name, 0, 1))
                script.detail_texnum = texture;
        }
    }
}

}  // namespace

void HazeFx_LoadTextures()
{
    if (ModelRecord* grass = Mod_FindOrLoad("textures/grass.mdl", 0))
        grass->effect_kind = 24;
    const char* cloud = r_cloudimage.text;
    if (GL_LoadExternalTexture(cloud, 0, 1))
        Console_Printf("Cloud image ok\n");
    else
        Console_Printf("Cant find cloud texture '%s'\n", cloud);
    LoadScriptMedia();
    GL_LoadExternalTexture("textures/brasmund_detail.pcx", 0, 1);
    GL_LoadExternalTexture("textures/brasmund_geodetail.tga", 0, 1);
    LoadParticleTextures();
}

void HazeFx_Clear()
{
    // Without a pool there is nothing to wipe, and ChainAllFree would write through a null
    // pointer.
    if (haze_pool)
        ChainAllFree();
}

// Moves the head of the free list to the head of the active list, or returns null when the pool is
// used up, which callers must check. Just the scale, colour mode and draw kind are reset; other
// fields keep what the record's last use left in them, so the spawner has to set those it depends
// on.
HazeParticle* HazeFx_Alloc()
{
    HazeParticle* p = haze_free;
    if (!p)
        return nullptr;
    haze_free = p->next;
    p->prev = nullptr;
    p->next = haze_active;
    if (haze_active)
        haze_active->prev = p;
    haze_active = p;
    p->scale[0] = p->scale[1] = p->scale[2] = 1;
    p->colour_mode = 0;
    p->draw_kind = HAZE_DRAW_BILLBOARD;
    return p;
}

// Flags 0 keep a particle until it expires; a rising smoke that has faded turns into a
// fade-out and lives on while it still has size.
HazeParticle* HazeFx_Free(HazeParticle* p)
{
    if (!p)
        return nullptr;
    // Read before the record is relinked, because its next pointer is about to join the free
    // chain. A loop over the active list must go on from the returned pointer.
    HazeParticle* next = p->next;
    // In this case and the next the record stays on the active list, so a call does not prove that
    // it is gone.
    if (p->flags == 0)
        return next;
    if (p->flags == HAZE_FLAG_RISING_SMOKE) {
        p->flags = HAZE_FLAG_FADE_OUT;
        return next;
    }
    Unlink(p);
    p->prev = nullptr;
    p->next = haze_free;
    haze_free = p;
    return next;
}

int HazeFx_PickSmoke() { return haze_textures[HAZE_TEX_SMOKE1 + (Rng_Next() & 3)]; }

// Returns a handle, not a table index. Choices such as the smokes and frames add a random offset
// to a first entry, so those entries must stay next to each other in the table.
int HazeFx_PickTexture(int mode)
{
    const int* t = haze_textures;
    switch (mode) {
    case HAZE_PICK_FIRE: {
        // Roughly one chance in eight for each value 0 to 7: five fire frames, the plain particle
        // for 5, a smoke for 6 and the flame tongue for 7. The rare 8 also ends at the plain
        // particle.
        int k = Pick(8);
        if (k <= 4)
            return t[HAZE_TEX_FCYCLE0 + k];
        if (k == 6)
            return HazeFx_PickSmoke();
        if (k == 7)
            return t[HAZE_TEX_FLAMA];
        return t[HAZE_TEX_PARTICLE];
    }
    case HAZE_PICK_PARTICLE_OR_SMOKE:
        if (Rng_Next() & 1)
            return t[HAZE_TEX_PARTICLE];
        // The plain particle has taken half of the cases, which leaves a quarter for each of the
        // two smokes.
        return (Rng_Next() & 1) ? t[HAZE_TEX_SMOKE1] : t[HAZE_TEX_SMOKE2];
    case HAZE_PICK_SNOW:
        return t[HAZE_TEX_SNOW + Pick(3)];
    case HAZE_PICK_SPARK:
        return t[HAZE_TEX_ZING1 + Pick(3)];
    case HAZE_PICK_SMOKE:
        return HazeFx_PickSmoke();
    case HAZE_PICK_DARK_SMOKE:
        // The random part gives 1 to 4 and the -1 brings it back to 0 to 3; as with Pick, the last
        // entry comes up only for the draw 32767.
        return t[HAZE_TEX_B_SMOKE1 - 1 + int(1.0f + float(R15()) * 3.0f / 32767.0f)];
    case HAZE_PICK_FLY:
        return t[HAZE_TEX_FLY0 + Pick(2)];
    default:
        return t[HAZE_TEX_PARTICLE];
    }
}

void HazeFx_SetSparkColour(int mode, HazeParticle* p)
{
    // The generator is advanced for mode 1 alone; other modes are grey at once and use up no
    // random number.
    if (mode == 1 && (Rng_Next() & 1)) {
        p->red = 255, p->green = 200, p->blue = 100;
        return;
    }
    p->red = p->green = p->blue = 99;
}

// Sums the axis distances without a square root, so the result can exceed the straight distance:
// an offset of (3, 4, 0) gives 7 and not 5.
int HazeFx_ManhattanDist(const Vector3& a, const Vector3& b)
{
    return Trunc(std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z));
}

// Traces through hull 0 of the world from the given node. Without a loaded world it reports a
// miss. Pass a copy of start if the old position is needed later, and read impact and normal only
// after a 1.
int HazeFx_TraceLine(int node, Vector3& start, const Vector3& end, Vector3* impact, Vector3* normal)
{
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->hulls[0].clipnodes || !world->hulls[0].planes)
        return 0;
    return TraceWalk(&world->hulls[0], node, start, end, impact, normal, 0);
}

void HazeFx_Update()
{
    const float now = float(cl.time);
    // Subtracted in double and narrowed afterwards, so short frames stay exact when the level
    // clock is large.
    const float dt = float(cl.time - cl.oldtime);
    // No time has passed, so nothing may change: the steps that count per update, such as the wind
    // and the colour bytes, would otherwise still run.
    if (dt == 0)
        return;
    const float g = sv_gravity.value;

    const float fog = r_autofogfog.value;
    // One batch of fog puffs per update, at a random place in a square 8000 units wide. The value
    // 2 puts it between -1060 and -800 in height, any other at -4000.
    if (fog != 0) {
        Vector3 at;
        at.x = Frand(-4000, 4000);
        at.y = Frand(-4000, 4000);
        at.z = fog == 2 ? Frand(-1060, -800) : -4000;
        HazeFx_SpawnFogPuffs(at);
    }
    const Vector3 wind = {r_autowindx.value, r_autowindy.value, r_autowindz.value};
    const bool windy = wind.x != 0 || wind.y != 0 || wind.z != 0;

    HazeParticle* p = haze_active;
    while (p) {
        // Lines are drawn at full opacity, so the slow fade of an expired particle would leave
        // a moving box's old edges on screen for 0.3 s, and a line spawned just before a long
        // frame could expire before it was ever drawn. A line is instead released by the
        // update after the one that first moved it: drawn in exactly one frame at any rate.
        if (p->draw_kind == HAZE_DRAW_LINE) {
            if (p->flags == HAZE_FLAG_EXPIRING) {
                p = HazeFx_Free(p);
                continue;
            }
            p->flags = HAZE_FLAG_EXPIRING;
        }
        // The new die_time makes this block run again only after 0.3 seconds. By then the expiring
        // flag has usually shrunk alpha to almost nothing, and the second subtraction takes it
        // below 0, which releases the record.
        if (p->die_time < now) {
            p->flags = HAZE_FLAG_EXPIRING;
            p->alpha -= 8 * dt;
            p->die_time = now + 0.3f;
            if (p->texture == haze_textures[HAZE_TEX_SMOKE1])
                p->texture = haze_textures[HAZE_TEX_SMOKE2];
            else if (p->texture == haze_textures[HAZE_TEX_SMOKE2])
                p->texture = haze_textures[HAZE_TEX_SMOKE1];
        }
        // Kept from before the move, as the start of the collision trace further down.
        Vector3 start = p->origin;
        p->origin = Math_MultiplyAdd(p->origin, dt, p->velocity);
        if (windy)
            p->origin = Math_Add(p->origin, wind);

        // These run after the move, so a velocity they change first shows in the next update's
        // position.
        RunColourMode(p, dt);
        RunFlagGroups(p, dt, g);
        RunExactFlags(p, dt, g, now);

        // A single test for all the fading and shrinking above. Records whose flags are 0 stay in
        // the list even here, but skip the world checks below.
        if (p->alpha <= 0 || p->size <= 0) {
            p = HazeFx_Free(p);
            continue;
        }
        // Stored in the record because HazeFx_Draw later chooses the pass by it.
        p->contents = WorldContents(p->origin);
        if (p->contents == CONTENTS_SKY) {
            p = HazeFx_Free(p);
            continue;
        }
        Vector3 impact, normal;
        if (p->bounce != 0 && HazeFx_TraceLine(0, start, p->origin, &impact, &normal)) {
            p->origin = impact;
            // A bounce of 1 cancels the motion into the surface and 2 mirrors it. Falling at 100
            // onto a floor with 1.5 gives k = 150 and a rebound of 50.
            float k = -Math_Dot(normal, p->velocity) * p->bounce;
            p->velocity = Math_MultiplyAdd(p->velocity, k, normal);
            // Compares the squared speed, so it acts below about 0.17 units a second. Clearing
            // bounce also ends the traces for this particle.
            if (Math_Dot(p->velocity, p->velocity) < 0.03f) {
                p->velocity = {0, 0, 0};
                p->bounce = 0;
            }
        }
        if (p->contents == CONTENTS_SOLID && p->bounce == 0) {
            // The puffs are spawned while the drop still holds its record, so they cannot be given
            // that record and overwrite the origin being read.
            if (p->flags == HAZE_FLAG_RAIN)
                HazeFx_SpawnImpactPuffs(p->origin);
            p = HazeFx_Free(p);
            continue;
        }
        // A bubble ends as soon as it comes out into open air.
        if ((p->flags & HAZE_FLAG_BUBBLE) && p->contents == CONTENTS_EMPTY) {
            p = HazeFx_Free(p);
            continue;
        }
        // Particles with one of these bits end on entering a liquid; sky has already been dealt
        // with above.
        if ((p->flags & 0x12084) && p->contents != CONTENTS_EMPTY && p->contents != CONTENTS_SOLID) {
            p = HazeFx_Free(p);
            continue;
        }
        p = p->next;
    }
}

namespace {

// The chance of a flicker corona on a kind 2 or 3 streak, drawn every frame it is drawn.
void FlickerCorona(const HazeParticle* p)
{
    // About one draw in 25 queues a corona, with a random size up to light_radius and an alpha up
    // to 100.
    if (Chance(4, 100)) {
        int size = Trunc(float(R15()) * float(p->light_radius) / 32767.0f);
        int alpha = Trunc(float(R15()) * 100.0f / 32767.0f);
        R_AddWhiteCorona(p->origin, float(size), 0, float(alpha));
    }
}

}  // namespace

// Draws a flat band from second to origin, turned about its length to face the eye. Texture,
// colour and blending must already be set, as HazeFx_Draw does.
void HazeFx_DrawStreak(HazeParticle* p)
{
    if (p->draw_kind == HAZE_DRAW_STREAK_FLICKER || p->draw_kind == HAZE_DRAW_STREAK_FLICKER2)
        FlickerCorona(p);
    Vector3 dir = Math_Subtract(p->origin, p->second);
    Math_Normalize(&dir);
    Vector3 eye = Math_Subtract(r_view_origin, p->second);
    // At right angles to both the streak and the line to the eye, which shows the band at its full
    // width.
    Vector3 side = Math_Cross(dir, eye);
    // The product is zero when the eye looks straight along the streak; the band then has no width
    // and must not be normalised.
    if (side.x != 0 || side.y != 0 || side.z != 0)
        Math_Normalize(&side);
    // The size is added on both sides of the middle line, so the band is twice that wide.
    side = Math_Scale(side, p->size);
    if (!vid_gl_context)
        return;
    Vector3 a = Math_Add(p->origin, side), b = Math_Add(p->second, side);
    Vector3 c = Math_Subtract(p->second, side), d = Math_Subtract(p->origin, side);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex3f(a.x, a.y, a.z);
    glTexCoord2f(0, 0);
    glVertex3f(b.x, b.y, b.z);
    glTexCoord2f(1, 0);
    glVertex3f(c.x, c.y, c.z);
    glTexCoord2f(1, 1);
    glVertex3f(d.x, d.y, d.z);
    glEnd();
}

void HazeFx_Draw(int pass)
{
    if (!haze_active || !vid_gl_context)
        return;
    const float dt = float(cl.time - cl.oldtime);
    const Vector3 u = Math_Scale(r_view_up, 0.75f);
    const Vector3 r = Math_Scale(r_view_right, 0.75f);
    // Offsets for size 1, shared by all billboards: a particle of size 10 has corners 7.5 from its
    // centre along the view's up and right. The order matches the texture coordinates below.
    const Vector3 corner[4] = {Math_Add(u, r), Math_Subtract(r, u), Math_Scale(Math_Add(u, r), -1),
                               Math_Subtract(u, r)};
    const float coords[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};

    const bool fog = gl_fogenable.value != 0;
    if (fog)
        glDisable(GL_FOG);
    // Remembers the bound texture so that runs of particles with the same image cause no further
    // binds.
    int bound = haze_active->texture;
    GL_Bind(bound);
    glEnable(GL_BLEND);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    const float limiter = gl_particle_limiter.value;

    for (HazeParticle* p = haze_active; p; p = p->next) {
        if (p->texture != bound) {
            bound = p->texture;
            GL_Bind(bound);
        }
        glBlendFunc(GL_SRC_ALPHA, p->additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        // Pass 0 draws the particles in open air and any other pass draws the rest, so no record
        // appears in both.
        if ((pass == 0) != (p->contents == CONTENTS_EMPTY))
            continue;
        if (limiter != 0 && p->draw_kind != HAZE_DRAW_LINE) {
            // Has to come before the division below.
            if (p->size <= 0)
                continue;
            // The distance is measured in particle sizes: size 2 at 100 units gives 50. Particles
            // nearer than the limiter or beyond 600 are left out, which spares the large ones
            // close to the eye that fill the most pixels.
            float d = Math_Length(Math_Subtract(p->origin, r_view_origin)) / p->size;
            if (d < limiter || d > 600)
                continue;
        }
        // Only the low 8 bits of alpha are sent, so a value above 255 wraps: 300 is drawn as 44.
        glColor4ub(p->red, p->green, p->blue, uint8_t(Trunc(p->alpha) & 0xff));
        switch (p->draw_kind) {
        case HAZE_DRAW_BILLBOARD:
            glPushMatrix();
            glTranslatef(p->origin.x, p->origin.y, p->origin.z);
            // OpenGL applies the last matrix call first: the corners are turned, then scaled, then
            // moved. An uneven scale therefore stretches the particle along the world's axes,
            // whatever its spin.
            glScalef(p->size * p->scale[0], p->size * p->scale[1], p->size * p->scale[2]);
            if (p->spin_speed != 0) {
                glRotatef(float(p->spin_angle) * dt, r_view_forward.x, r_view_forward.y, r_view_forward.z);
                p->spin_angle += p->spin_speed;
            }
            glBegin(GL_QUADS);
            for (int i = 0; i < 4; i++) {
                glTexCoord2f(coords[i][0], coords[i][1]);
                glVertex3f(corner[i].x, corner[i].y, corner[i].z);
            }
            glEnd();
            glPopMatrix();
            break;
        case HAZE_DRAW_STREAK:
        case HAZE_DRAW_STREAK_FLICKER:
        case HAZE_DRAW_STREAK_FLICKER2:
            HazeFx_DrawStreak(p);
            break;
        case HAZE_DRAW_LINE:
            glDisable(GL_TEXTURE_2D);
            // Replaces the colour set above with a full alpha. Texturing is switched on again
            // afterwards because the next record may be a billboard.
            glColor4f(p->red / 255.0f, p->green / 255.0f, p->blue / 255.0f, 1);
            glBegin(GL_LINES);
            glVertex3f(p->origin.x, p->origin.y, p->origin.z);
            glVertex3f(p->second.x, p->second.y, p->second.z);
            glEnd();
            glEnable(GL_TEXTURE_2D);
            break;
        default:
            break;
        }
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
    // Uses the value read at the start, so fog is switched back on exactly when it was switched
    // off here.
    if (fog)
        glEnable(GL_FOG);
}

void HazeFx_PointFile_f()
{
    // The file name comes from the running server's map, so without one there is nothing to look
    // for.
    if (!server_state.active)
        return;
    char path[96];
    snprintf(path, sizeof path, "maps/%s.pts", server_state.name);
    FILE* stream = nullptr;
    int length = COM_OpenStream(path, &stream);
    if (length < 0 || !stream) {
        Console_Printf("couldn't open %s\n", path);
        return;
    }
    Console_Printf("Reading %s...\n", path);
    // Only the file's own bytes are read: inside an archive the stream runs on into the next
    // member.
    std::vector<char> text(size_t(length) + 1, 0);
    size_t got = fread(text.data(), 1, size_t(length), stream);
    fclose(stream);
    // Ends the text at what was really read, which may be shorter than the stated length.
    text[got] = 0;

    const char* at = text.data();
    int count = 0;
    for (;;) {
        Vector3 point;
        int used = 0;
        // The %n stores how many characters were used and does not count as a converted item, so a
        // full point gives 3. The first text that is not a number ends the list.
        if (sscanf(at, "%f %f %f%n", &point.x, &point.y, &point.z, &used) != 3)
            break;
        at += used;
        HazeParticle* p = HazeFx_Alloc();
        // The pool is used up: the points placed so far stay, and the closing count is not
        // printed.
        if (!p)
            return;
        count++;
        // Steps backwards through the first 16 palette colours: point 1 gets entry 15, point 2
        // entry 14 and point 16 entry 0.
        uint32_t colour = palette_rgba[(-count) & 15];
        p->texture = haze_textures[HAZE_TEX_PARTICLE];
        p->contents = 0;
        // A moment on the client clock, not a lifespan. Together with the zero flags below it
        // holds the points in place until the clock passes 99.
        p->die_time = 99;
        p->alpha = 200;
        p->size = 2;
        p->bounce = 0;
        p->red = uint8_t(colour & 0xff);
        p->green = uint8_t((colour >> 8) & 0xff);
        p->blue = uint8_t((colour >> 16) & 0xff);
        p->origin = point;
        p->velocity = {0, 0, 0};
        p->flags = 0;
        p->additive = 1;
    }
    Console_Printf("%i points read\n", count);
}
