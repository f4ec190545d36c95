// Vector math: the engine's three-float vector, Euler angles to axis vectors (single and
// double precision), normalising, perpendicular frames, rotation about an axis, angle
// wrapping, box-against-plane classification, and the one safe float-to-int conversion.
// Angles are (pitch, yaw, roll) in degrees; positive pitch looks down.
// Owns the plane record of brush maps, which the box classification reads.
// Depends on: the system layer (fatal errors).
#pragma once

#include <cstdint>

// Positions, directions and Euler angles (pitch, yaw, roll) in degrees. Laid out as three
// consecutive floats, the same as a vector in the game program's globals and fields.
struct Vector3 {
    float x, y, z;

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
};
static_assert(sizeof(Vector3) == 3 * sizeof(float));

enum { PITCH = 0, YAW = 1, ROLL = 2 };

// A splitting plane of a brush map (the map loader fills them; collision, drawing and this
// module's box classification read them).
struct BrushPlane {
    Vector3 normal;
    float dist;
    uint8_t type;      // 0, 1, 2 axial on x, y, z; other values general
    uint8_t signbits;  // bit i set when normal[i] < 0
};

// Set by Math_InitConstants (they hold the right values from program start as well).
extern float math_deg_to_rad;        // pi/180 in single precision
extern double math_degrees_per_unit; // 360/65536: one step of a wrapped angle
extern double math_units_per_degree; // 65536/360

void Math_InitConstants();

// Truncates toward zero like a C cast, but defined for every input: NaN gives 0, values
// beyond the int range give INT_MIN or INT_MAX. Every float-to-int conversion of a value
// that may come from outside (files, messages, the game program) goes through it.
int Math_FloatToInt(double value);

inline float Math_Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Math_Add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 Math_Subtract(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 Math_Scale(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
// a + s * b
inline Vector3 Math_MultiplyAdd(const Vector3& a, float s, const Vector3& b)
{
    return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z};
}
inline Vector3 Math_Cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Math_Length(const Vector3& v);

// Single precision; forward is always written, right and up may be null (the roll terms
// are then not computed).
void Math_AnglesToAxes(const Vector3& angles, Vector3* forward, Vector3* right, Vector3* up);
// Double precision; the second vector is the left vector (the negated right). Any may be null.
void Math_AnglesToForwardLeftUp(const Vector3& angles, Vector3* forward, Vector3* left, Vector3* up);
// Scales to unit length in place and returns the former length; a zero vector stays zero
// and 0 is returned.
float Math_Normalize(Vector3* v);
// A right-handed frame (right, up, direction) around a unit direction.
void Math_PerpendicularPair(const Vector3& direction, Vector3* right, Vector3* up);
// The point turned by degrees about the unit axis through the origin (right-hand rule).
void Math_RotateAroundAxis(Vector3* out, const Vector3& axis, const Vector3& point, float degrees);
// An angle in [0, 360) quantised to 1/65536 of a turn (-10 gives 350).
float Math_WrapAngle(float degrees);

// 1: the box is in front of the plane, 2: behind it, 3: it crosses it. Sign bits outside
// 0..7 are fatal.
int BoxOnPlaneSide(const Vector3& mins, const Vector3& maxs, const BrushPlane* plane);
