// Classic alias models ("YVPO", version 6): loading into an alias header kept in the cache,
// with skins uploaded as textures, frames as packed poses and the triangles turned into a
// list of strips and fans; and the per-name table of built-in effects every model loader
// applies. Every count and index in the file is checked before it is used.
// Depends on: the model table, memory (hunk, cache), the texture manager, the model scripts,
// the debug allocator, the host (errors).
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

struct ModelRecord;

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

// Loads a YVPO model (length: the file's size) into the model's cache data.
void Mod_LoadAliasModel(ModelRecord* model, const uint8_t* buffer, int length);
// Fills a skin's background from its top-left corner.
void Mod_FillSkinBackground(uint8_t* pixels, int width, int height);
// The built-in effect table by model name; applied by every model loader.
void Mod_ApplyBuiltinEffects(ModelRecord* model);

// ---------------------------------------------------------------------------------------------
// Drawing (gl_mdl_draw.cpp).

struct RenderEntity;

// Brightness of a vertex by the model's yaw sector (16 rows of 22.5 degrees) and its
// light-normal index.
constexpr int SHADEDOT_ROWS = 16;
extern float r_avertexnormal_dots[SHADEDOT_ROWS][256];

// What the entity pass sets before drawing an alias entity: the shaded light colour, the two
// shading rows chosen by yaw and the fraction that moves the first toward the second.
extern float alias_light[3];
extern const float* alias_shadedots;
extern const float* alias_shadedots2;
extern float alias_shade_blend;

// The animation state the drawers keep per entity (the entity record has no room for it): the
// classic pose pair and its start time, and the second-generation frame pair.
struct AliasAnimState {
    const RenderEntity* entity;
    double pose_time;  // real time the current pose began
    int pose1, pose2;  // previous and current pose
    float frame_interval;
    const ModelRecord* k2_model;
    int k2_previous, k2_current;
    double k2_start;  // client time
};
// The state of an entity, made (all zero) on first use.
AliasAnimState* Alias_AnimState(const RenderEntity* ent);
// Forgets every entity's state (a new level).
void Alias_ClearAnimStates();

// The pose of a frame at a client time, and the interval the blend runs over: a group of two
// or more poses steps through them at its interval; anything else lasts 0.1 s.
int Alias_SelectPose(const AliasFrameDesc* frame, double client_time, float* interval);
// Moves the entity to a pose and gives the blend toward it: 0 on a change, then the real time
// since it began x slowmo / interval, at most 1, and 1 while paused.
float Alias_PoseBlend(AliasAnimState* state, int pose, float interval, double real_time,
                      float slow_motion, int paused);

// Draws the interpolated pose (the entity pass sets the transform, texture and light first).
void GL_DrawAliasBlendedFrame(int frame, AliasHeader* header, RenderEntity* ent);
// Draws the flattened shadow (the caller sets colour, blending and depth state).
void R_DrawModelShadow(AliasHeader* header, int pose1, int pose2, RenderEntity* ent);
