// Sprites ("YVSP", version 1) and picture models: loading of single frames and timed frame
// groups into sprite data on the hunk, with each image uploaded as a texture; picture models
// are "pics/" names that stand for a cached 2-D picture. Frame sizes, group counts and
// intervals are checked against the file before use. Drawing picks the frame of the moment
// and lays it as one quad facing the view (or along the entity's own axes); the drawer itself,
// R_DrawSpriteEntity, is declared with the scene's entry points in render/render.h.
// Depends on: the model table, memory (hunk), the texture manager, the 2-D pictures, the
// model scripts, the host (errors); for drawing the client (time), the scene (view axes, line
// trace), the model effects, coronas and OpenGL.
#pragma once

#include <cstdint>

#include "render/gl_modelfx.h"  // EFFECTNUM_HIDDEN

struct ModelRecord;

constexpr int SPRITE_VERSION = 1;
constexpr int SPRITE_HEADER_BYTES = 36;
constexpr int SPRITE_ORIENTED = 3;  // oriented by the entity's angles; other types face the viewer
// Largest side of a sprite image.
constexpr int MAX_SPRITE_SIDE = 4096;

enum SpriteFrameType { SPR_SINGLE = 0, SPR_GROUP = 1 };

struct SpriteFrame {
    int width, height;
    float up, down, left, right;
    int gl_texturenum;
};

struct SpriteGroup {
    int numframes;
    float* intervals;  // cumulative end times within one cycle, each > 0
    SpriteFrame** frames;
};

struct SpriteFrameDesc {
    SpriteFrameType type;
    SpriteFrame* frame;  // single frames
    SpriteGroup* group;  // groups
};

// What the model's cache field points at (on the hunk).
struct SpriteData {
    int type;
    int maxwidth;
    int maxheight;
    int numframes;
    float beamlength;
    SpriteFrameDesc* frames;
};

// Loads a sprite (length: the file's size).
void Mod_LoadSpriteModel(ModelRecord* model, const uint8_t* buffer, int length);
// A picture model: the cached picture of the model's name; the file is not otherwise used.
void Mod_LoadPicModel(ModelRecord* model, const uint8_t* buffer, int length);

struct RenderEntity;
// The image of a sprite entity to draw now: its frame number wrapped into the frame count
// (negative numbers too), and in a group the image whose cumulative end time first exceeds
// the entity's sync base plus the client time, within one cycle. Null for an entity without
// sprite data.
SpriteFrame* R_PickSpriteFrame(const RenderEntity* ent);
// Effect numbers the sprite drawer reads.
constexpr int SPRITE_EFFECT_NO_DEPTH = 32;     // drawn through walls
constexpr int SPRITE_EFFECT_SEEN_ON_TOP = 52;  // drawn on top while its line to the eye is clear
constexpr int SPRITE_EFFECT_HIDDEN = EFFECTNUM_HIDDEN;  // effects and halo only
