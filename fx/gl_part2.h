// Second particle system (placeholder header: holds only what other modules need so far).
#pragma once

#include "foundation/mathlib.h"

void Part2_Spawn(const Vector3& point, int count, float size, float life, int kind);
void Part2_SpawnExplosion(const Vector3& point);
void Part2_SpawnPaleBlueSparks(const Vector3& point);
void Part2_SpawnBlueSparks(const Vector3& point);
// One two-point streak record from start to end; the colour is 0..1 per component.
void Part2_SpawnStreak(const Vector3& start, const Vector3& end, float life, float size, float red, float green,
                       float blue);
// Start-up (pool and textures), the new-map clear and the once-per-view update and draw.
void Part2_Init();
void Part2_Clear();
void Part2_Frame();
