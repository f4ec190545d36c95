// Sprites ("YVSP", version 1) for the content kit: a 36-byte header (magic, version, type,
// bounding radius, width, height, frame count, beam length, sync type), then per frame a type
// word (0 single, otherwise group) and either one image (int32 origin x, origin y, width,
// height, then the indexes) or a group (int32 count, cumulative end times, then the images).
// Broken sprites for loader tests come from KitSpriteOptions or from editing the bytes.
#pragma once

#include "tools/kit/image.h"

#include <cstdint>
#include <vector>

constexpr int KIT_SPRITE_VERSION = 1;
constexpr int KIT_SPRITE_HEADER_SIZE = 36;
constexpr int KIT_SPRITE_FACING = 2;    // any type but 3 faces the viewer
constexpr int KIT_SPRITE_ORIENTED = 3;  // oriented by the entity's angles

struct KitSpriteImage {
    int origin_x = 0;  // left edge
    int origin_y = 0;  // top edge (the image hangs down from it)
    KitPicture picture;
};

struct KitSpriteFrame {
    bool group = false;  // also a group when it holds more than one image
    std::vector<KitSpriteImage> images;
    std::vector<float> intervals;  // cumulative end times; missing entries are 0.1 apart
};

struct KitSprite {
    int type = KIT_SPRITE_FACING;
    float bounding_radius = -1;  // < 0: from the largest image
    int width = -1;              // < 0: the largest image's
    int height = -1;
    float beam_length = 0;
    int sync_type = 0;
    std::vector<KitSpriteFrame> frames;
};

struct KitSpriteOptions {
    int32_t version = KIT_SPRITE_VERSION;
    int32_t frame_count = -1;  // when >= 0, written instead of the true count
};

// An image centred on the sprite's origin.
KitSpriteImage Kit_SpriteImage(const KitPicture& picture);
std::vector<uint8_t> Kit_MakeSprite(const KitSprite& sprite, const KitSpriteOptions& options = {});
