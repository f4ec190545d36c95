// Alias models built from coloured parts, for the content kit.
#include "tools/kit/shapes.h"

#include "tools/kit/palette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int CELL = 8;             // skin pixels per part cell
constexpr int CELLS_PER_ROW = 8;
// Light-normal indexes whose shade is high and low in the renderer's table: the top corners
// of a part take the first, the bottom ones the second, so a part reads lit from above.
constexpr uint8_t NORMAL_TOP = 5;
constexpr uint8_t NORMAL_BOTTOM = 0;

float& Axis(KitVec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

KitPicture PaintSkin(const std::vector<KitShapePart>& parts)
{
    const int count = std::max<int>(1, int(parts.size()));
    const int rows = (count + CELLS_PER_ROW - 1) / CELLS_PER_ROW;
    KitPicture skin = Kit_SolidPicture(CELL * CELLS_PER_ROW, CELL * rows, uint8_t(Kit_RampColour(KIT_RAMP_GREY, 4)));
    for (size_t i = 0; i < parts.size(); ++i) {
        const int x0 = int(i % CELLS_PER_ROW) * CELL, y0 = int(i / CELLS_PER_ROW) * CELL;
        for (int y = 0; y < CELL; ++y) {
            // Rows run from the top of the part (brighter) to its bottom.
            const int b = std::clamp(parts[i].brightness + 1 - y / 3, 0, 15);
            Kit_FillRect(skin, x0, y0 + y, CELL, 1, uint8_t(Kit_RampColour(parts[i].ramp, b)));
        }
    }
    // The model loader flood-fills the area of the top-left pixel's colour with black (it
    // takes that area for the skin's background). Black there already stops the fill, so the
    // first part keeps its colour; no texture vertex samples that corner pixel.
    skin.pixels[0] = 0;
    return skin;
}

}  // namespace

KitShapePart Kit_BoxPart(KitVec3 mins, KitVec3 maxs, int ramp, int brightness)
{
    KitShapePart p;
    for (int i = 0; i < 8; ++i)
        p.corners[i] = KitVec3{(i & 1) ? maxs.x : mins.x, (i & 2) ? maxs.y : mins.y, (i & 4) ? maxs.z : mins.z};
    p.ramp = ramp;
    p.brightness = brightness;
    return p;
}

KitShapePart Kit_TaperedPart(KitVec3 mins, KitVec3 maxs, float top, int ramp, int brightness)
{
    KitShapePart p = Kit_BoxPart(mins, maxs, ramp, brightness);
    const float cx = (mins.x + maxs.x) / 2, cy = (mins.y + maxs.y) / 2;
    for (int i = 4; i < 8; ++i) {
        p.corners[i].x = cx + (p.corners[i].x - cx) * top;
        p.corners[i].y = cy + (p.corners[i].y - cy) * top;
    }
    return p;
}

KitShapePart Kit_MovedPart(KitShapePart part, KitVec3 offset)
{
    for (KitVec3& c : part.corners)
        c = KitVec3{c.x + offset.x, c.y + offset.y, c.z + offset.z};
    return part;
}

KitShapePart Kit_TurnedPart(KitShapePart part, int axis, float degrees, KitVec3 pivot)
{
    const float r = degrees * float(M_PI) / 180.0f, c = std::cos(r), s = std::sin(r);
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    for (KitVec3& v : part.corners) {
        const float da = Axis(v, a) - Axis(pivot, a), db = Axis(v, b) - Axis(pivot, b);
        Axis(v, a) = Axis(pivot, a) + da * c - db * s;
        Axis(v, b) = Axis(pivot, b) + da * s + db * c;
    }
    return part;
}

KitShapePart Kit_ScaledPart(KitShapePart part, KitVec3 scale, KitVec3 pivot)
{
    for (KitVec3& v : part.corners)
        for (int axis = 0; axis < 3; ++axis)
            Axis(v, axis) = Axis(pivot, axis) + (Axis(v, axis) - Axis(pivot, axis)) * Axis(scale, axis);
    return part;
}

KitShapePose Kit_MovedPose(KitShapePose pose, KitVec3 offset)
{
    for (KitShapePart& p : pose.parts)
        p = Kit_MovedPart(p, offset);
    return pose;
}

KitShapePose Kit_TurnedPose(KitShapePose pose, int axis, float degrees, KitVec3 pivot)
{
    for (KitShapePart& p : pose.parts)
        p = Kit_TurnedPart(p, axis, degrees, pivot);
    return pose;
}

KitShapePose Kit_ScaledPose(KitShapePose pose, KitVec3 scale, KitVec3 pivot)
{
    for (KitShapePart& p : pose.parts)
        p = Kit_ScaledPart(p, scale, pivot);
    return pose;
}

KitAliasModel Kit_ShapeAliasModel(const std::vector<KitShapePose>& poses, int flags, KitVec3 eye)
{
    KitAliasModel m;
    m.flags = flags;
    m.eye_position = eye;
    if (poses.empty())
        return m;
    const std::vector<KitShapePart>& parts = poses[0].parts;
    for (const KitShapePose& pose : poses)
        if (pose.parts.size() != parts.size())
            return m;

    const KitPicture skin = PaintSkin(parts);
    m.skin_width = skin.width;
    m.skin_height = skin.height;
    m.skins.push_back(KitAliasSkin{false, {skin}, {}});

    // Texture vertices stay inside the part's cell, away from its edge, so that filtering
    // never reaches the neighbouring cell; top corners sample the top (brighter) rows.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (size_t i = 0; i < parts.size(); ++i) {
        const int x0 = int(i % CELLS_PER_ROW) * CELL, y0 = int(i / CELLS_PER_ROW) * CELL;
        const int base = int(i) * 8;
        for (int k = 0; k < 8; ++k)
            m.texcoords.push_back(KitAliasTexCoord{0, x0 + ((k & 1) ? 6 : 2) + ((k & 2) ? -1 : 0), y0 + ((k & 4) ? 1 : 6)});
        // The faces run counter-clockwise seen from outside; the renderer culls
        // counter-clockwise (front) faces, so the triangles take the corners the other way.
        for (const auto& f : faces) {
            m.triangles.push_back(KitAliasTriangle{1, {base + f[0], base + f[2], base + f[1]}});
            m.triangles.push_back(KitAliasTriangle{1, {base + f[0], base + f[3], base + f[2]}});
        }
    }
    for (const KitShapePose& pose : poses) {
        KitAliasPose out;
        out.name = pose.name;
        for (const KitShapePart& p : pose.parts)
            for (int k = 0; k < 8; ++k) {
                out.vertices.push_back(p.corners[k]);
                out.normals.push_back((k & 4) ? NORMAL_TOP : NORMAL_BOTTOM);
            }
        m.frames.push_back(KitAliasFrame{false, {out}, {}});
    }
    return m;
}
