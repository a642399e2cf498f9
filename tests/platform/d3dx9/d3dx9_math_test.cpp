// The D3DX matrix functions against results worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3dx9/d3dx9_api.h"

namespace {

// Compares matrix results element by element with hand-made matrices. Matrix() fills row by row,
// leaves missing elements zero and must be given at most 16 values; ExpectNear() does the
// comparing. The shared constants kA and kB feed the multiply and inverse tests, which work on
// copies when a function writes over its own input.
D3DXMATRIX Matrix(std::initializer_list<float> values) {
    D3DXMATRIX m{};
    int i = 0;
    for (float v : values) {
        m.m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

// The tolerance is absolute, and 0 demands equal values.
void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "at " << r << "," << c;
    }
}

// Determinant 1 x 1 x 2 x 1 = 2, with a translation of 3 in the last row, as row vectors need.
const D3DXMATRIX kA = Matrix({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 3, 0, 0, 1});
// Swaps x and y and moves z by 5. The order of multiplication shows: the last row of A x B is 0 3
// 5 1, that of B x A is 3 0 10 1.
const D3DXMATRIX kB = Matrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1});
// A x B by hand: rows of A times columns of B.
const D3DXMATRIX kAB = Matrix({2, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 3, 5, 1});

TEST(D3dxMatrix, MultiplyWithAndWithoutAliasing) {
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &kA, &kB), &out);
    ExpectNear(out, kAB);
    D3DXMATRIX a = kA;
    D3DXMatrixMultiply(&a, &a, &kB);  // out is the first input
    ExpectNear(a, kAB);
    // Writing rows straight into b would destroy B's first row while later rows of the product
    // still need it.
    D3DXMATRIX b = kB;
    D3DXMatrixMultiply(&b, &kA, &b);  // out is the second input
    ExpectNear(b, kAB);
}

TEST(D3dxMatrix, InverseWithDeterminantAndAliasing) {
    D3DXMATRIX inverse;
    float determinant = 0.0f;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &kA), &inverse);
    EXPECT_FLOAT_EQ(determinant, 2.0f);
    // By hand: the inverse of A.
    ExpectNear(inverse, Matrix({1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, -3, 6, 0, 1}));
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &kA, &inverse);
    ExpectNear(product, Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    D3DXMATRIX same = kB;
    // The determinant pointer is optional, and the input may be the output.
    ASSERT_EQ(D3DXMatrixInverse(&same, nullptr, &same), &same);
    ExpectNear(same, Matrix({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}));
}

TEST(D3dxMatrix, SingularInverseIsNullAndWritesNothing) {
    // The second row is twice the first, so the determinant is 0.
    const D3DXMATRIX singular = Matrix({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    D3DXMATRIX out = kB;
    float determinant = 42.0f;
    EXPECT_EQ(D3DXMatrixInverse(&out, &determinant, &singular), nullptr);
    ExpectNear(out, kB, 0.0f);
    EXPECT_EQ(determinant, 42.0f);
    const D3DXMATRIX zero{};
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
}

TEST(D3dxMatrix, PerspectiveFovLH) {
    D3DXMATRIX out;
    // All bits set makes each float a NaN, which fails any comparison, so an element left
    // unwritten is caught.
    std::memset(&out, 0xFF, sizeof(out));
    // A 90 degree field at aspect 2: yScale 1, xScale 0.5; depth 1 to 11.
    ASSERT_EQ(D3DXMatrixPerspectiveFovLH(&out, float(M_PI / 2), 2.0f, 1.0f, 11.0f), &out);
    // 11 / (11 - 1) = 1.1, and -1 x 1.1 = -1.1. Depth 1 then maps to 0, and depth 11 to (12.1 -
    // 1.1) / 11 = 1.
    ExpectNear(out, Matrix({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0}));
}

TEST(D3dxMatrix, LaidOutAsD3dMatrix) {
    static_assert(sizeof(D3DXMATRIX) == sizeof(D3DMATRIX));
    D3DXMATRIX m = kA;
    // Indices in m(r, c) count from 0 and the named members from 1, so (3, 0) is _41.
    EXPECT_EQ(m(3, 0), m._41);
    EXPECT_EQ(&m(1, 2), &m.m[1][2]);
}

}  // namespace
