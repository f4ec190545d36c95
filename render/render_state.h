// The renderer's scene state, with no code: the view of the last rendered scene (origin and
// axes, which sound follows), the view definition the scene is drawn from, the frame counters,
// the view leaf, the entity being drawn, the mirror-pass flags, the placeholder brush texture
// "notexture" and the sky's texture numbers. The renderer's units write it; the client, the
// view, the effects and sound read it. Defined in render/render_state.cpp, which holds nothing
// else.
// Depends on: vector math.
#pragma once

#include "foundation/mathlib.h"

struct BrushLeaf;
struct BrushTexture;
struct RenderEntity;

// The view of the last rendered scene: its origin and axes (sound follows them).
extern Vector3 r_view_origin;
extern Vector3 r_view_forward;
extern Vector3 r_view_right;
extern Vector3 r_view_up;

// The placeholder brush texture "notexture" (16 x 16, its four mip levels following the
// record at its offsets); null until the renderer set-up made it.
extern BrushTexture* r_notexture_mip;

// The view the scene is drawn from: its rectangle inside the 2-D screen, its fields of view,
// its origin and angles.
struct ViewDef {
    int vrect_x, vrect_y, vrect_width, vrect_height;
    float fov_x, fov_y;
    Vector3 origin;
    Vector3 angles;
};
extern ViewDef r_viewdef;

// Scene frame state the world surfaces, lights and fragments read and write.
extern int r_framecount;          // + 1 per scene
extern int r_visframecount;       // + 1 each time the visible leaves are marked again
extern BrushLeaf* r_viewleaf;     // the world leaf holding the view origin, null before a map
extern RenderEntity* current_entity;
extern int r_mirror_seen;         // a mirror surface was seen this scene
extern int r_mirror_pass;         // the mirror view is being drawn
extern int r_wireframe_pass;
extern int r_world_polys, r_entity_polys;

// The six sky-box face textures in the order rt, bk, lf, ft, up, dn (0: nothing visible).
extern int skybox_textures[6];
// The classic layers' texture numbers (0 until the first sky texture is split).
extern int sky_solid_texture;
extern int sky_alpha_texture;
