// Second particle system (placeholder header: holds only what other modules need so far).
#pragma once

#include "foundation/mathlib.h"

void Part2_Spawn(const Vector3& point, int count, float size, float life, int kind);
void Part2_SpawnExplosion(const Vector3& point);
void Part2_SpawnPaleBlueSparks(const Vector3& point);
void Part2_SpawnBlueSparks(const Vector3& point);
