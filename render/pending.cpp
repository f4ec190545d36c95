// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "render/draw.h"



#include "render/gl_model.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/vid.h"

Vector3 r_view_origin = {0, 0, 0};
Vector3 r_view_forward = {0, 0, 0};
Vector3 r_view_right = {0, 0, 0};
Vector3 r_view_up = {0, 0, 0};

void Terrain_Startup() {}


#include "render/gl_md3.h"
#include "render/gl_rscript.h"
#include "render/gl_sky.h"





// Terrain collision: no terrain is ever loaded yet, so every trace is left as it came.
void Terrain_ClipTrace(Edict*, const Vector3&, const Vector3&, const Vector3&, const Vector3&,
                       TraceResult*) {}
void R_DrawColouredLine(const Vector3&, const Vector3&, float, float, float) {}

// The 2-D layer's and scene's entry points the screen update calls.
ViewDef r_viewdef;
// Until the scene renderer lands the 3-D view draws nothing.
void R_RenderView() {}
// Scene frame state and the frustum test, until the scene renderer lands.
int r_framecount = 0;
BrushLeaf* r_viewleaf = nullptr;
RenderEntity* current_entity = nullptr;
int r_mirror_seen = 0;
int r_mirror_pass = 0;
int r_wireframe_pass = 0;
int r_world_polys = 0, r_entity_polys = 0;
int R_BoxOutsideFrustum(const Vector3&, const Vector3&) { return 0; }
void R_DrawDetailPass(BrushSurface*) {}
void R_DrawGeoDetailPass(BrushSurface*) {}
void R_DrawShinyPass(BrushSurface*) {}
void R_SurfaceMistEffect(BrushSurface*) {}
void R_PlantGrass(BrushSurface*) {}
// The sky command and the crosshair and sky-box scripts, until the sky and the crosshair land.
// The entity placement of the scene renderer, until it lands: the model is drawn untransformed.
void R_EntityTransform(RenderEntity*, int) {}
