// Coronas and entity halos: a small fixed table of glowing view-facing squares that any part
// of the engine queues during a frame and the scene draws (and empties) once per view, hiding
// those whose centre the eye cannot see; and the untextured glow fan drawn around alias
// entities whose model has a glow radius. Main thread only.
// Depends on: the cvars, the haze particle textures (the corona texture), the client's trace
// (visibility), the scene's view axes, the texture manager, OpenGL (drawing only, and only
// with a context).
#pragma once

#include "foundation/mathlib.h"

#include <cstdint>

// Type of a corona: CORONA_ALWAYS skips the visibility test; any other value is tested.
enum CoronaType {
    CORONA_TESTED = 0,
    CORONA_ALWAYS = 2,
};

struct Corona {
    int used;          // 1 while the slot waits to be drawn
    Vector3 origin;
    int size;          // corners lie 0.75 x size from the centre along the view's up and right
    int type;          // CoronaType
    int alpha;         // only its low 8 bits reach the colour
    uint8_t red, green, blue;
    int texture;       // texture handle
};

// Slot 0 is never used, so at most CORONA_SLOTS - 1 coronas wait at a time.
constexpr int CORONA_SLOTS = 128;
extern Corona corona_table[CORONA_SLOTS];
// Coronas drawn and hidden by the last R_DrawCoronas (the scene's counters read them).
extern int corona_drawn, corona_hidden;

void R_ClearCoronas();
// The highest unused slot (127 down to 1); 0 when the table is full.
int R_FindFreeCorona();
// Queue a corona (colour components 0..255). A full table drops it silently.
void R_AddCoronaTextured(const Vector3& origin, int size, int type, int alpha, float red, float green, float blue,
                         int texture);
// A corona with the corona texture in a colour (components 0..255).
void R_AddCorona(const Vector3& origin, int size, int type, int alpha, float red, float green, float blue);
// A white corona; size and alpha are taken as whole numbers.
void R_AddWhiteCorona(const Vector3& origin, float size, int type, float alpha);

// Draws (and releases) the coronas queued since the last draw; once per rendered scene.
void R_DrawCoronas();
void R_DrawCorona(const Corona* corona);

// Draws the halo of one entity whose model has a glow radius, and the colour of its centre:
// R_EntityHaloColour gives 0 (nothing drawn) while the eye is inside the radius.
struct RenderEntity;
int R_EntityHaloColour(const RenderEntity* ent, float colour[3]);
void R_DrawEntityHalo(RenderEntity* ent);
