// The engine's vector and quaternion types: plain 32-bit float values.
#pragma once

struct Vector2 {
    void Set(float newX, float newY) {
        x = newX;
        y = newY;
    }

    float x = 0.0f;
    float y = 0.0f;
};

struct Vector3 {
    void Set(float newX, float newY, float newZ) {
        x = newX;
        y = newY;
        z = newZ;
    }
    // A second name for Set, as the model reader calls it.
    void Assign(float newX, float newY, float newZ) { Set(newX, newY, newZ); }

    float Length() const;
    // Scales to length 1; a zero-length vector is left as it is.
    void Normalize();

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A point (x, y, z, w) or a plane a·x + b·y + c·z + d = 0 stored as (a, b, c, d).
struct Vector4 {
    void Set(float newX, float newY, float newZ, float newW) {
        x = newX;
        y = newY;
        z = newZ;
        w = newW;
    }
    void SetPoint(float newX, float newY, float newZ) { Set(newX, newY, newZ, 1.0f); }

    // The plane's value at a point: positive on the side its normal points to.
    float PlaneDot(float px, float py, float pz) const { return x * px + y * py + z * pz + w; }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Stored w first; the identity is (1, 0, 0, 0).
struct Quaternion {
    void SetIdentity() {
        w = 1.0f;
        x = y = z = 0.0f;
    }

    float Length() const;
    // Scales to length 1. A zero quaternion is left as it is: dividing it by its
    // length would fill it, and all animation built from it, with NaNs.
    void Normalize();

    float w = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline float AbsFloat(float value) {
    return value < 0.0f ? -value : value;
}
