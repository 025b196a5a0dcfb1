#include "device/Maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr float kPi = 3.14159265f;
}

TEST(MathsExports, ScalarResults) {
    EXPECT_FLOAT_EQ(Maths_GetDistance2D(1, 1, 4, 5), 5.0f);
    EXPECT_FLOAT_EQ(Maths_GetDistance3D(0, 0, 0, 2, 3, 6), 7.0f);
    EXPECT_FLOAT_EQ(Maths_Sqr(2.25f), 1.5f);
    EXPECT_NEAR(Maths_Sin(kPi / 6), 0.5f, 1e-6);
    EXPECT_NEAR(Maths_Atan2(1, -1), 3 * kPi / 4, 1e-6);
    float degCos90 = Maths_DegCos(90);
    EXPECT_NEAR(degCos90, 0.0f, 1e-6);
    EXPECT_NE(degCos90, 0.0f);
    EXPECT_NEAR(Maths_DegAtan2(1, 1), 45.0f, 1e-4);
    EXPECT_NEAR(Maths_DegSin(30), 0.5f, 1e-6);
    EXPECT_NEAR(Maths_DegAcos(0), 90.0f, 1e-4);
    EXPECT_NEAR(Maths_DegAsin(1), 90.0f, 1e-4);
    EXPECT_NEAR(Maths_DegAtan(1), 45.0f, 1e-4);
}

TEST(MathsExports, VectorsWriteOutAndMayAlias) {
    float a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, out[3];
    EXPECT_EQ(Maths_VectorAdd(out, a, b), 1);
    EXPECT_EQ(out[2], 9.0f);
    EXPECT_EQ(Maths_VectorSubtractF(out, a, b), out);
    EXPECT_EQ(out[0], -3.0f);
    float scaledA[3], scaledB[3];
    Maths_VectorScaleF(scaledA, a, 0, 2.5f);
    Maths_VectorScaleF(scaledB, a, 12345, 2.5f);
    EXPECT_EQ(std::vector<float>(scaledA, scaledA + 3), std::vector<float>(scaledB, scaledB + 3));
    EXPECT_EQ(Maths_VectorAddF(a, a, a), a);
    EXPECT_EQ(a[1], 4.0f);
}

TEST(MathsExports, EulerAnglesFromQuaternions) {
    float identity[4] = {0, 0, 0, 1}, out[3];
    MakeEulerAnglesFromQ(identity, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    float s = std::sqrt(0.5f);
    float aboutY[4] = {0, s, 0, s}; // 90 degrees about Y: the gimbal branch
    MakeEulerAnglesFromQ(aboutY, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_NEAR(out[1], kPi / 2, 1e-6);
    float aboutX[4] = {std::sin(0.3f), 0, 0, std::cos(0.3f)};
    MakeEulerAnglesFromQ(aboutX, out);
    EXPECT_NEAR(out[0], 0.6f, 1e-5);
    EXPECT_NEAR(out[1], 0.0f, 1e-6);
}

TEST(SinCosTables, ExistWithoutADeviceAndHoldTheirValues) {
    ASSERT_NE(qx::SinCentre, nullptr);
    EXPECT_EQ(qx::SinTable[1000], 0.0f);
    EXPECT_EQ(qx::CosTable[1000], 1.0f);
    EXPECT_EQ(qx::CosTable[0], -1.0f);
    EXPECT_NEAR(qx::SinCentre[500], 1.0f, 1e-6);
    float before = qx::SinTable[1234];
    EXPECT_EQ(qx::BuildSinCosTables(), 1);
    EXPECT_EQ(qx::SinTable[1234], before);
}

TEST(SinCosTables, EulerToQuaternionMatchesTheDirectFormula) {
    float q[4];
    float zero[3] = {0, 0, 0};
    qx::EulerToQuaternion(zero, q);
    EXPECT_EQ(std::vector<float>(q, q + 4), (std::vector<float>{0, 0, 0, 1}));
    float tiny[3] = {0.004f, 0.004f, 0.004f}; // index 0, as for 0
    qx::EulerToQuaternion(tiny, q);
    EXPECT_EQ(q[3], 1.0f);
    float aboutZ[3] = {0, 0, 1.0f};
    qx::EulerToQuaternion(aboutZ, q);
    EXPECT_NEAR(q[2], std::sin(0.5f), 2e-3);
    EXPECT_NEAR(q[3], std::cos(0.5f), 2e-3);
}

TEST(SinCosTables, AnglesOutsideOneTurnWrapInsteadOfReadingPastTheTables) {
    float q[4], qWrapped[4];
    for (float angle : {7.0f, -7.0f, 100.0f, -1e9f, 1e30f, NAN}) {
        float angles[3] = {angle, angle, angle};
        qx::EulerToQuaternion(angles, q);
        float length = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        EXPECT_NEAR(length, 1.0f, 1e-4) << angle;
    }
    float big[3] = {0, 0, 1.0f + 4 * kPi}, small[3] = {0, 0, 1.0f};
    qx::EulerToQuaternion(big, q);
    qx::EulerToQuaternion(small, qWrapped);
    EXPECT_NEAR(q[2], qWrapped[2], 3e-3);
    EXPECT_NEAR(q[3], qWrapped[3], 3e-3);
}

TEST(SinCosTables, QuaternionToMatrixLeavesTheRestOfTheMatrix) {
    float m[16];
    std::fill(m, m + 16, 7.0f);
    float s = std::sqrt(0.5f);
    qx::QuaternionToMatrix(0, 0, s, s, m); // 90 degrees about Z
    EXPECT_NEAR(m[0], 0.0f, 1e-6);
    EXPECT_NEAR(m[1], -1.0f, 1e-6);
    EXPECT_NEAR(m[4], 1.0f, 1e-6);
    EXPECT_EQ(m[3], 7.0f);
    EXPECT_EQ(m[12], 7.0f);
    EXPECT_EQ(m[15], 1.0f);
}
