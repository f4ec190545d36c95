// Coronas and entity halos (placeholder header: holds only what other modules need so far).
#pragma once

#include "foundation/mathlib.h"

void R_AddWhiteCorona(const Vector3& origin, float size, int type, float alpha);
// A corona with the corona texture in a colour (components 0..255).
void R_AddCorona(const Vector3& origin, int size, int type, int alpha, float red, float green, float blue);
// Draws the coronas queued this scene, and the halo of one entity.
struct RenderEntity;
void R_DrawCoronas();
void R_DrawEntityHalo(RenderEntity* ent);
