// Mirror views: world faces carrying the mirror flag, collected by the world pass while
// r_mirroralpha is below 1, are drawn as reflections. After the normal scene, each mirror's
// view is reflected in its plane and the scene drawn again into the far half of the depth range;
// the mirror face is then laid over it, translucent. Also the mirrored projection of a mirror
// view and the buffer clear that shares the depth range with the reflection. The reflection
// maths make no OpenGL calls, so they run headless.
// Depends on: the scene (view, flags, depth bounds, R_DrawScene), the world surfaces (the mirror
// chain), the client (visible entities, the player's own entity), the texture manager.
#pragma once

#include "foundation/mathlib.h"
#include "render/render.h"

struct BrushPlane;
struct BrushSurface;

// Mirrors drawn in one frame at most; faces past this are left out of the reflection pass.
constexpr int MAX_MIRRORS = 64;

// The plane of the mirror being drawn (null outside the mirror pass).
extern const BrushPlane* mirror_plane;

// How the mirror pass draws its scene (R_DrawScene; a test puts its own here).
extern void (*mirror_scene_drawer)();

// The view origin's signed distance to the plane.
float R_MirrorPlaneDistance(const BrushPlane& plane, const Vector3& point);

// The view reflected in a mirror plane: the origin and forward vector mirrored, and the view
// angles (degrees) of the reflected forward vector with the roll turned round.
struct MirrorView {
    Vector3 origin;
    Vector3 forward;
    Vector3 angles;
};
MirrorView R_ReflectView(const BrushPlane& plane, const Vector3& origin, const Vector3& forward, float roll);

// 1 when a mirror view of this plane flips the projection's y axis (a plane with a z
// component), 0 when it flips x.
int R_MirrorFlipsY(const BrushPlane& plane);

// The alpha the mirror face is laid over its reflection with (r_mirroralpha x 2/3).
float R_MirrorFaceAlpha();

// Adds the player's own entity to the visible list for the reflection, unless the list is full,
// the entity is unknown, or it is already there. 1 when added.
int R_MirrorAddViewEntity();

// Takes the frame's mirror faces off the world pass's chain into out (at most max), emptying the
// chain; faces without a plane are skipped. Returns the count.
int R_TakeMirrorFaces(BrushSurface** out, int max);

// R_RenderMirror, R_MirrorFlip and R_ClearViewBuffers are declared in render/render.h.
