// Classic alias models for the content kit.
#include "tools/kit/alias.h"

#include "tools/kit/bytes.h"

#include <cmath>

namespace {

// Turns a model held as floats into the bytes of a classic alias model file, and builds a simple
// box model to feed it. One scale and origin are worked out over all poses of all frames first,
// because each vertex is stored as three bytes relative to them. The writer then emits header,
// skins, texture vertices, triangles and frames in that fixed order, with nothing in the file to
// mark where a section starts. Options change only header fields, so a header can be made to
// disagree with the body that follows it.
float Axis(const KitVec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void ForEachVertex(const KitAliasModel& model, auto&& visit)
{
    for (const KitAliasFrame& frame : model.frames)
        for (const KitAliasPose& pose : frame.poses)
            for (const KitVec3& v : pose.vertices)
                visit(v);
}

struct Packed {
    uint8_t v[4];
};

// Stores each axis as the nearest of 256 steps above the origin. With origin -16 and scale 32/255,
// a coordinate of -8 gives 63.75 and is stored as 64, which unpacks to about -7.97. The scale must
// not be zero on any axis.
Packed Pack(const KitVec3& v, const KitVec3& scale, const KitVec3& origin, uint8_t normal)
{
    Packed p{};
    for (int axis = 0; axis < 3; ++axis) {
        const float s = Axis(scale, axis);
        long q = std::lround((Axis(v, axis) - Axis(origin, axis)) / s);
        // Clamped before the cast, since a value outside 0 to 255 would otherwise wrap to the far
        // side of the model.
        p.v[axis] = uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
    }
    p.v[3] = normal;
    return p;
}

// Packed bounds of a set of poses: per-axis minimum and maximum bytes, normal byte 0.
void PoseBounds(const std::vector<const KitAliasPose*>& poses, const KitVec3& scale, const KitVec3& origin,
                Packed& lo, Packed& hi)
{
    // Starts inside out, so that the first vertex replaces both ends.
    lo = Packed{{255, 255, 255, 0}};
    hi = Packed{{0, 0, 0, 0}};
    bool any = false;
    for (const KitAliasPose* pose : poses) {
        for (const KitVec3& v : pose->vertices) {
            // Bounds are taken from the packed bytes, so they match the stored vertices after
            // rounding.
            const Packed p = Pack(v, scale, origin, 0);
            for (int axis = 0; axis < 3; ++axis) {
                lo.v[axis] = p.v[axis] < lo.v[axis] ? p.v[axis] : lo.v[axis];
                hi.v[axis] = p.v[axis] > hi.v[axis] ? p.v[axis] : hi.v[axis];
            }
            any = true;
        }
    }
    // Without vertices lo would stay at 255, above hi; both become zero instead.
    if (!any)
        lo = Packed{{0, 0, 0, 0}};
}

void WritePacked(KitWriter& w, const Packed& p) { w.raw(p.v, 4); }

// Writes bounds, name and exactly vertex_count vertices. The count comes from the model's texture
// vertices, so a short pose is filled up with points at (0, 0, 0) and a long one is cut; otherwise
// the next frame would start at the wrong byte. The bounds cover the vertices the pose really has,
// not the filler.
void WritePose(KitWriter& w, const KitAliasPose& pose, size_t vertex_count, const KitVec3& scale,
               const KitVec3& origin)
{
    Packed lo, hi;
    PoseBounds({&pose}, scale, origin, lo, hi);
    WritePacked(w, lo);
    WritePacked(w, hi);
    w.str(pose.name, KIT_ALIAS_FRAME_NAME_SIZE);
    for (size_t i = 0; i < vertex_count; ++i) {
        const KitVec3 v = i < pose.vertices.size() ? pose.vertices[i] : KitVec3{};
        const uint8_t normal = i < pose.normals.size() ? pose.normals[i] : 0;
        WritePacked(w, Pack(v, scale, origin, normal));
    }
}

float IntervalAt(const std::vector<float>& intervals, size_t i)
{
    // Missing intervals continue as rising end times, not equal lengths: 0.1, 0.2, 0.3 for entries
    // 0, 1, 2.
    return i < intervals.size() ? intervals[i] : 0.1f * float(i + 1);
}

}  // namespace

// Finds the box around every vertex of every pose and maps it onto bytes 0 to 255. An axis from
// -16 to 16 gets origin -16 and scale 32/255. A model without vertices gets origin 0 and the
// flat-axis scale.
void Kit_AliasPacking(const KitAliasModel& model, KitVec3& scale, KitVec3& origin)
{
    KitVec3 lo{0, 0, 0}, hi{0, 0, 0};
    bool first = true;
    ForEachVertex(model, [&](const KitVec3& v) {
        if (first) {
            // The first vertex sets both ends; starting from zero would stretch the box to (0, 0,
            // 0) for a model that lies away from it.
            lo = hi = v;
            first = false;
            return;
        }
        lo.x = std::fmin(lo.x, v.x), lo.y = std::fmin(lo.y, v.y), lo.z = std::fmin(lo.z, v.z);
        hi.x = std::fmax(hi.x, v.x), hi.y = std::fmax(hi.y, v.y), hi.z = std::fmax(hi.z, v.z);
    });
    origin = lo;
    // A flat axis still needs a non-zero scale; 1/255 keeps its one value exact.
    scale.x = hi.x > lo.x ? (hi.x - lo.x) / 255.0f : 1.0f / 255.0f;
    scale.y = hi.y > lo.y ? (hi.y - lo.y) / 255.0f : 1.0f / 255.0f;
    scale.z = hi.z > lo.z ? (hi.z - lo.z) / 255.0f : 1.0f / 255.0f;
}

std::vector<uint8_t> Kit_MakeAliasModel(const KitAliasModel& model, const KitAliasOptions& options)
{
    KitVec3 scale, origin;
    Kit_AliasPacking(model, scale, origin);
    float radius = 0;
    ForEachVertex(model, [&](const KitVec3& v) {
        // Measured from (0, 0, 0) of the model's space, not from the packing origin.
        radius = std::fmax(radius, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
    });
    const size_t vertex_count = model.texcoords.size();
    // Zero counts as a forced value; only a negative option leaves the model's own count.
    auto pick = [](int32_t forced, size_t actual) { return forced >= 0 ? forced : int32_t(actual); };

    KitWriter w;
    w.raw("YVPO", 4);
    w.i32(options.version);
    w.f32(scale.x), w.f32(scale.y), w.f32(scale.z);
    w.f32(origin.x), w.f32(origin.y), w.f32(origin.z);
    w.f32(radius);
    w.f32(model.eye_position.x), w.f32(model.eye_position.y), w.f32(model.eye_position.z);
    w.i32(pick(options.skin_count, model.skins.size()));
    w.i32(pick(options.skin_width, size_t(model.skin_width)));
    w.i32(pick(options.skin_height, size_t(model.skin_height)));
    w.i32(pick(options.vertex_count, vertex_count));
    w.i32(pick(options.triangle_count, model.triangles.size()));
    w.i32(pick(options.frame_count, model.frames.size()));
    w.i32(model.sync_type);
    w.i32(model.flags);
    w.f32(model.size);

    // Negative sizes count as zero here, as a cast to size_t would make them huge.
    const size_t skin_bytes = size_t(model.skin_width > 0 ? model.skin_width : 0) *
                              size_t(model.skin_height > 0 ? model.skin_height : 0);
    // Always writes skin_bytes bytes, cutting a larger picture and filling a smaller one with
    // index 0, because the file stores no size per image.
    auto write_skin_image = [&](const KitPicture& pic) {
        for (size_t i = 0; i < skin_bytes; ++i)
            w.u8(i < pic.pixels.size() ? pic.pixels[i] : 0);
    };
    for (const KitAliasSkin& skin : model.skins) {
        // A lone image is written without count or intervals unless the skin asks to be a group.
        // Several images force the group layout even when the flag is off. Frames below follow the
        // same rule.
        if (!skin.group && skin.images.size() <= 1) {
            w.i32(0);
            write_skin_image(skin.images.empty() ? KitPicture{} : skin.images[0]);
            continue;
        }
        w.i32(1);
        w.i32(int32_t(skin.images.size()));
        for (size_t i = 0; i < skin.images.size(); ++i)
            w.f32(IntervalAt(skin.intervals, i));
        for (const KitPicture& pic : skin.images)
            write_skin_image(pic);
    }

    for (const KitAliasTexCoord& tc : model.texcoords) {
        w.i32(tc.on_seam);
        w.i32(tc.s);
        w.i32(tc.t);
    }
    for (const KitAliasTriangle& tri : model.triangles) {
        w.i32(tri.faces_front);
        w.i32(tri.vertex[0]);
        w.i32(tri.vertex[1]);
        w.i32(tri.vertex[2]);
    }

    for (const KitAliasFrame& frame : model.frames) {
        if (!frame.group && frame.poses.size() <= 1) {
            w.i32(0);
            WritePose(w, frame.poses.empty() ? KitAliasPose{} : frame.poses[0], vertex_count, scale, origin);
            continue;
        }
        w.i32(1);
        w.i32(int32_t(frame.poses.size()));
        std::vector<const KitAliasPose*> poses;
        for (const KitAliasPose& pose : frame.poses)
            poses.push_back(&pose);
        // The group's bounds span all its poses; WritePose then adds each pose's own.
        Packed lo, hi;
        PoseBounds(poses, scale, origin, lo, hi);
        WritePacked(w, lo);
        WritePacked(w, hi);
        // All intervals come before the first pose, not one beside each.
        for (size_t i = 0; i < frame.poses.size(); ++i)
            w.f32(IntervalAt(frame.intervals, i));
        for (const KitAliasPose& pose : frame.poses)
            WritePose(w, pose, vertex_count, scale, origin);
    }
    return w.bytes;
}

// Makes a box of 8 corners and 12 triangles. Each frame is one unit larger on every side than the
// one before: with mins -16 and maxs 16, frame 2 runs from -18 to 18. A frame_count of 0 gives a
// model with no frames.
KitAliasModel Kit_BoxAliasModel(KitVec3 mins, KitVec3 maxs, int frame_count, uint8_t skin_index)
{
    KitAliasModel m;
    m.skin_width = 32;
    m.skin_height = 32;
    KitPicture skin = Kit_SolidPicture(32, 32, skin_index);
    Kit_FrameRect(skin, 0, 0, 32, 32, uint8_t(Kit_RampColour(KIT_RAMP_GREY, 2)));
    m.skins.push_back(KitAliasSkin{false, {skin}, {}});

    // Corner i has bit 0 for x, bit 1 for y, bit 2 for z at the maximum. Texture vertices
    // spread the corners over the skin; no seams.
    for (int i = 0; i < 8; ++i)
        m.texcoords.push_back(KitAliasTexCoord{0, (i & 1) ? 31 : 0, (i & 2) ? 31 : (i & 4) ? 16 : 0});
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // The faces above run counter-clockwise seen from outside; the renderer culls
    // counter-clockwise (front) faces, so the triangles take the corners the other way round.
    for (const auto& f : faces) {
        // Each face splits along the diagonal from its first to its third corner. Swapping the
        // last two corners of both halves reverses the winding.
        m.triangles.push_back(KitAliasTriangle{1, {f[0], f[2], f[1]}});
        m.triangles.push_back(KitAliasTriangle{1, {f[0], f[3], f[2]}});
    }
    for (int frame = 0; frame < frame_count; ++frame) {
        KitAliasPose pose;
        pose.name = "frame" + std::to_string(frame);
        const float grow = float(frame);
        for (int i = 0; i < 8; ++i) {
            pose.vertices.push_back(KitVec3{(i & 1) ? maxs.x + grow : mins.x - grow,
                                            (i & 2) ? maxs.y + grow : mins.y - grow,
                                            (i & 4) ? maxs.z + grow : mins.z - grow});
        }
        m.frames.push_back(KitAliasFrame{false, {pose}, {}});
    }
    m.eye_position = KitVec3{0, 0, maxs.z * 0.75f};
    return m;
}
