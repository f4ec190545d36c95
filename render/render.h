// The renderer's interface to the rest of the engine: what the client, the view, the sound
// and the screen call to set the renderer up, prepare a map, place entities and draw the 3-D
// view of a frame, and the scene state they read (the view's origin and axes, the view
// definition, the frame counters, the view leaf, the "notexture" record).
// Owns (across the renderer's units: gl_rmain.cpp the scene and its passes, gl_rmisc.cpp the
// set-up and new-map reset, gl_refrag.cpp the entity fragments, gl_mirror.cpp the mirror pass,
// gl_sprite.cpp the sprites, gl_crosshair.cpp the crosshair and sky-box scripts): the
// declarations below. Depends on: vector math.
#pragma once

#include "foundation/mathlib.h"

// The view of the last rendered scene: its origin and axes (sound follows them).
extern Vector3 r_view_origin;
extern Vector3 r_view_forward;
extern Vector3 r_view_right;
extern Vector3 r_view_up;

void R_CreateNoTexture();
void R_Startup();

// The placeholder brush texture "notexture" (16 x 16, its four mip levels following the
// record at its offsets); null until the renderer set-up made it.
struct BrushTexture;
extern BrushTexture* r_notexture_mip;

// Map preparation and entity placement (called by the client).
struct RenderEntity;
void R_PrepareMap();
void R_TranslateSkin(int player_slot);
void R_PlaceEfrags(RenderEntity* ent);
void R_ReleaseEfrags(RenderEntity* ent);
void R_ResetRskybox();
// One coloured line in the scene with texturing off.
void R_DrawColouredLine(const Vector3& start, const Vector3& end, float red, float green, float blue);

// The view the scene is drawn from: its rectangle inside the 2-D screen, its fields of view,
// its origin and angles.
struct ViewDef {
    int vrect_x, vrect_y, vrect_width, vrect_height;
    float fov_x, fov_y;
    Vector3 origin;
    Vector3 angles;
};
extern ViewDef r_viewdef;

// Renders the 3-D view of a frame from r_viewdef (called by the view each frame).
void R_RenderView();

// Scene frame state the world surfaces, lights and fragments read and write.
struct BrushLeaf;
extern int r_framecount;          // + 1 per scene
extern BrushLeaf* r_viewleaf;     // the world leaf holding the view origin, null before a map
extern RenderEntity* current_entity;
extern int r_mirror_seen;         // a mirror surface was seen this scene
extern int r_mirror_pass;         // the mirror view is being drawn
extern int r_wireframe_pass;
extern int r_world_polys, r_entity_polys;
// 1 when the box lies wholly behind one of the four frustum planes.
int R_BoxOutsideFrustum(const Vector3& mins, const Vector3& maxs);

// The crosshair and animated sky-box scripts, read by the 2-D start-up.
void R_LoadCrosshairScript();
void R_LoadRskyboxScript();
// Multiplies the model-view matrix by the entity's placement (yaw only when the flag is set).
void R_EntityTransform(RenderEntity* ent, int yaw_only);
// The mirror pass: draws every collected mirror, flips the projection for a mirror view and
// clears the buffers for a frame with mirrors.
void R_RenderMirror();
void R_MirrorFlip();
void R_ClearViewBuffers();
// Draws a sprite entity.
void R_DrawSpriteEntity(RenderEntity* ent);
