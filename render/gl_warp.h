// Warped surfaces: sky and liquid faces cut into small polygons when a map loads, and liquid
// polygons drawn with a moving turbulence of their texture coordinates and an optional wave.
// Depends on: the brush records and the model being loaded, the surface polygons, the hunk,
// the host clock, cvars, the host (errors).
#pragma once

struct BrushSurface;

// Most vertices a face (or a piece of one) may have while it is cut.
constexpr int MAX_WARP_VERTS = 60;
// Entries of the turbulence table: entry i = 8 * sin(2 pi i / 256).
constexpr int TURBULENCE_SIZE = 256;
extern const float* r_turbulence;

// The turbulence table entry for a phase given in radians.
float R_Turbulence(double phase);
// The liquid's texture coordinates at a time.
void R_WarpCoords(float s, float t, double time, float* s_out, float* t_out);
// Cuts a polygon of numverts points (x, y, z each) into pieces and links them to the surface.
void R_SubdividePolygon(BrushSurface* surface, int numverts, const float* verts);
