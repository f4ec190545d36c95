// Warped surfaces: sky and liquid faces cut into small polygons when a map loads, and liquid
// polygons drawn with a moving turbulence of their texture coordinates and an optional wave,
// emitting their mist, flames, implosions, bubbles and lava fire emitters as they are drawn.
// Depends on: the brush records and the model being loaded, the surface polygons, the hunk,
// the host clock, cvars (the server's weather set), the host (errors), the random generator,
// the haze spawners, the client's fire emitters (through the renderer's call-up table).
#pragma once

struct BrushSurface;
struct BrushTexture;
struct Vector3;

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

// What a liquid texture's name and flags make of it: its class ("*wate"... water and any other
// liquid, "*la" lava, "*te" teleport, "*lu" an emitter of the particle kind its fourth
// character names), its effect flags, and its tint when it has one.
struct LiquidClass {
    bool drawn;
    bool lava, tele, emitter;
    char emitter_kind;
    bool water_fx, lava_fx, tele_fx;
    bool tinted;
    int tint[3];
};
LiquidClass R_ClassifyLiquid(const BrushTexture* texture);
// The emissions of one liquid vertex from the emission point e.
void R_EmitLiquidEffects(const LiquidClass& liquid, const Vector3& e);
// Forgets the lava fire emitters placed so far (a new map may place r_autohell again).
void R_ResetLiquidEmitters();
