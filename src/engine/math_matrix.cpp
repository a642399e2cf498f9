/*
 * Builds and composes 4 x 4 transforms. Rotate, Translate and Scale fill a small matrix and hand
 * it to PostMultiply, so a point meets the steps in the order of the calls. LookAt and SetShadow
 * instead overwrite whatever the matrix held. LookAt reads g_upVector when it runs, so SetUpVector
 * affects only later LookAt calls.
 */
#include "engine/math_matrix.h"

#include <cmath>

constinit Vector3 g_upVector{0.0f, -1.0f, 0.0f};

void SetUpVector(float x, float y, float z) {
    g_upVector.Set(x, y, z);
}

Matrix4* MultiplyMatrix(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    Matrix4 product;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a->At(row, k) * b->At(k, column);
            product.At(row, column) = sum;
        }
    }
    *out = product;
    return out;
}

namespace {

// M := M x X.
void PostMultiply(Matrix4& matrix, const Matrix4& x) {
    Matrix4 product;
    MultiplyMatrix(&product, &matrix, &x);
    matrix.Assign(product);
}

// The rotations about X by -x, about Y by -y and about Z by -z, in that order.
Matrix4 EulerRotation(float x, float y, float z) {
    // With z at 90 degrees and x and y at 0, the row vector (1, 0, 0) goes to (0, -1, 0).
    const float cx = std::cos(x), sx = std::sin(x);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cz = std::cos(z), sz = std::sin(z);
    Matrix4 r;
    r.At(0, 0) = cy * cz;
    r.At(0, 1) = -cy * sz;
    r.At(0, 2) = sy;
    r.At(1, 0) = sx * sy * cz + cx * sz;
    r.At(1, 1) = cx * cz - sx * sy * sz;
    r.At(1, 2) = -sx * cy;
    r.At(2, 0) = sx * sz - cx * sy * cz;
    r.At(2, 1) = cx * sy * sz + sx * cz;
    r.At(2, 2) = cx * cy;
    return r;
}

float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

void Matrix4::Rotate(float x, float y, float z) {
    PostMultiply(*this, EulerRotation(x, y, z));
}

void Matrix4::RotateDegrees(float x, float y, float z) {
    const float radiansPerDegree = 0.017453292f;
    Rotate(x * radiansPerDegree, y * radiansPerDegree, z * radiansPerDegree);
}

void Matrix4::Translate(float x, float y, float z) {
    Matrix4 t;
    t.At(3, 0) = x;
    t.At(3, 1) = y;
    t.At(3, 2) = z;
    PostMultiply(*this, t);
}

void Matrix4::Scale(float x, float y, float z) {
    Matrix4 s;
    s.At(0, 0) = x;
    s.At(1, 1) = y;
    s.At(2, 2) = z;
    PostMultiply(*this, s);
}

void Matrix4::LookAt(Vector3 eye, Vector3 direction, float rollDegrees) {
    Matrix4 toEye;
    toEye.Translate(-eye.x, -eye.y, -eye.z);

    Vector3 d = direction;
    d.Normalize();

    // An up reference (nearly) parallel to the viewing direction cannot give a
    // perpendicular axis; its components rotated cyclically can.
    Vector3 up = g_upVector;
    float upDotD = Dot(up, d);
    if (AbsFloat(upDotD) > 0.9999f) {
        up = Vector3{g_upVector.z, g_upVector.x, g_upVector.y};
        upDotD = Dot(up, d);
    }

    // Taking out the part of up that lies along d leaves v at right angles to d; w = d x v
    // completes the axes.
    Vector3 v{up.x - upDotD * d.x, up.y - upDotD * d.y, up.z - upDotD * d.z};
    v.Normalize();
    Vector3 w{d.y * v.z - d.z * v.y, d.z * v.x - d.x * v.z, d.x * v.y - d.y * v.x};
    w.Normalize();

    Matrix4 basis;
    basis.At(0, 0) = v.x;
    basis.At(0, 1) = w.x;
    basis.At(0, 2) = d.x;
    basis.At(1, 0) = v.y;
    basis.At(1, 1) = w.y;
    basis.At(1, 2) = d.y;
    basis.At(2, 0) = v.z;
    basis.At(2, 1) = w.z;
    basis.At(2, 2) = d.z;

    MultiplyMatrix(this, &toEye, &basis);
    // The columns are v, w, d so far; the extra 90 degrees turn them into w, -v, d. For an eye at
    // the origin, d = (0, 0, 1) and the starting up reference, roll 0 gives the identity.
    RotateDegrees(0.0f, 0.0f, rollDegrees + 90.0f);
}

void Matrix4::SetShadow(Vector4 light, Vector4 plane) {
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    const float l[4] = {light.x, light.y, light.z, light.w};
    const float d = p[0] * l[0] + p[1] * l[1] + p[2] * l[2] + p[3] * l[3];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // A row point q becomes d * q - (q . plane) * light. Light (0, 10, 0, 1) and plane y =
            // 0 send (1, 5, 0, 1) to (10, 0, 0, 5), which is (2, 0, 0) after division by w.
            At(row, column) = (row == column ? d : 0.0f) - p[row] * l[column];
        }
    }
}
