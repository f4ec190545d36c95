// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "render/draw.h"



#include "render/gl_model.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/vid.h"


void Terrain_Startup() {}


#include "render/gl_md3.h"
#include "render/gl_rscript.h"
#include "render/gl_sky.h"





// Terrain collision: no terrain is ever loaded yet, so every trace is left as it came.
void Terrain_ClipTrace(Edict*, const Vector3&, const Vector3&, const Vector3&, const Vector3&,
                       TraceResult*) {}
void R_DrawColouredLine(const Vector3&, const Vector3&, float, float, float) {}

void R_DrawDetailPass(BrushSurface*) {}
void R_DrawGeoDetailPass(BrushSurface*) {}
void R_DrawShinyPass(BrushSurface*) {}
void R_PlantGrass(BrushSurface*) {}
// The sky command and the crosshair and sky-box scripts, until the sky and the crosshair land.
// Sprite drawing and terrain drawing, until they land: nothing is drawn.
void R_DrawSpriteEntity(RenderEntity*) {}
void Terrain_Draw() {}
