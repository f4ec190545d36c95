// The renderer's scene state: defines what render/render_state.h declares, and nothing else,
// so that reading it reaches none of the renderer's code.
// Depends on: the scene state header only.
#include "render/render_state.h"

ViewDef r_viewdef;
Vector3 r_view_origin = {0, 0, 0};
Vector3 r_view_forward = {0, 0, 0};
Vector3 r_view_right = {0, 0, 0};
Vector3 r_view_up = {0, 0, 0};
int r_framecount = 0;
int r_visframecount = 0;
BrushLeaf* r_viewleaf = nullptr;
RenderEntity* current_entity = nullptr;
int r_mirror_seen = 0;
int r_mirror_pass = 0;
int r_wireframe_pass = 0;
int r_world_polys = 0, r_entity_polys = 0;
BrushTexture* r_notexture_mip = nullptr;
int skybox_textures[6];
int sky_solid_texture = 0;
int sky_alpha_texture = 0;
