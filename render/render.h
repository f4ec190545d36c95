// The renderer's interface to the rest of the engine: what the client, the view, the sound
// and the screen call to set the renderer up, prepare a map, place entities and draw the 3-D
// view of a frame, and the scene state they read (the view's origin and axes, the view
// definition, the frame counters, the view leaf, the "notexture" record).
// Owns (across the renderer's units: gl_rmain.cpp the scene and its passes, gl_rmisc.cpp the
// set-up and new-map reset, gl_refrag.cpp the entity fragments, gl_mirror.cpp the mirror pass,
// gl_sprite.cpp the sprites, gl_crosshair.cpp the crosshair and sky-box scripts): the
// declarations below. The scene state itself (view, frame counters, view leaf, "notexture") is
// declared in render/render_state.h and defined in render_state.cpp, so that code which only
// reads it reaches none of the renderer's code. Depends on: vector math, the scene state.
#pragma once

#include "foundation/mathlib.h"
#include "render/gl_crosshair.h"  // the crosshair and sky-box scripts
#include "render/gl_refrag.h"  // R_PlaceEfrags, R_ReleaseEfrags
#include "render/render_state.h"  // the scene state declared with this interface

void R_CreateNoTexture();
void R_Startup();

// Map preparation and entity placement (called by the client).
struct RenderEntity;
void R_PrepareMap();
void R_TranslateSkin(int player_slot);
// One coloured line in the scene with texturing off.
void R_DrawColouredLine(const Vector3& start, const Vector3& end, float red, float green, float blue);

// Renders the 3-D view of a frame from r_viewdef (called by the view each frame).
void R_RenderView();

// 1 when the box lies wholly behind one of the four frustum planes.
int R_BoxOutsideFrustum(const Vector3& mins, const Vector3& maxs);

// Multiplies the model-view matrix by the entity's placement (yaw only when the flag is set).
void R_EntityTransform(RenderEntity* ent, int yaw_only);
// The mirror pass: draws every collected mirror, flips the projection for a mirror view and
// clears the buffers for a frame with mirrors.
void R_RenderMirror();
void R_MirrorFlip();
void R_ClearViewBuffers();
// Draws a sprite entity.
void R_DrawSpriteEntity(RenderEntity* ent);
