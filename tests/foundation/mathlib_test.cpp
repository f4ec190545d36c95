// Vector math: axis vectors of known angles, angle wrapping, frames and rotation, box
// against plane, and the float-to-int conversion that never goes undefined.
#include "foundation/mathlib.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "render/gl_model.h"

namespace {

// The components are compared one by one, so a failure names the axis that is off. The default
// tolerance absorbs float rounding from sines and cosines; a tolerance of 0 demands exact values.
// A failure is reported at these lines, which is why the tables below add a trace of the row.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST(MathAngles, AxesOfKnownAngles)
{
    // Angles are in degrees: x is pitch, y turns about the vertical z axis and z rolls about
    // forward. With all three at 0 the axes are forward +x, right -y and up +z, so a y of 90
    // swings forward to +y and right to +x.
    const struct {
        Vector3 angles, forward, right, up;
    } cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{90, 0, 0}, {0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  // positive pitch looks down
        {{0, 0, 90}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angles.x << " " << c.angles.y << " " << c.angles.z);
        Vector3 forward, right, up;
        Math_AnglesToAxes(c.angles, &forward, &right, &up);
        ExpectNear(forward, c.forward);
        ExpectNear(right, c.right);
        ExpectNear(up, c.up);

        // No axis can hold 9s, so an output left unwritten would show. The null pointers stand for
        // axes the caller does not want.
        Vector3 forward_only{9, 9, 9};
        Math_AnglesToAxes(c.angles, &forward_only, nullptr, nullptr);
        ExpectNear(forward_only, c.forward);

        // This variant returns left, the negated right: at zero angles right is (0, -1, 0) and
        // left is (0, 1, 0).
        Vector3 f2, left, u2;
        Math_AnglesToForwardLeftUp(c.angles, &f2, &left, &u2);
        ExpectNear(f2, c.forward);
        ExpectNear(left, Math_Scale(c.right, -1));
        ExpectNear(u2, c.up);
    }
}

TEST(MathAngles, AxesOfAnyAngleFormAFrame)
{
    const Vector3 angles[] = {{30, 45, 10}, {-80, 200, -35}, {12.5f, -170, 179}};
    for (const Vector3& a : angles) {
        Vector3 forward, right, up;
        Math_AnglesToAxes(a, &forward, &right, &up);
        EXPECT_NEAR(Math_Length(forward), 1, 1e-5);
        EXPECT_NEAR(Math_Dot(forward, right), 0, 1e-5);
        EXPECT_NEAR(Math_Dot(forward, up), 0, 1e-5);
        // The order of the factors fixes the handedness. At zero angles (1, 0, 0) x (0, 0, 1)
        // gives (0, -1, 0), which is right; swapped factors would give left.
        ExpectNear(Math_Cross(forward, up), right);
    }
}

TEST(MathAngles, WrapAngleQuantisesIntoOneTurn)
{
    // One step is 360 / 65536, about 0.0055 degrees. An input of 0.004 is about 0.73 of a step and
    // drops to 0, while 360 is a full 65536 steps and wraps to 0.
    const struct {
        float in, out;
    } cases[] = {
        {-10, 350}, {360, 0}, {-90, 270}, {0.004f, 0}, {45, 45}, {720 + 90, 90}, {NAN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_NEAR(Math_WrapAngle(c.in), c.out, 360.0 / 65536);  // within one step
    }
    const float huge = Math_WrapAngle(1e30f);  // saturates, still a valid angle
    // Just the half-open range is checked, since the exact angle depends on the saturated integer;
    // 360 itself must not come back.
    EXPECT_GE(huge, 0);
    EXPECT_LT(huge, 360);
}

TEST(MathVectors, NormalizeReturnsTheFormerLength)
{
    Vector3 v{3, 4, 0};
    EXPECT_FLOAT_EQ(Math_Normalize(&v), 5);
    ExpectNear(v, {0.6f, 0.8f, 0});
    // A zero vector has no direction. It must stay exactly zero and report length 0, as dividing
    // by that length would fill it with NaN.
    Vector3 zero{0, 0, 0};
    EXPECT_EQ(Math_Normalize(&zero), 0);
    ExpectNear(zero, {0, 0, 0}, 0);
}

TEST(MathVectors, PerpendicularPairIsAFrameForEveryDirection)
{
    // Three components of this size give length 1, as 3 * s * s = 1.
    const float s = 1 / std::sqrt(3.0f);
    // The last two are the directions whose shuffled seed is parallel to them.
    const Vector3 directions[] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0.6f, 0, 0.8f}, {s, s, -s}, {-s, -s, s}};
    for (const Vector3& f : directions) {
        SCOPED_TRACE(testing::Message() << f.x << " " << f.y << " " << f.z);
        Vector3 right, up;
        Math_PerpendicularPair(f, &right, &up);
        // Unit lengths and three zero dot products prove a frame, but not its handedness: swapping
        // right and up would pass as well.
        EXPECT_NEAR(Math_Length(right), 1, 1e-5);
        EXPECT_NEAR(Math_Length(up), 1, 1e-5);
        EXPECT_NEAR(Math_Dot(right, f), 0, 1e-5);
        EXPECT_NEAR(Math_Dot(up, f), 0, 1e-5);
        EXPECT_NEAR(Math_Dot(right, up), 0, 1e-5);
    }
}

TEST(MathVectors, RotateAroundAxisFollowsTheRightHandRule)
{
    // A turn of 120 degrees about (s, s, s) carries x to y, y to z and z to x, hence (1, 0, 0)
    // becomes (0, 1, 0). In the 180 degree row the 5 lies along the axis and stays.
    const float s = 1 / std::sqrt(3.0f);
    const struct {
        Vector3 axis, point;
        float degrees;
        Vector3 expected;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, 90, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, 90, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, 90, {1, 0, 0}},
        {{0, 0, 1}, {2, 0, 5}, 180, {-2, 0, 5}},
        {{s, s, s}, {1, 0, 0}, 120, {0, 1, 0}},
        {{0, 0, 1}, {1, 2, 3}, 0, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        Vector3 out;
        Math_RotateAroundAxis(&out, c.axis, c.point, c.degrees);
        ExpectNear(out, c.expected, 1e-5f);
    }
}

TEST(MathPlanes, BoxOnPlaneSide)
{
    // The last initialiser holds the sign bits of the normal: bit 0 for a negative x, bit 1 for a
    // negative y. They must agree with the normal, so -1 in x needs 1 and -0.8 in y needs 2.
    const BrushPlane along_x{{1, 0, 0}, 0, 0, 0};
    const BrushPlane against_x{{-1, 0, 0}, 0, 0, 1};
    const BrushPlane diagonal{{0.6f, -0.8f, 0}, 1, 3, 2};
    // Side 1 is in front, 2 behind and 3 both. For the first diagonal row the nearest corner gives
    // 0.6 * 10 + 0.8 * 9 = 13.2, beyond the distance 1, so the side is 1.
    const struct {
        const BrushPlane* plane;
        Vector3 mins, maxs;
        int side;
    } cases[] = {
        {&along_x, {1, -1, -1}, {2, 1, 1}, 1},
        {&along_x, {-2, -1, -1}, {-1, 1, 1}, 2},
        {&along_x, {-1, -1, -1}, {1, 1, 1}, 3},
        {&along_x, {-2, -1, -1}, {0, 1, 1}, 3},  // far corner on the plane, near corner behind
        {&along_x, {0, -1, -1}, {0, 1, 1}, 1},   // flat box lying in the plane
        {&against_x, {1, -1, -1}, {2, 1, 1}, 2},
        {&against_x, {-2, -1, -1}, {-1, 1, 1}, 1},
        {&diagonal, {10, -10, 0}, {11, -9, 1}, 1},
        {&diagonal, {-11, 9, 0}, {-10, 10, 1}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoxOnPlaneSide(c.mins, c.maxs, c.plane), c.side);
}

TEST(MathPlanesDeathTest, BadSignBitsAreFatal)
{
    // Three axes give sign bits from 0 to 7, so 8 is the first invalid value. The exit happens in
    // a child process and leaves the test run alive.
    const BrushPlane bad{{1, 0, 0}, 0, 0, 8};
    EXPECT_EXIT(BoxOnPlaneSide({0, 0, 0}, {1, 1, 1}, &bad), testing::ExitedWithCode(1),
                "BoxOnPlaneSide:  Bad signbits");
}

TEST(MathConversion, FloatToIntTruncatesAndSaturates)
{
    // 2147483647.9 truncates to INT_MAX without leaving the range, whereas 2147483648.0 is the
    // first value that has to saturate. The inputs are doubles because a float would round both to
    // the same number.
    const struct {
        double in;
        int out;
    } cases[] = {
        {2.7, 2}, {-2.7, -2}, {NAN, 0}, {1e10, INT_MAX}, {-1e10, INT_MIN}, {INFINITY, INT_MAX},
        {-INFINITY, INT_MIN}, {2147483647.9, INT_MAX}, {-2147483648.9, INT_MIN}, {2147483648.0, INT_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Math_FloatToInt(c.in), c.out);
    }
}
