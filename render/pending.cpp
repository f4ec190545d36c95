// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "render/draw.h"



#include "render/gl_model.h"
#include "render/gl_screen.h"
#include "render/render.h"
#include "render/vid.h"


#include "render/gl_md3.h"
#include "render/gl_rscript.h"
#include "render/gl_sky.h"






void R_SurfaceMistEffect(BrushSurface*) {}
// The sky command and the crosshair and sky-box scripts, until the sky and the crosshair land.
