// The classic alias model's records, with no code beyond inline accessors: the file's limits,
// the header, frame, pose and skin layouts the loader (gl_mdl.cpp) builds in the cache and the
// drawing (gl_mdl_draw.cpp) reads.
// Depends on: vector math.
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

constexpr int ALIAS_VERSION = 6;
constexpr int ALIAS_HEADER_BYTES = 84;
// Loader limits: each value must lie in [min, max].
constexpr int MAX_ALIAS_SKINS = 1024;
constexpr int MAX_ALIAS_SKIN_WIDTH = 2048;
constexpr int MAX_ALIAS_SKIN_HEIGHT = 1023;
constexpr int MAX_ALIAS_VERTS = 4095;
constexpr int MAX_ALIAS_TRIS = 8191;
constexpr int MAX_ALIAS_FRAMES = 2047;
// Frame groups can add more poses than frames; this bounds the module's pose table.
constexpr int MAX_ALIAS_POSES = 8192;
constexpr int ALIAS_FRAME_NAME = 16;
// The skin slots of one skin (animation frames of a skin group).
constexpr int ALIAS_SKIN_SLOTS = 4;

enum AliasFrameType { ALIAS_SINGLE = 0, ALIAS_GROUP = 1 };
enum AliasSkinType { ALIAS_SKIN_SINGLE = 0, ALIAS_SKIN_GROUP = 1 };

// x, y, z (0..255, scaled by the header's scale and offset by its origin) and a light-normal
// index.
struct AliasPackedVertex {
    uint8_t v[3];
    uint8_t lightnormalindex;
};

struct AliasFrameDesc {
    int firstpose;
    int numposes;
    float interval;  // groups: the first interval of the file; single frames 0
    AliasPackedVertex bboxmin, bboxmax;
    char name[ALIAS_FRAME_NAME];
};

// One word of the command list: a count (positive a strip, negative a fan of |count|
// vertices, 0 the end) followed by count pairs of texture coordinates.
union AliasCommand {
    int32_t count;
    float coord;
};

// The loaded form of a classic model. The frame descriptors follow the header
// (Alias_FrameDescs); every other part is found by an offset from the header's start, so the
// whole block can move with the cache.
struct AliasHeader {
    int external_skin;  // 1 when the last single skin came from an external image
    Vector3 scale;
    Vector3 scale_origin;
    float boundingradius;
    Vector3 eyeposition;
    int numskins;
    int skinwidth;
    int skinheight;
    int numverts;
    int numtris;
    int numframes;
    float size;
    int numposes;
    int poseverts;   // vertices per pose, in command-list order
    int posedata;    // offset of numposes x poseverts AliasPackedVertex
    int commands;    // offset of the AliasCommand list
    int gl_texturenum[MAX_ALIAS_SKINS][ALIAS_SKIN_SLOTS];
    int fb_texturenum[MAX_ALIAS_SKINS][ALIAS_SKIN_SLOTS];  // 0 none
    int texels[MAX_ALIAS_SKINS];  // offset of each skin's 8-bit pixels (kept for colour translation)
};

inline AliasFrameDesc* Alias_FrameDescs(AliasHeader* header)
{
    return reinterpret_cast<AliasFrameDesc*>(header + 1);
}
inline AliasPackedVertex* Alias_PoseVerts(AliasHeader* header)
{
    return reinterpret_cast<AliasPackedVertex*>(reinterpret_cast<uint8_t*>(header) + header->posedata);
}
inline AliasCommand* Alias_Commands(AliasHeader* header)
{
    return reinterpret_cast<AliasCommand*>(reinterpret_cast<uint8_t*>(header) + header->commands);
}
inline uint8_t* Alias_SkinPixels(AliasHeader* header, int skin)
{
    return reinterpret_cast<uint8_t*>(header) + header->texels[skin];
}
