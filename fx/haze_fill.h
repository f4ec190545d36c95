// Haze record filling: the shared steps of the explosion, impact, surface, child, entity-effect
// and trail spawners. The random notation every spawner is written in (a fresh 15-bit draw
// per use, masked draws, frand and picks), the contents test that chooses an effect's air or
// liquid variant, and the few field groups most records share (colour bytes, palette colours,
// flame colours and flags, the bubble variant).
// Header only; the spawner modules include it, nothing else does.
// Depends on: the random generator, the client's world model, the video palette, the pool.
#pragma once

#include "client/client_state.h"
#include "common/brush_model.h"
#include "common/model_table.h"
#include "foundation/mathlib.h"
#include "foundation/rng.h"
#include "fx/haze.h"
#include "render/vid_state.h"

#include <cmath>

namespace haze_fill {

// --- Random draws, each a fresh number from the shared generator.
inline int R15() { return Rng_Next() & 0x7fff; }
inline int Rand(int mask) { return Rng_Next() & mask; }
inline bool Coin() { return (Rng_Next() & 1) != 0; }
inline float Frand(float lo, float hi) { return lo + float(R15()) * (hi - lo) / float(RNG_MAX); }
// "below in out_of": the draw scaled to 0..out_of is below the bound. Double precision, so no
// product of a draw and a large bound overflows.
inline bool Chance(double below, double out_of) { return double(R15()) * out_of / RNG_MAX < below; }
inline int Trunc(double value) { return Math_FloatToInt(value); }

inline float Now() { return float(cl.time); }

// Contents of the world leaf at a point; open air before a world is loaded.
inline int ContentsAt(const Vector3& point)
{
    ModelRecord* world = cl.worldmodel;
    if (!world || !world->nodes)
        return CONTENTS_EMPTY;
    return Mod_PointInLeaf(point, world)->contents;
}
// Empty and solid take the air variant of an effect; every other contents the liquid one.
inline bool IsAir(int contents) { return contents == CONTENTS_EMPTY || contents == CONTENTS_SOLID; }

// Colour bytes from a float that came from outside: clamped before the conversion, so a
// value out of range (or not a number) gives an edge colour, never an undefined one.
inline unsigned char ColourByte(float value)
{
    if (!(value > 0))
        return 0;
    return value >= 255 ? 255 : static_cast<unsigned char>(value);
}

inline void SetColour(HazeParticle* p, int red, int green, int blue)
{
    p->red = static_cast<unsigned char>(red);
    p->green = static_cast<unsigned char>(green);
    p->blue = static_cast<unsigned char>(blue);
}
inline void SetColour(HazeParticle* p, const Vector3& colour)
{
    p->red = ColourByte(colour.x);
    p->green = ColourByte(colour.y);
    p->blue = ColourByte(colour.z);
}
// A palette entry; the index wraps into the table's 256 entries.
inline void SetPalette(HazeParticle* p, int index)
{
    const uint32_t c = palette_rgba[index & 255];
    SetColour(p, int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

// --- Flames of the emitters and the fire jets.
inline constexpr int FLAME_ORANGE[3] = {227, 151, 79};
inline constexpr int FLAME_BLUE[3] = {79, 151, 227};
inline constexpr int FLAME_BROWN[3] = {177, 105, 29};

// The first colour half the time, else the second when two more draws both come up, else the
// third.
inline void FlameColour(HazeParticle* p, const int first[3] = FLAME_ORANGE, const int second[3] = FLAME_BLUE,
                        const int third[3] = FLAME_BROWN)
{
    const int* c = third;
    if (Coin())
        c = first;
    else if (Coin() && Coin())
        c = second;
    SetColour(p, c[0], c[1], c[2]);
}

// A flame or a rising flame, half and half.
inline int FlameFlags() { return Coin() ? HAZE_FLAG_FLAME : HAZE_FLAG_RISING_FLAME; }

// The standard liquid variant; size and alpha stay as the air variant set them.
inline void MakeBubble(HazeParticle* p)
{
    p->texture = haze_textures[HAZE_TEX_BUBBLE];
    p->bounce = 0;
    SetColour(p, 127, 127, 255);
    p->flags = HAZE_FLAG_BUBBLE;
    p->additive = 0;
}

inline Vector3 Offset(const Vector3& origin, float x, float y, float z) { return {origin.x + x, origin.y + y, origin.z + z}; }

}  // namespace haze_fill
