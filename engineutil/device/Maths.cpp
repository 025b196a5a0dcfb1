#include "Maths.h"

#include <cmath>

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

} // namespace

float Maths_GetDistance2D(float x1, float y1, float x2, float y2) {
    float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

float Maths_GetDistance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
    float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Maths_Sqr(float x) {
    return std::sqrt(x);
}
float Maths_Sin(float angle) {
    return std::sin(angle);
}
float Maths_Cos(float angle) {
    return std::cos(angle);
}
float Maths_Asin(float x) {
    return std::asin(x);
}
float Maths_Acos(float x) {
    return std::acos(x);
}
float Maths_Atan(float x) {
    return std::atan(x);
}
float Maths_Atan2(float y, float x) {
    return std::atan2(y, x);
}
float Maths_DegSin(float degrees) {
    return std::sin(degrees * kDegToRad);
}
float Maths_DegCos(float degrees) {
    return std::cos(degrees * kDegToRad);
}
float Maths_DegAsin(float x) {
    return std::asin(x) * kRadToDeg;
}
float Maths_DegAcos(float x) {
    return std::acos(x) * kRadToDeg;
}
float Maths_DegAtan(float x) {
    return std::atan(x) * kRadToDeg;
}
float Maths_DegAtan2(float y, float x) {
    return std::atan2(y, x) * kRadToDeg;
}

int32_t Maths_VectorAdd(float* out, const float* a, const float* b) {
    Maths_VectorAddF(out, a, b);
    return 1;
}

int32_t Maths_VectorSubtract(float* out, const float* a, const float* b) {
    Maths_VectorSubtractF(out, a, b);
    return 1;
}

int32_t Maths_VectorScale(float* out, const float* v, float s) {
    Maths_VectorScaleF(out, v, 0, s);
    return 1;
}

// All three results are formed before out is written, so out may be one of the inputs.
float* Maths_VectorAddF(float* out, const float* a, const float* b) {
    float x = a[0] + b[0], y = a[1] + b[1], z = a[2] + b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}

float* Maths_VectorSubtractF(float* out, const float* a, const float* b) {
    float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}

float* Maths_VectorScaleF(float* out, const float* v, int32_t, float s) {
    float x = v[0] * s, y = v[1] * s, z = v[2] * s;
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return out;
}

int32_t MakeEulerAnglesFromQ(const float* q, float* out) {
    float x = q[0], y = q[1], z = q[2], w = q[3];
    float g = 2 * (x * z - y * w);
    float h = std::fabs(g);
    if (h > 0.99999899f) {
        out[0] = 0;
        out[1] = g * -1.5707963265f / h;
        out[2] = std::atan2(-2 * (x * y - z * w), -g * (2 * (x * z + y * w)));
    } else {
        out[0] = std::atan2(2 * (y * z + x * w), w * w - x * x - y * y + z * z);
        out[1] = std::asin(-g);
        out[2] = std::atan2(2 * (z * w + x * y), x * x + w * w - y * y - z * z);
    }
    return 1;
}
