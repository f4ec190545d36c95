// Vector math. The angle-to-axes conversion is the hot path (every entity and particle system
// each frame) and stays in single precision; the forward-left-up variant is for the client's
// traces through rotated brush models, which want doubles and the left vector.
#include "foundation/mathlib.h"

#include <climits>
#include <cmath>

#include "foundation/sys.h"

namespace {
constexpr float DEG_TO_RAD_F = 3.14159265358979323846f / 180.0f;
constexpr double DEG_TO_RAD_D = 0.017453292519943295;
constexpr double DEGREES_PER_UNIT = 360.0 / 65536.0;
constexpr double UNITS_PER_DEGREE = 65536.0 / 360.0;
}  // namespace

float math_deg_to_rad = DEG_TO_RAD_F;
double math_degrees_per_unit = DEGREES_PER_UNIT;
double math_units_per_degree = UNITS_PER_DEGREE;

void Math_InitConstants()
{
    math_deg_to_rad = DEG_TO_RAD_F;
    math_degrees_per_unit = DEGREES_PER_UNIT;
    math_units_per_degree = UNITS_PER_DEGREE;
}

int Math_FloatToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return INT_MAX;
    // Anything above -2147483649 truncates to INT_MIN or more.
    if (value <= -2147483649.0)
        return INT_MIN;
    return static_cast<int>(value);
}

float Math_Length(const Vector3& v)
{
    return std::sqrt(Math_Dot(v, v));
}

void Math_AnglesToAxes(const Vector3& angles, Vector3* forward, Vector3* right, Vector3* up)
{
    const float yaw = angles[YAW] * math_deg_to_rad;
    const float pitch = angles[PITCH] * math_deg_to_rad;
    const float sy = std::sin(yaw), cy = std::cos(yaw);
    const float sp = std::sin(pitch), cp = std::cos(pitch);

    *forward = {cp * cy, cp * sy, -sp};
    if (!right && !up)
        return;

    const float roll = angles[ROLL] * math_deg_to_rad;
    const float sr = std::sin(roll), cr = std::cos(roll);
    if (right)
        *right = {-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp};
    if (up)
        *up = {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp};
}

void Math_AnglesToForwardLeftUp(const Vector3& angles, Vector3* forward, Vector3* left, Vector3* up)
{
    const double yaw = angles[YAW] * DEG_TO_RAD_D;
    const double pitch = angles[PITCH] * DEG_TO_RAD_D;
    const double roll = angles[ROLL] * DEG_TO_RAD_D;
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    const double sr = std::sin(roll), cr = std::cos(roll);

    if (forward)
        *forward = {float(cp * cy), float(cp * sy), float(-sp)};
    if (left)
        *left = {float(sr * sp * cy - cr * sy), float(sr * sp * sy + cr * cy), float(sr * cp)};
    if (up)
        *up = {float(cr * sp * cy + sr * sy), float(cr * sp * sy - sr * cy), float(cr * cp)};
}

float Math_Normalize(Vector3* v)
{
    const float length = Math_Length(*v);
    if (length != 0.0f) {
        const float inverse = 1.0f / length;
        *v = Math_Scale(*v, inverse);
    }
    return length;
}

void Math_PerpendicularPair(const Vector3& direction, Vector3* right, Vector3* up)
{
    const Vector3& f = direction;
    // The seed is f with its components shuffled and one negated. For the directions
    // +-(1, 1, -1)/sqrt(3) the seed is parallel to f and nothing is left after removing the
    // projection, which would give a zero frame; there the seed becomes the unit axis of
    // f's smallest component instead, which is never parallel to a unit vector.
    Vector3 seed = {f.z, -f.x, f.y};
    Vector3 r = Math_MultiplyAdd(seed, -Math_Dot(seed, f), f);
    if (Math_Normalize(&r) < 1e-4f) {
        const float ax = std::fabs(f.x), ay = std::fabs(f.y), az = std::fabs(f.z);
        if (ax <= ay && ax <= az)
            seed = {1, 0, 0};
        else if (ay <= az)
            seed = {0, 1, 0};
        else
            seed = {0, 0, 1};
        r = Math_MultiplyAdd(seed, -Math_Dot(seed, f), f);
        Math_Normalize(&r);
    }
    *right = r;
    *up = Math_Cross(r, f);
}

void Math_RotateAroundAxis(Vector3* out, const Vector3& axis, const Vector3& point, float degrees)
{
    Vector3 right, up;
    Math_PerpendicularPair(axis, &right, &up);

    // m has the columns right, up, axis; z turns about the third coordinate. (right, up,
    // axis) is a left-handed frame, so m z m-transposed turns by the right-hand rule.
    const float m[3][3] = {
        {right.x, up.x, axis.x},
        {right.y, up.y, axis.y},
        {right.z, up.z, axis.z},
    };
    const float a = degrees * math_deg_to_rad;
    const float c = std::cos(a), s = std::sin(a);
    const float z[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};

    float mz[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            mz[i][j] = m[i][0] * z[0][j] + m[i][1] * z[1][j] + m[i][2] * z[2][j];
    float rot[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rot[i][j] = mz[i][0] * m[j][0] + mz[i][1] * m[j][1] + mz[i][2] * m[j][2];

    Vector3 result;
    for (int i = 0; i < 3; ++i)
        result[i] = rot[i][0] * point.x + rot[i][1] * point.y + rot[i][2] * point.z;
    *out = result;
}

float Math_WrapAngle(float degrees)
{
    return static_cast<float>(math_degrees_per_unit *
                              (Math_FloatToInt(degrees * math_units_per_degree) & 65535));
}

int BoxOnPlaneSide(const Vector3& mins, const Vector3& maxs, const BrushPlane* plane)
{
    if (plane->signbits > 7)
        SysWin_FatalError("BoxOnPlaneSide:  Bad signbits");

    // Per axis, the corner farthest along the normal takes maxs where the normal is
    // positive; the near corner takes the other bound.
    Vector3 far_corner, near_corner;
    for (int i = 0; i < 3; ++i) {
        const bool negative = (plane->signbits >> i) & 1;
        far_corner[i] = negative ? mins[i] : maxs[i];
        near_corner[i] = negative ? maxs[i] : mins[i];
    }
    const float dist1 = Math_Dot(plane->normal, far_corner);
    const float dist2 = Math_Dot(plane->normal, near_corner);

    int sides = 0;
    if (dist1 >= plane->dist)
        sides = 1;
    if (dist2 < plane->dist)
        sides |= 2;
    return sides;
}
