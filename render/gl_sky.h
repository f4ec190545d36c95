// Sky: the two scrolling layers of the classic sky, the six faces of a sky box and the
// "loadsky" command; the mist that surface drawing calls is declared here too (the overlay
// passes are gl_overlay.h's).
// Depends on: the texture manager, the video palette, the animated sky-box script, the
// server's sky and weather cvars, the host clock, the console and commands, the haze
// spawners, coronas, the client's electric bolt (through the renderer's call-up table), sound
// (thunder).
#pragma once

#include <cstdint>

#include "render/render_state.h"  // the sky's texture numbers

struct BrushSurface;

// Side of each classic sky layer; the source sky texture is twice as wide.
constexpr int SKY_LAYER_SIDE = 128;
// Characters of the sky-box name, the zero included; a longer name is cut.
constexpr int SKYBOX_NAME_SIZE = 64;

// The sky's texture numbers (skybox_textures, sky_solid_texture, sky_alpha_texture) are
// scene state: render/render_state.h.

// Splits a 256 x 128 sky texture into its solid and translucent layers and uploads them.
void R_SplitSkyTexture(const uint8_t* pixels, int bytes_per_pixel);
// The split alone: the solid layer (right half) and the translucent layer (left half) as
// 128 x 128 RGBA pixels each.
void R_BuildSkyLayers(const uint8_t* pixels, int bytes_per_pixel, uint32_t* solid, uint32_t* alpha);
// Cuts a sky or liquid face of the model being loaded into polygons for warping. The pieces of
// one map are counted from R_BeginWarpFaces: a map that would make more than MAX_WARP_PIECES
// (a face far larger than any level, or a tiny gl_subdivide_size) is refused with Host_Error
// rather than filling the hunk.
constexpr int MAX_WARP_PIECES = 32768;
void R_BeginWarpFaces();
void R_SubdivideWarpFace(BrushSurface* surface);
// Stores the sky-box name and loads its faces; an empty name clears it.
void R_ChangeSkybox(const char* name);
// Loads the six faces of the current name, falling back to the built-in faces.
void R_LoadSkyboxFaces();
// Forgets the current sky-box name (a new map starts without one).
void R_ClearSkyboxName();
// The current sky-box name ("" when none is set).
const char* R_SkyboxName();
struct BrushTexture;
struct Vector3;
// The classic sky layers over one sky surface, and over a chain of them. Each vertex also
// emits weather, over a sky box and without a GL context too.

void R_DrawClassicSky(BrushSurface* surface);
void R_DrawClassicSkyChain(BrushSurface* chain);
// The weather one sky vertex emits: rain, lightning, snow and fog columns, each by its cvar
// (r_autorain, r_autozing, r_autosnow, r_autolightday) or the texture's name.
void R_EmitSkyWeather(const BrushTexture* texture, const Vector3& vertex);
// The six sky-box faces around the view.
void R_DrawSkyCube();
// One liquid surface drawn warped, its texture already bound.
void R_EmitLiquidSurface(BrushSurface* surface);
// Rising mist over a drawn surface.
void R_SurfaceMistEffect(BrushSurface* surface);
// The console command "loadsky" [name].
void R_LoadskyCommand_f();
