/*
 * Checks the vector, quaternion and matrix helpers against values worked out by hand or by a
 * second route through the same helpers. Points are rows multiplied from the left, so translation
 * sits in the last matrix row and a transform added later acts later. Translate and Scale build on
 * the matrix they are called on, while LookAt and SetShadow replace it. LookAt also reads the
 * global up vector, so tests that change it need the fixture that puts it back.
 */
#include "engine/math_matrix.h"
#include "engine/math_vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kTolerance = 1e-5f;

struct Row {
    float x, y, z, w;
};

// Column c of the result is the sum of in[k] * At(k, c). w is not divided out; callers that
// project do so themselves.
Row Transform(const Matrix4& m, Row p) {
    Row r{};
    float* out[4] = {&r.x, &r.y, &r.z, &r.w};
    const float in[4] = {p.x, p.y, p.z, p.w};
    for (int column = 0; column < 4; ++column) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += in[k] * m.At(k, column);
        *out[column] = sum;
    }
    return r;
}

void ExpectMatrixNear(const Matrix4& actual, const float (&expected)[16]) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected[i], kTolerance) << "element " << i;
}

// Exact, for results that should come from the same arithmetic; ExpectMatrixNear allows for
// rounding.
void ExpectMatricesEqual(const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a.m[i], b.m[i]) << "element " << i;
}

TEST(Vector3, LengthAndNormalize) {
    Vector3 v{3, 0, 4};
    EXPECT_FLOAT_EQ(v.Length(), 5.0f);
    v.Normalize();
    EXPECT_NEAR(v.x, 0.6f, kTolerance);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 0.8f, kTolerance);

    Vector3 zero;
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    v.Assign(1, 2, 3);
    EXPECT_EQ(v.z, 3.0f);
}

TEST(Quaternion, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
    Quaternion q{2, 0, 0, 0};
    q.Normalize();
    EXPECT_FLOAT_EQ(q.w, 1.0f);

    Quaternion general{1, 2, 3, 4};
    general.Normalize();
    EXPECT_NEAR(general.Length(), 1.0f, kTolerance);
    EXPECT_NEAR(general.z, 4.0f / std::sqrt(30.0f), kTolerance);

    // A zero quaternion has no direction; dividing by its length would give NaNs.
    Quaternion zero{0, 0, 0, 0};
    zero.Normalize();
    EXPECT_EQ(zero.w, 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);

    zero.SetIdentity();
    EXPECT_EQ(zero.w, 1.0f);
    EXPECT_EQ(zero.Length(), 1.0f);
}

TEST(Vector4, PlaneDotAndPoint) {
    Vector4 plane;
    plane.Set(0, 1, 0, -2);  // y = 2, normal +y
    // Normal times point plus the last component: 1 * 3 - 2 is 1, the height above the plane.
    EXPECT_FLOAT_EQ(plane.PlaneDot(5, 3, 1), 1.0f);
    EXPECT_FLOAT_EQ(plane.PlaneDot(0, 0, 0), -2.0f);
    Vector4 point;
    point.SetPoint(1, 2, 3);
    EXPECT_EQ(point.w, 1.0f);
}

TEST(AbsFloat, NegatesOnlyNegatives) {
    EXPECT_EQ(AbsFloat(-2.5f), 2.5f);
    EXPECT_EQ(AbsFloat(2.5f), 2.5f);
    EXPECT_EQ(AbsFloat(0.0f), 0.0f);
}

TEST(Matrix4, ConstructsAsIdentity) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrixNear(Matrix4(), identity);
    Matrix4 m;
    m.Translate(4, 5, 6);
    m.SetIdentity();
    ExpectMatrixNear(m, identity);
}

TEST(MultiplyMatrix, OutputMayAliasEitherInput) {
    Matrix4 a;
    Matrix4 b;
    // Small whole numbers keep the products exact in float, so the aliased results can be compared
    // for equality.
    for (int i = 0; i < 16; ++i) {
        a.m[i] = static_cast<float>(i + 1);
        b.m[i] = static_cast<float>((i * 7) % 5 - 2);
    }
    Matrix4 expected;
    EXPECT_EQ(MultiplyMatrix(&expected, &a, &b), &expected);
    EXPECT_FLOAT_EQ(expected.At(1, 2),
                    5 * b.At(0, 2) + 6 * b.At(1, 2) + 7 * b.At(2, 2) + 8 * b.At(3, 2));

    Matrix4 left = a;
    // Writing elements straight into the output would spoil inputs still to be read, here and in
    // the call below.
    EXPECT_EQ(MultiplyMatrix(&left, &left, &b), &left);
    ExpectMatricesEqual(left, expected);

    Matrix4 right = b;
    MultiplyMatrix(&right, &a, &right);
    ExpectMatricesEqual(right, expected);
}

TEST(Matrix4, ComposingAppliesEachNewTransformLast) {
    Matrix4 m;
    m.Translate(1, 2, 3);
    m.Scale(2, 2, 2);
    // The origin moves to (1, 2, 3) and is then doubled.
    const Row origin = Transform(m, {0, 0, 0, 1});
    EXPECT_FLOAT_EQ(origin.x, 2.0f);
    EXPECT_FLOAT_EQ(origin.y, 4.0f);
    EXPECT_FLOAT_EQ(origin.z, 6.0f);
    EXPECT_FLOAT_EQ(origin.w, 1.0f);

    Matrix4 n;
    n.Scale(2, 2, 2);
    n.Translate(1, 2, 3);
    // Scaled to (2, 2, 2) first, then moved by (1, 2, 3), which is not doubled.
    const Row moved = Transform(n, {1, 1, 1, 1});
    EXPECT_FLOAT_EQ(moved.x, 3.0f);
    EXPECT_FLOAT_EQ(moved.y, 4.0f);
    EXPECT_FLOAT_EQ(moved.z, 5.0f);
}

TEST(Matrix4, RotateBuildsTheEulerBlock) {
    const float t = 0.7f;
    const float c = std::cos(t), s = std::sin(t);
    {
        Matrix4 m;
        m.Rotate(0, 0, t);
        // The point (1, 0, 0) goes to (c, -s, 0), a turn by -t about z.
        const float expected[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ExpectMatrixNear(m, expected);
    }
    {
        Matrix4 m;
        m.Rotate(t, 0, 0);
        const float expected[16] = {1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1};
        ExpectMatrixNear(m, expected);
    }
    {
        Matrix4 m;
        m.Rotate(0, t, 0);
        const float expected[16] = {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1};
        ExpectMatrixNear(m, expected);
    }
    {
        // All three angles: the product of X by -x, Y by -y and Z by -z.
        const float x = 0.3f, y = -1.1f, z = 2.0f;
        Matrix4 rx, ry, rz, expected, combined;
        rx.Rotate(x, 0, 0);
        ry.Rotate(0, y, 0);
        rz.Rotate(0, 0, z);
        MultiplyMatrix(&expected, &rx, &ry);
        MultiplyMatrix(&expected, &expected, &rz);
        combined.Rotate(x, y, z);
        float values[16];
        for (int i = 0; i < 16; ++i) values[i] = expected.m[i];
        ExpectMatrixNear(combined, values);
    }
    {
        Matrix4 degrees, radians;
        degrees.RotateDegrees(30, 45, 60);
        // The factor is pi / 180. The exact comparison needs RotateDegrees to arrive at the same
        // floats.
        radians.Rotate(30 * 0.017453292f, 45 * 0.017453292f, 60 * 0.017453292f);
        ExpectMatricesEqual(degrees, radians);
    }
}

class LookAt : public testing::Test {
protected:
    // The up vector is global, so a test that sets it would otherwise change the views of later
    // ones.
    void TearDown() override { SetUpVector(0, -1, 0); }
};

TEST_F(LookAt, StartsWithUpVectorPointingDown) {
    EXPECT_EQ(g_upVector.x, 0.0f);
    EXPECT_EQ(g_upVector.y, -1.0f);
    EXPECT_EQ(g_upVector.z, 0.0f);
}

TEST_F(LookAt, AlongZMapsWorldAxesToViewAxes) {
    Matrix4 m;
    m.Scale(5, 5, 5);  // discarded
    m.LookAt({0, 0, -10}, {0, 0, 3}, 0);
    // The eye is 10 behind the origin, so the origin lands at view z 10. Up is (0, -1, 0), yet
    // world y stays view y: the up reference maps to view -y.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
    ExpectMatrixNear(m, expected);
}

TEST_F(LookAt, RollTurnsTheViewAboutItsDirection) {
    Matrix4 m;
    m.LookAt({0, 0, 0}, {0, 0, 1}, 90);
    const Row x = Transform(m, {1, 0, 0, 1});
    EXPECT_NEAR(x.x, 0.0f, kTolerance);
    EXPECT_NEAR(x.y, -1.0f, kTolerance);
    EXPECT_NEAR(x.z, 0.0f, kTolerance);
}

TEST_F(LookAt, UpParallelToDirectionTakesTheRotatedUpVector) {
    // Up (0, -1, 0) and direction (0, 1, 0): the up reference becomes (0, 0, -1).
    Matrix4 parallel;
    parallel.LookAt({0, 0, 0}, {0, 1, 0}, 0);
    // Setting the replacement by hand must give an equal matrix.
    SetUpVector(0, 0, -1);
    Matrix4 explicitUp;
    explicitUp.LookAt({0, 0, 0}, {0, 1, 0}, 0);
    ExpectMatricesEqual(parallel, explicitUp);
    const Row forward = Transform(parallel, {0, 1, 0, 1});
    EXPECT_NEAR(forward.z, 1.0f, kTolerance);
    // Parallel vectors have a zero cross product, and dividing that by its own length would give
    // NaN.
    for (float value : parallel.m) EXPECT_FALSE(std::isnan(value));
}

TEST_F(LookAt, DotProductAtTheThresholdKeepsTheUpVector) {
    // An up vector whose dot product with the direction is exactly 0.9999f.
    const float along = 0.9999f;
    const float across = std::sqrt(1.0f - along * along);
    SetUpVector(across, along, 0);
    // The direction is (0, 1, 0), so the dot product is the y of the up vector. A value a rounding
    // step away would test one side of the threshold and not the threshold itself.
    ASSERT_EQ(AbsFloat(g_upVector.x * 0 + g_upVector.y * 1 + g_upVector.z * 0), 0.9999f);
    Matrix4 kept;
    kept.LookAt({0, 0, 0}, {0, 1, 0}, 0);
    // The up reference made perpendicular to the direction is world x: it lands
    // on view -y, as (0, -1, 0) does for a view along z.
    const Row x = Transform(kept, {1, 0, 0, 1});
    // across is only about 0.014, so rounding is magnified and the tolerance is wider.
    EXPECT_NEAR(x.y, -1.0f, 1e-3f);
}

TEST(Matrix4, SetShadowProjectsOntoThePlane) {
    Matrix4 m;
    m.Translate(3, 3, 3);  // discarded
    m.SetShadow({0, 10, 0, 1}, {0, 1, 0, 0});
    // The light is 10 high and the point 5, so the ray from the light reaches y = 0 at twice the
    // sideways distance: x goes from 1 to 2.
    const Row p = Transform(m, {1, 5, 0, 1});
    ASSERT_NE(p.w, 0.0f);
    EXPECT_FLOAT_EQ(p.x / p.w, 2.0f);
    EXPECT_FLOAT_EQ(p.y / p.w, 0.0f);
    EXPECT_FLOAT_EQ(p.z / p.w, 0.0f);

    // A point on the plane stays where it is; a directional light casts along itself.
    const Row onPlane = Transform(m, {4, 0, -2, 1});
    EXPECT_FLOAT_EQ(onPlane.x / onPlane.w, 4.0f);
    EXPECT_FLOAT_EQ(onPlane.z / onPlane.w, -2.0f);
    // A w of 0 makes the light a direction. From height 3 along (1, -1, 0) the shadow falls 3 to
    // the side.
    m.SetShadow({1, -1, 0, 0}, {0, 1, 0, 0});
    const Row cast = Transform(m, {0, 3, 0, 1});
    EXPECT_FLOAT_EQ(cast.x / cast.w, 3.0f);
    EXPECT_FLOAT_EQ(cast.y / cast.w, 0.0f);
}

}  // namespace
