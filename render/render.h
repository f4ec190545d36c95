// Scene rendering and renderer set-up (placeholder header: holds only what other modules need
// so far).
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

// The crosshair and animated sky-box scripts, read by the 2-D start-up.
void R_LoadCrosshairScript();
void R_LoadRskyboxScript();
