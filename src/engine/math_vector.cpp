/*
 * Computes Euclidean lengths and normalises vectors and quaternions in place.
 */
#include "engine/math_vector.h"

#include <cmath>

float Vector3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void Vector3::Normalize() {
    const float length = Length();
    if (!(length > 0.0f)) return;  // zero or NaN: nothing sensible to scale by
    const float factor = 1.0f / length;
    x *= factor;
    y *= factor;
    z *= factor;
}

float Quaternion::Length() const {
    return std::sqrt(w * w + x * x + y * y + z * z);
}

void Quaternion::Normalize() {
    const float length = Length();
    // Written as a negated test so that a NaN length, for which comparisons are false, returns
    // here too.
    if (!(length > 0.0f)) return;
    w /= length;
    x /= length;
    y /= length;
    z /= length;
}
