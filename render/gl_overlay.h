// Surface overlays and planting: the passes laid over a brush surface that was just drawn
// (detail, geodetail, shiny, environment map, blue tint), each blending one more texture into
// the surface's pixels, and the models planted at a surface's corners for one frame (the grass
// model on "grx_" surfaces, a texture script's grass models).
// Every pass sets the blending, texture environment and colour it needs and hands back
// source-alpha blending (switched off again when it was off), replace and white.
// Depends on: the brush records and surface polygons, the texture manager (the overlay
// textures other start-ups loaded, found by name), the 2-D start-up's shiny texture, the
// turbulence table, the model table, the client state (time), the client's effect entities
// (through the renderer's call-up table), the scene (frame
// counter, saved view matrix), cvars, OpenGL (passes only, and only with a context).
#pragma once

#include <cstdint>

struct BrushSurface;
struct ModelRecord;

// The images the passes and the planting look for.
constexpr const char* OVERLAY_DETAIL_TEXTURE = "textures/brasmund_detail.pcx";
constexpr const char* OVERLAY_GEODETAIL_TEXTURE = "textures/brasmund_geodetail.tga";
constexpr const char* OVERLAY_GRASS_MODEL = "textures/grass.mdl";

// The overlay passes over every polygon of a surface.
void R_DrawDetailPass(BrushSurface* surface);
void R_DrawGeoDetailPass(BrushSurface* surface);
void R_DrawShinyPass(BrushSurface* surface);
void R_DrawEnvMapPass(BrushSurface* surface);
void R_DrawBlueTintPass(BrushSurface* surface, int texture, float scale);

// Plants the grass model at the surface's corners (r_autograss, r_grassdensity).
void R_PlantGrass(BrushSurface* surface);
// Plants a model at the surface's corners where the model's seed passes the threshold.
void R_PlantSurfaceModels(BrushSurface* surface, ModelRecord* model, float threshold);

// Pieces of the planting that make no OpenGL calls.
// value mod divisor in 0..divisor - 1 (0 for a divisor of 0 or less).
int R_NonNegativeModulo(int64_t value, int divisor);
// The frame a planted model shows at a client time: the seed picks the phase, speed the
// frames per second; always inside 0..frames - 1 (0 without frames).
int R_PlantedFrame(double client_time, float speed, int64_t seed, int frames);
// The grass model when it is loaded, else null.
ModelRecord* R_GrassModel();
