// Alias models built from coloured parts, for the content kit: a part is a box (or any
// hexahedron: eight corners that may be moved, turned or tapered), a pose is a list of parts,
// and a model is a list of poses that all hold the same parts in the same order, so that the
// renderer can blend one pose into the next. The writer gives every part eight vertices and
// twelve triangles, and one cell of the skin painted in the part's colour (ramp and
// brightness, a little brighter towards the top); full-bright ramps make parts that glow.
// Depends on: tools/kit/alias.h (the model file), tools/kit/palette.h (ramps).
#pragma once

#include "tools/kit/alias.h"

#include <string>
#include <vector>

struct KitShapePart {
    // Corner i has bit 0 for the x maximum, bit 1 for y, bit 2 for z (as a box's would).
    KitVec3 corners[8];
    int ramp = 0;
    int brightness = 8;  // 0..15
};

struct KitShapePose {
    std::string name;  // frame name, cut to 16 bytes
    std::vector<KitShapePart> parts;
};

KitShapePart Kit_BoxPart(KitVec3 mins, KitVec3 maxs, int ramp, int brightness);
// A box whose top face is scaled by `top` around its centre (a wedge or a pyramid's stump).
KitShapePart Kit_TaperedPart(KitVec3 mins, KitVec3 maxs, float top, int ramp, int brightness);
KitShapePart Kit_MovedPart(KitShapePart part, KitVec3 offset);
// Turned by `degrees` about the axis (0 x, 1 y, 2 z) through `pivot`, right-handed.
KitShapePart Kit_TurnedPart(KitShapePart part, int axis, float degrees, KitVec3 pivot);
// Scaled per axis about `pivot`.
KitShapePart Kit_ScaledPart(KitShapePart part, KitVec3 scale, KitVec3 pivot);
// The same for every part of a pose.
KitShapePose Kit_MovedPose(KitShapePose pose, KitVec3 offset);
KitShapePose Kit_TurnedPose(KitShapePose pose, int axis, float degrees, KitVec3 pivot);
KitShapePose Kit_ScaledPose(KitShapePose pose, KitVec3 scale, KitVec3 pivot);

// The model of the poses, one single frame each. The parts and colours are those of the first
// pose; a later pose with another number of parts makes an empty model (no frames).
// `eye` is the header's eye position, `flags` its trail and effect flags.
KitAliasModel Kit_ShapeAliasModel(const std::vector<KitShapePose>& poses, int flags = 0,
                                  KitVec3 eye = KitVec3{0, 0, 24});
