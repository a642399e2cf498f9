// The D3DX matrix functions: row vectors, row-major matrices.
#include <cmath>

#include "platform/d3dx9/d3dx9_api.h"

// Each element is a row of pM1 times a column of pM2, so with row vectors the product applies pM1
// first and pM2 second.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2) {
    D3DXMATRIX product{};  // computed aside, so the output may be an input
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += pM1->m[row][k] * pM2->m[k][column];
            product.m[row][column] = sum;
        }
    }
    *pOut = product;
    return pOut;
}

// Returns null for a matrix that has no inverse, leaving both outputs untouched. pDeterminant is
// optional, and pOut may be pM because the result is built in a local first.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* pOut, float* pDeterminant, const D3DXMATRIX* pM) {
    // Adjugate over determinant, from the 2x2 minors of the top and bottom row pairs.
    const auto& a = pM->m;
    // The s values are the minors of rows 0 and 1, the c values those of rows 2 and 3. Double
    // precision matters: a diagonal of four 1e-12 has determinant 1e-48, which a float would flush
    // to zero.
    const double s0 = double(a[0][0]) * a[1][1] - double(a[1][0]) * a[0][1];
    const double s1 = double(a[0][0]) * a[1][2] - double(a[1][0]) * a[0][2];
    const double s2 = double(a[0][0]) * a[1][3] - double(a[1][0]) * a[0][3];
    const double s3 = double(a[0][1]) * a[1][2] - double(a[1][1]) * a[0][2];
    const double s4 = double(a[0][1]) * a[1][3] - double(a[1][1]) * a[0][3];
    const double s5 = double(a[0][2]) * a[1][3] - double(a[1][2]) * a[0][3];
    const double c5 = double(a[2][2]) * a[3][3] - double(a[3][2]) * a[2][3];
    const double c4 = double(a[2][1]) * a[3][3] - double(a[3][1]) * a[2][3];
    const double c3 = double(a[2][1]) * a[3][2] - double(a[3][1]) * a[2][2];
    const double c2 = double(a[2][0]) * a[3][3] - double(a[3][0]) * a[2][3];
    const double c1 = double(a[2][0]) * a[3][2] - double(a[3][0]) * a[2][2];
    const double c0 = double(a[2][0]) * a[3][1] - double(a[3][0]) * a[2][1];
    const double determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Products of four finite floats stay well inside the range of a double, so a determinant that
    // is not finite comes from an infinity or NaN in the input.
    if (determinant == 0.0 || !std::isfinite(determinant)) return nullptr;
    const double k = 1.0 / determinant;

    D3DXMATRIX inverse;
    auto& b = inverse.m;
    // The cofactors are already transposed here. For a translation with bottom row 2, 3, 4, 1 the
    // minors are s0 = 1, c5 = 1, c3 = -3, c1 = -2 and the rest 0; the determinant is 1 and the
    // bottom row comes out as -2, -3, -4, 1.
    b[0][0] = float((a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k);
    b[0][1] = float((-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k);
    b[0][2] = float((a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k);
    b[0][3] = float((-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k);
    b[1][0] = float((-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k);
    b[1][1] = float((a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k);
    b[1][2] = float((-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k);
    b[1][3] = float((a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k);
    b[2][0] = float((a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k);
    b[2][1] = float((-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k);
    b[2][2] = float((a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k);
    b[2][3] = float((-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k);
    b[3][0] = float((-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k);
    b[3][1] = float((a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k);
    b[3][2] = float((-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k);
    b[3][3] = float((a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k);
    if (pDeterminant != nullptr) *pDeterminant = float(determinant);
    *pOut = inverse;
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn,
                                              float zf) {
    // fovy is the full vertical angle in radians: a quarter turn gives yScale 1, and Aspect 2 then
    // gives xScale 0.5. Aspect must not be zero, and zn and zf must differ.
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / Aspect;
    *pOut = D3DXMATRIX{};
    pOut->_11 = xScale;
    pOut->_22 = yScale;
    // Depth maps to 0 at zn and 1 at zf after the divide by w, which _34 makes equal to the view
    // z. With zn 1 and zf 101, _33 is 1.01 and _43 is -1.01: z = 1 gives 0, z = 101 gives 101 /
    // 101 = 1.
    pOut->_33 = zf / (zf - zn);
    pOut->_34 = 1.0f;
    pOut->_43 = -zn * zf / (zf - zn);
    return pOut;
}
