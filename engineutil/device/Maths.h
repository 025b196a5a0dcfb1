#pragma once

// Maths family: scalar and vector helpers for the engine core, and the sine/cosine tables
// behind the fast Euler-to-quaternion conversion of the model code.
//   Maths.cpp        the exports
//   MathsTables.cpp  the tables, EulerToQuaternion, QuaternionToMatrix
// Vectors are three floats (x, y, z), quaternions four (x, y, z, w), matrices sixteen, row by row.
#include "Export.h"

#include <cstdint>

QX_EXPORT float Maths_GetDistance2D(float x1, float y1, float x2, float y2);
QX_EXPORT float Maths_GetDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
QX_EXPORT float Maths_Sqr(float x);
QX_EXPORT float Maths_Sin(float angle);
QX_EXPORT float Maths_Cos(float angle);
QX_EXPORT float Maths_Asin(float x);
QX_EXPORT float Maths_Acos(float x);
QX_EXPORT float Maths_Atan(float x);
QX_EXPORT float Maths_Atan2(float y, float x);
QX_EXPORT float Maths_DegSin(float degrees);
QX_EXPORT float Maths_DegCos(float degrees);
QX_EXPORT float Maths_DegAsin(float x);
QX_EXPORT float Maths_DegAcos(float x);
QX_EXPORT float Maths_DegAtan(float x);
QX_EXPORT float Maths_DegAtan2(float y, float x);

QX_EXPORT int32_t Maths_VectorAdd(float* out, const float* a, const float* b);
QX_EXPORT int32_t Maths_VectorSubtract(float* out, const float* a, const float* b);
QX_EXPORT int32_t Maths_VectorScale(float* out, const float* v, float s);
// These return the out pointer (pointer-sized).
QX_EXPORT float* Maths_VectorAddF(float* out, const float* a, const float* b);
QX_EXPORT float* Maths_VectorSubtractF(float* out, const float* a, const float* b);
QX_EXPORT float* Maths_VectorScaleF(float* out, const float* v, int32_t reserved, float s);

QX_EXPORT int32_t MakeEulerAnglesFromQ(const float* q, float* out);

namespace qx {

constexpr int kSinCosEntries = 2000;
extern float SinTable[kSinCosEntries];
extern float CosTable[kSinCosEntries];
// Entry 1000 of each table: index k in [-1000, 999] gives sin/cos(k * pi / 1000).
extern const float* SinCentre;
extern const float* CosCentre;

// Fills both tables (also done once when the library loads); returns 1.
int32_t BuildSinCosTables();
// angles: rotations about X, Y, Z in radians; writes q = (x, y, z, w). Angles outside
// [-2 pi, 2 pi) wrap round instead of reading past the tables.
void EulerToQuaternion(const float* angles, float* q);
// Writes the rotation part and m[3][3] of a row-major 4 x 4 matrix; the rest stays.
void QuaternionToMatrix(float x, float y, float z, float w, float* m);

} // namespace qx
