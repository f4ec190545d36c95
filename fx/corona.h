// Coronas and entity halos (placeholder header: holds only what other modules need so far).
#pragma once

#include "foundation/mathlib.h"

void R_AddWhiteCorona(const Vector3& origin, float size, int type, float alpha);
