// Scene rendering and renderer set-up (placeholder header: holds only what other modules need
// so far).
#pragma once

#include "foundation/mathlib.h"

// The view of the last rendered scene: its origin and axes (sound follows them).
extern Vector3 r_view_origin;
extern Vector3 r_view_forward;
extern Vector3 r_view_right;
extern Vector3 r_view_up;

void R_CreateNoTexture();
void R_Startup();

// The placeholder brush texture "notexture" (16 x 16, its four mip levels following the
// record at its offsets); null until the renderer set-up made it.
struct BrushTexture;
extern BrushTexture* r_notexture_mip;
