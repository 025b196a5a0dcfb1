#include "Maths.h"

#include <cmath>

namespace qx {

float SinTable[kSinCosEntries];
float CosTable[kSinCosEntries];
const float* SinCentre = nullptr;
const float* CosCentre = nullptr;

int32_t BuildSinCosTables() {
    constexpr float kStep = 0.0031415929552167654f; // pi / 1000 in single precision
    for (int i = 0; i < kSinCosEntries; ++i) {
        float angle = float(i - 1000) * kStep;
        SinTable[i] = float(std::sin(double(angle)));
        CosTable[i] = float(std::cos(double(angle)));
    }
    SinCentre = SinTable + 1000;
    CosCentre = CosTable + 1000;
    return 1;
}

namespace {

// The tables must exist however the device arrived, also when it was handed over.
const int32_t tablesBuiltAtLoad = BuildSinCosTables();

// Table index of half an angle: trunc(angle * 1000 / 2pi), wrapped into [-1000, 999].
int halfAngleIndex(float angle) {
    float scaled = angle * 159.15498f;
    if (!std::isfinite(scaled))
        return 0;
    double k = std::fmod(std::trunc(double(scaled)) + 1000.0, 2000.0);
    if (k < 0)
        k += 2000.0;
    return int(k) - 1000;
}

} // namespace

void EulerToQuaternion(const float* angles, float* q) {
    int z = halfAngleIndex(angles[2]), y = halfAngleIndex(angles[1]), x = halfAngleIndex(angles[0]);
    float sy = SinCentre[z], cy = CosCentre[z];
    float sp = SinCentre[y], cp = CosCentre[y];
    float sr = SinCentre[x], cr = CosCentre[x];
    float srcp = sr * cp, crsp = cr * sp, crcp = cr * cp, srsp = sr * sp;
    q[0] = srcp * cy - crsp * sy;
    q[1] = crsp * cy + srcp * sy;
    q[2] = crcp * sy - srsp * cy;
    q[3] = crcp * cy + srsp * sy;
}

void QuaternionToMatrix(float xf, float yf, float zf, float wf, float* m) {
    double x = xf, y = yf, z = zf, w = wf;
    m[0] = float(1 - 2 * y * y - 2 * z * z);
    m[1] = float(2 * x * y - 2 * z * w);
    m[2] = float(2 * x * z + 2 * y * w);
    m[4] = float(2 * x * y + 2 * z * w);
    m[5] = float(1 - 2 * x * x - 2 * z * z);
    m[6] = float(2 * y * z - 2 * x * w);
    m[8] = float(2 * x * z - 2 * y * w);
    m[9] = float(2 * y * z + 2 * x * w);
    m[10] = float(1 - 2 * x * x - 2 * y * y);
    m[15] = 1.0f;
}

} // namespace qx
