// Classic alias models ("YVPO", version 6) for the content kit: an 84-byte header (magic,
// version, scale, scale origin, bounding radius, eye position, skin count, skin width and
// height, vertex, triangle and frame counts, sync type, flags, size), then the skins (single
// or timed groups of 8-bit pictures), the texture vertices, the triangles and the frames
// (single poses or timed groups of poses). Vertex positions are given as floats; the writer
// chooses the scale and origin that pack every pose into bytes 0..255.
// Broken models for loader tests come from KitAliasOptions (a wrong version, counts of the
// caller's choosing) or from editing the bytes.
#pragma once

#include "tools/kit/image.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int KIT_ALIAS_VERSION = 6;
constexpr int KIT_ALIAS_HEADER_SIZE = 84;
constexpr int KIT_ALIAS_FRAME_NAME_SIZE = 16;

struct KitVec3 {
    float x = 0, y = 0, z = 0;
};

struct KitAliasPose {
    std::string name;               // cut to 16 bytes
    std::vector<KitVec3> vertices;  // one per texture vertex
    std::vector<uint8_t> normals;   // light-normal index per vertex; missing entries are 0
};

// One entry of the frame list: a single pose, or (group, or more than one pose) a group with
// one interval per pose.
struct KitAliasFrame {
    bool group = false;
    std::vector<KitAliasPose> poses;
    std::vector<float> intervals;  // groups only; missing entries are 0.1 apart
};

// One entry of the skin list: a single picture, or (group, or more than one picture) a group.
struct KitAliasSkin {
    bool group = false;
    std::vector<KitPicture> images;  // each skin_width x skin_height
    std::vector<float> intervals;    // groups only; missing entries are 0.1 apart
};

struct KitAliasTexCoord {
    int on_seam = 0;
    int s = 0;
    int t = 0;
};

struct KitAliasTriangle {
    int faces_front = 1;
    int vertex[3] = {0, 0, 0};
};

struct KitAliasModel {
    int skin_width = 0;
    int skin_height = 0;
    std::vector<KitAliasSkin> skins;
    std::vector<KitAliasTexCoord> texcoords;  // the vertex count is their number
    std::vector<KitAliasTriangle> triangles;
    std::vector<KitAliasFrame> frames;
    KitVec3 eye_position{0, 0, 24};
    int sync_type = 0;
    int flags = 0;
    float size = 0;
};

struct KitAliasOptions {
    int32_t version = KIT_ALIAS_VERSION;
    // When >= 0, written in the header instead of the true value (the data stays as given).
    int32_t skin_count = -1;
    int32_t skin_width = -1;
    int32_t skin_height = -1;
    int32_t vertex_count = -1;
    int32_t triangle_count = -1;
    int32_t frame_count = -1;
};

std::vector<uint8_t> Kit_MakeAliasModel(const KitAliasModel& model, const KitAliasOptions& options = {});

// The packing the writer uses: scale and origin such that origin + byte * scale covers every
// vertex of every pose.
void Kit_AliasPacking(const KitAliasModel& model, KitVec3& scale, KitVec3& origin);

// A box from `mins` to `maxs` (8 vertices, 12 triangles) with `frame_count` single frames,
// frame i grown by i units on every side and named "frame<i>", and one 32 x 32 skin of the
// given palette index with a darker border.
KitAliasModel Kit_BoxAliasModel(KitVec3 mins, KitVec3 maxs, int frame_count, uint8_t skin_index);
