// Sky and warped surfaces (placeholder header: holds only what other modules need so far).
#pragma once

#include <cstdint>

struct BrushSurface;

// Splits a 256 x 128 sky texture into its solid and translucent layers and uploads them.
void R_SplitSkyTexture(const uint8_t* pixels, int bytes_per_pixel);
// Cuts a sky or liquid face of the model being loaded into polygons for warping.
void R_SubdivideWarpFace(BrushSurface* surface);
// Stores the sky-box name and loads its faces; an empty name clears it.
void R_ChangeSkybox(const char* name);
// Forgets the current sky-box name (a new map starts without one).
void R_ClearSkyboxName();
// The current sky-box name ("" when none is set).
const char* R_SkyboxName();
// The classic sky layers over a chain of sky surfaces (also emits the sky's weather).
void R_DrawClassicSkyChain(BrushSurface* chain);
// The six sky-box faces around the view.
void R_DrawSkyCube();
// One liquid surface drawn warped, its texture already bound.
void R_EmitLiquidSurface(BrushSurface* surface);
// Overlay passes over a drawn surface.
void R_DrawDetailPass(BrushSurface* surface);
void R_DrawGeoDetailPass(BrushSurface* surface);
void R_DrawShinyPass(BrushSurface* surface);
void R_SurfaceMistEffect(BrushSurface* surface);
void R_PlantGrass(BrushSurface* surface);
// The console command "loadsky" [name].
void R_LoadskyCommand_f();
