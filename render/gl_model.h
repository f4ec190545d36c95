// Model table and brush-map records (placeholder header: holds only what other modules need so far).
#pragma once

#include <cstdint>

#include "foundation/mathlib.h"

// A splitting plane of a brush map.
struct BrushPlane {
    Vector3 normal;
    float dist;
    uint8_t type;      // from the file
    uint8_t signbits;  // bit i set when normal[i] < 0
};

// Start-up of the model table.
void Mod_Startup();
// Marks every map entry for reloading (before a new level).
void Mod_InvalidateAll();
