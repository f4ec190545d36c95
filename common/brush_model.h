// Brush-map records: what the map loader builds from a map file of either version and what
// collision, the client, the effects and the world renderer walk afterwards. Everything here
// lives on the hunk under the map's base name and disappears with the level.
// The loader fills the fields up to each record's "drawing state"; the fields after it belong
// to the world renderer and start zeroed.
// Depends on: the vector type only.
#pragma once

#include <cstdint>

#include "common/collision.h"  // contents, the collision hull records
#include "foundation/mathlib.h"

// World units one lightmap luxel covers, as a shift (the surface extents are in luxels).
constexpr int LUXEL_SHIFT = 4;
// Light styles per face; 255 ends the list.
constexpr int MAXLIGHTMAPS = 4;
// Ambient sound channels per leaf.
constexpr int NUM_AMBIENTS = 4;
// Characters of a mip texture name, the terminating zero included.
constexpr int BRUSH_TEXTURE_NAME = 16;

// Surface flags.
enum {
    SURF_PLANEBACK = 0x2,
    SURF_DRAWSKY = 0x4,
    SURF_DRAWTURB = 0x10,
    SURF_DRAWTILED = 0x20,
    SURF_UNDERWATER = 0x80,
    SURF_GRX = 0x100,
    SURF_MIST = 0x200,
    SURF_MIRROR = 0x8000,
};

// Texture mapping flag: no extent limit on faces using it.
constexpr int TEX_SPECIAL = 1;

// BrushPlane, a splitting plane of a brush map, is the vector math's (mathlib.h).

struct BrushEdge {
    uint16_t v[2];
};

struct BrushSurface;

struct BrushTexture {
    char name[BRUSH_TEXTURE_NAME];  // lowered, zero-filled
    int width, height;              // the size the texture mappings refer to
    int gl_texturenum;
    int anim_total;                 // frame cycle in tenths of a second (2 per frame)
    int anim_min, anim_max;
    BrushTexture* anim_next;        // next frame of the animation chain, null when still
    BrushTexture* alternate_anims;  // first frame of the alternate chain
    int offsets[4];                 // zero for loaded textures
    int fullbright_texturenum;      // -1 none
    int transparent;                // 1 when uploaded with alpha
    int rscript;                    // texture script index, 0 none
    // Drawing state (world renderer).
    BrushSurface* texturechain;
    // Effect flags taken from the name.
    int water_fx, lava_fx, tele_fx;
    int sky_light, sky_rain, sky_snow;
    int no_draw;
    int effect_colour[3];  // 0..225 each
};

struct BrushTexMapping {
    float vecs[2][4];  // s axis and offset, t axis and offset
    float mipadjust;
    BrushTexture* texture;
    int flags;
};

struct GlPoly;

struct BrushSurface {
    int visframe;  // drawing state (world renderer)
    BrushPlane* plane;
    int flags;
    int firstedge;  // index into the surface-edge array
    int numedges;
    int16_t texturemins[2];
    int16_t extents[2];
    BrushTexMapping* texinfo;
    uint8_t styles[MAXLIGHTMAPS];
    uint8_t* samples;  // RGB, 3 bytes per luxel per style; null when the face has none
    // Drawing state (world renderer).
    GlPoly* polys;
    BrushSurface* texturechain;
    int lightframe;
    uint32_t dlightbits[8];  // one bit for each of the 256 dynamic lights
    int lightmaptexturenum;
    int light_s, light_t;
    int cached_light[MAXLIGHTMAPS];
    int cached_dlight;
};

struct Efrag;

// The first four fields are shared with BrushLeaf, so a walk reads contents before it knows
// which of the two it holds.
struct BrushNode {
    int contents;  // always 0 for a node
    int visframe;
    float minmaxs[6];
    BrushNode* parent;
    BrushPlane* plane;
    BrushNode* children[2];  // a node or a BrushLeaf
    uint16_t firstsurface;
    uint16_t numsurfaces;
};

struct BrushLeaf {
    int contents;  // negative: CONTENTS_*
    int visframe;
    float minmaxs[6];
    BrushNode* parent;
    uint8_t* compressed_vis;  // null when the leaf has no row
    Efrag* efrags;
    BrushSurface** firstmarksurface;
    int nummarksurfaces;
    uint8_t ambient_sound_level[NUM_AMBIENTS];
};

struct BrushSubmodel {
    Vector3 mins, maxs;  // one unit wider on every side than in the file
    Vector3 origin;
    int headnode[MAX_MAP_HULLS];
    int visleafs;
    int firstface, numfaces;
};
