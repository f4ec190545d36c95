// World surfaces and lightmaps: builds the coloured lightmaps of every brush model of a level
// into an atlas of 128 x 128 blocks, keeps them current under animated styles and dynamic
// lights (re-uploading only the changed rows of a block), walks the world's tree front to
// back to draw its visible surfaces, sends sky, liquid and mirror surfaces to chains of their
// own, and draws brush entities with their model effects and halo. Ordinary walls are drawn
// grouped by texture and lightmap block from vertex arrays once the walk has queued them. A
// texture with a texture script is drawn as the script's stage chain (replacement and animated
// textures, scroll, turbulence, vertex waves, blending and the stages' extras). Building needs
// no OpenGL context; drawing and uploading happen only while one exists.
// Depends on: the model table and brush records, the texture manager (texture numbers, bind),
// the video driver (context flag, multitexture entry points), the client (time, models, lights),
// the scene's frame state, the light styles and dynamic-light marks, the entity fragments, the
// texture scripts, the model effects and coronas, the sky and warp passes, the surface overlays
// and planting, cvars, the host (a full atlas ends the game), the platform's window layer (the
// entry point that points texture unit 1 at an array).
#pragma once

#include <cstdint>

#include "common/brush_model.h"  // LUXEL_SHIFT

struct BrushLeaf;
struct BrushSurface;
struct BrushTexture;
struct ConsoleVar;
struct RenderEntity;

// The lightmap atlas.
constexpr int MAX_LIGHTMAPS = 512;
constexpr int LIGHTMAP_BLOCK_WIDTH = 128;
constexpr int LIGHTMAP_BLOCK_HEIGHT = 128;
constexpr int LIGHTMAP_BYTES = 4;  // red, green, blue, alpha 255
// Floats per polygon vertex: x, y, z, texture s, t, lightmap s, t.
constexpr int VERTEXSIZE = 7;

// A surface's polygon, built on the hunk; verts points just past the record.
struct GlPoly {
    GlPoly* next;
    GlPoly* chain;  // the lightmap block's chain of this frame
    int flags;
    int numverts;
    float (*verts)[VERTEXSIZE];
};

// The changed rectangle of a block since its last upload.
struct LightmapRect {
    int l, t, w, h;
};

extern uint8_t lightmap_blocks[MAX_LIGHTMAPS][LIGHTMAP_BLOCK_HEIGHT * LIGHTMAP_BLOCK_WIDTH * LIGHTMAP_BYTES];
// The filled height of each column of each block: raised only by AllocBlock; cleared whole to
// start the atlas over.
extern int lightmap_allocated[MAX_LIGHTMAPS][LIGHTMAP_BLOCK_WIDTH];
extern int lightmap_modified[MAX_LIGHTMAPS];
extern LightmapRect lightmap_rectchange[MAX_LIGHTMAPS];
extern GlPoly* lightmap_polys[MAX_LIGHTMAPS];
// The first of the 512 consecutive texture numbers; 0 until reserved.
extern int lightmap_textures;
// r_visframecount (+ 1 each time the visible leaves are marked again) is scene state:
// render/render_state.h.
// 1: ordinary walls are queued by the walk and drawn grouped by texture and lightmap from
// vertex arrays; 0: each is drawn as the walk meets it, one polygon at a time (what the walk
// does anyway while gl_showpolys is on). The pictures are the same; tests compare the two.
extern int r_world_batching;

// The surface chains of one walk.
extern BrushSurface* skychain;
extern BrushSurface* waterchain;
extern BrushSurface* mirrorchain;

// Registered by the renderer set-up.
extern ConsoleVar r_dynamic, r_novis, r_mirroralpha, r_wateralpha, r_dosky;
extern ConsoleVar gl_keeptjunctions, gl_showpolys, gl_wireframe, gl_wireonly;
extern ConsoleVar gl_fbr, gl_dither, gl_caustics, gl_geocaustics, gl_detail;

void R_BuildAllLightmaps();
// The first block with room for w x h luxels, at its lowest run of columns (the leftmost of
// equals); a full atlas ends the game.
int AllocBlock(int w, int h, int* x, int* y);
void R_CreateFaceLightmap(BrushSurface* surface);
// Builds the surface's lightmap at dest (stride in luxels) from its samples, the current
// style values and the dynamic lights marked on it this frame.
void R_BuildLightMap(BrushSurface* surface, uint8_t* dest, int stride);
void R_BuildFacePolygon(BrushSurface* surface);
// The lightmap upkeep for one drawn polygon: chains it to its block and rebuilds the
// surface's lightmap when a style changed or dynamic light reached it now or last time.
void R_RenderDynamicLightmaps(BrushSurface* surface);
BrushTexture* R_TextureAnimation(BrushTexture* base);
void R_MarkVisibleLeaves();
void R_DrawWorldModel();
void R_DrawLiquidChain();
void R_DrawBrushEntity(RenderEntity* ent);

// Scripted surfaces: a brush texture with a texture script is drawn as its stage chain.
struct TextureScript;
// A stage's vertex at a time (host clock): the position, moved by its vertex wave, and the
// unit-0 texture coordinates, the stored s and t moved by its turbulence and scroll (a
// divisor of 0 counts as 1).
void R_ScriptStageVertex(const TextureScript* stage, const float* vert, double time, float xyz[3], float st[2]);
