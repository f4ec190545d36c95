// Sprites ("YVSP", version 1) and picture models: loading of single frames and timed frame
// groups into sprite data on the hunk, with each image uploaded as a texture; picture models
// are "pics/" names that stand for a cached 2-D picture. Frame sizes, group counts and
// intervals are checked against the file before use.
// Depends on: the model table, memory (hunk), the texture manager, the 2-D pictures, the
// model scripts, the host (errors).
#pragma once

#include <cstdint>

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
