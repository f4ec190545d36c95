// Vector math: the engine's three-float vector and the numeric helpers built on it.
#pragma once

// Positions, directions and Euler angles (pitch, yaw, roll) in degrees. Laid out as three
// consecutive floats, the same as a vector in the game program's globals and fields.
struct Vector3 {
    float x, y, z;

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};
static_assert(sizeof(Vector3) == 3 * sizeof(float));
