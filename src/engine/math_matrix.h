// The engine's 4 x 4 matrix and the global up reference of its camera matrix.
//
// Matrices are row-major (element = row * 4 + column), the layout Direct3D 9
// uses, and transform row vectors: p' = p x M, translation in row 3. Applying
// A and then B is A x B, so every composing operation post-multiplies.
#pragma once

#include "engine/math_vector.h"

struct Matrix4 {
    constexpr Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}

    void SetIdentity() { *this = Matrix4(); }
    void Assign(const Matrix4& other) { *this = other; }

    // M := M x R: rotation by Euler angles in radians (Rotate) or degrees.
    void Rotate(float x, float y, float z);
    void RotateDegrees(float x, float y, float z);
    // M := M x T and M := M x S.
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);

    // Replaces M with a left-handed camera matrix: eye point, viewing direction
    // and roll about the viewing direction in degrees, up taken from g_upVector.
    void LookAt(Vector3 eye, Vector3 direction, float rollDegrees);

    // Replaces M with the projection of points from the light (w = 1 for a
    // point, 0 for a direction) onto the plane (a, b, c, d).
    void SetShadow(Vector4 light, Vector4 plane);

    float& At(int row, int column) { return m[row * 4 + column]; }
    float At(int row, int column) const { return m[row * 4 + column]; }

    float m[16];
};

// out := a x b. The product is gathered first, so out may be a or b.
Matrix4* MultiplyMatrix(Matrix4* out, const Matrix4* a, const Matrix4* b);

// The up reference of Matrix4::LookAt. It starts as (0, -1, 0): with that value
// the view's y axis follows world +y, and the view transform flips y again on
// its way to the device. Constant-initialised, so it holds its value before any
// other static initialiser runs.
extern Vector3 g_upVector;

void SetUpVector(float x, float y, float z);
