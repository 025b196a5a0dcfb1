/*
 * Checks the D3DX maths functions against values worked out by hand and against each other, such
 * as quaternions against matrices. The expectNear overloads compare component by component, and
 * transform carries a point through a matrix. Vectors are rows, so in a product a * b the left
 * matrix acts first. Many calls return their output pointer, which lets a test dereference the
 * result in place.
 */
#include "D3DXMath.h"

#include <gtest/gtest.h>

namespace {

constexpr float kPi = 3.14159265f;

void expectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "row " << r << " column " << c;
}

void expectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Takes the vector by value, so it can serve as both input and output without changing the
// caller's. TransformCoord divides by the resulting w, which the perspective checks rely on.
D3DXVECTOR3 transform(D3DXVECTOR3 v, const D3DXMATRIX& m) {
    D3DXVec3TransformCoord(&v, &v, &m);
    return v;
}

} // namespace

TEST(D3DXMatrix, RotationsTurnAxesTheDirect3DWay) {
    D3DXMATRIX m;
    // Left-handed: a positive turn about Y carries +Z towards +X, about X carries +Y to +Z,
    // about Z carries +X to +Y.
    expectNear(transform({0, 0, 1}, *D3DXMatrixRotationY(&m, kPi / 2)), {1, 0, 0});
    expectNear(transform({0, 1, 0}, *D3DXMatrixRotationX(&m, kPi / 2)), {0, 0, 1});
    expectNear(transform({1, 0, 0}, *D3DXMatrixRotationZ(&m, kPi / 2)), {0, 1, 0});
    // The axis has length 2 on purpose: the result must equal a plain Y rotation, so the length
    // may not affect it.
    D3DXVECTOR3 axis(0, 2, 0);
    D3DXMATRIX aboutY;
    D3DXMatrixRotationY(&aboutY, 0.7f);
    expectNear(*D3DXMatrixRotationAxis(&m, &axis, 0.7f), aboutY);
    // Yaw, pitch, roll: roll first, then pitch, then yaw.
    D3DXMATRIX x, y, z;
    D3DXMatrixRotationX(&x, 0.2f);
    D3DXMatrixRotationY(&y, 0.3f);
    D3DXMatrixRotationZ(&z, 0.4f);
    expectNear(*D3DXMatrixRotationYawPitchRoll(&m, 0.3f, 0.2f, 0.4f), z * x * y);
}

TEST(D3DXMatrix, TranslateScaleMultiplyAndInvert) {
    D3DXMATRIX t, s, m, inverse;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixScaling(&s, 2, 2, 2);
    m = s * t; // scale, then move
    // Scaling first gives 2 * 1 + (1, 2, 3) = (3, 4, 5); the opposite order would give (4, 6, 8).
    expectNear(transform({1, 1, 1}, m), {3, 4, 5});
    float determinant = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &m), nullptr);
    // The determinant is 2 * 2 * 2 = 8, as the translation adds nothing to it.
    EXPECT_NEAR(determinant, 8.0f, 1e-5);
    D3DXMATRIX identity, product = m * inverse;
    expectNear(product, *D3DXMatrixIdentity(&identity));
    D3DXMATRIX singular;
    // A zero scale on Y makes the determinant 0, so there is no inverse and the call must return
    // null. It also shows that the determinant output may be left out.
    D3DXMatrixScaling(&singular, 1, 0, 1);
    EXPECT_EQ(D3DXMatrixInverse(&inverse, nullptr, &singular), nullptr);
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &t);
    EXPECT_EQ(transposed(0, 3), 1.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&identity));
    // Multiply may write over its own input.
    D3DXMatrixMultiply(&t, &t, &t);
    // Two moves of 3 along z add up to 6. Writing the result before all inputs were read would
    // spoil this.
    EXPECT_EQ(t(3, 2), 6.0f);
}

TEST(D3DXMatrix, CameraMatrices) {
    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The eye stands 10 behind the origin and looks along +z, so the origin ends up at depth 10.
    expectNear(transform({0, 0, 0}, view), {0, 0, 10});
    expectNear(transform({1, 0, 0}, view), {1, 0, 10});
    D3DXMatrixPerspectiveFovLH(&projection, kPi / 2, 2.0f, 1.0f, 101.0f);
    // The vertical scale is 1 / tan(45 degrees) = 1, and the horizontal one is that divided by the
    // aspect ratio, 1 / 2 = 0.5.
    EXPECT_NEAR(projection(0, 0), 0.5f, 1e-6);
    EXPECT_NEAR(projection(1, 1), 1.0f, 1e-6);
    // Copies z into w, so the later divide shrinks distant points; the near plane then maps to
    // depth 0 and the far plane to 1.
    EXPECT_EQ(projection(2, 3), 1.0f);
    expectNear(transform({0, 0, 1}, projection), {0, 0, 0});
    expectNear(transform({0, 0, 101}, projection), {0, 0, 1});
    D3DXMATRIX ortho, offCenter;
    D3DXMatrixOrthoLH(&ortho, 4, 2, 0, 10);
    expectNear(transform({2, 1, 10}, ortho), {1, 1, 1});
    // Bottom is 480 and top is 0, so y grows downwards as in pixels and (0, 0) maps to the top
    // left corner (-1, 1).
    D3DXMatrixOrthoOffCenterLH(&offCenter, 0, 640, 480, 0, 0, 1);
    expectNear(transform({0, 0, 0}, offCenter), {-1, 1, 0});
    expectNear(transform({640, 480, 1}, offCenter), {1, -1, 1});
}

TEST(D3DXVector, ProductsNormalsAndTransforms) {
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), out;
    expectNear(*D3DXVec3Cross(&out, &x, &y), {0, 0, 1});
    D3DXVECTOR3 v(3, 0, 4), zero;
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5.0f);
    expectNear(*D3DXVec3Normalize(&out, &v), {0.6f, 0, 0.8f});
    // A zero vector has no direction; the result must be zero instead of a division by zero.
    expectNear(*D3DXVec3Normalize(&out, &zero), {0, 0, 0});
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, 5, 5, 5);
    // Normals are transformed without the translation row, so the move by 5 must leave x
    // unchanged.
    expectNear(*D3DXVec3TransformNormal(&out, &x, &t), {1, 0, 0});
    D3DXVECTOR4 w;
    D3DXVec3Transform(&w, &x, &t);
    EXPECT_EQ(w.x, 6.0f);
    EXPECT_EQ(w.w, 1.0f);
    // With w = 0 the translation is multiplied away and x stays 1, whereas the point above moved
    // to 1 + 5 = 6.
    D3DXVECTOR4 four(1, 1, 1, 0);
    D3DXVec4Transform(&w, &four, &t);
    EXPECT_EQ(w.x, 1.0f);
}

TEST(D3DXPlane, FromPointsAndNormalise) {
    D3DXVECTOR3 a(0, 2, 0), b(0, 2, 1), c(1, 2, 0), above(0, 5, 0);
    D3DXPLANE p;
    // The order of the points sets the normal's side: (b - a) x (c - a) = (0, 0, 1) x (1, 0, 0) =
    // (0, 1, 0). Swapping b and c would turn it over.
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    EXPECT_NEAR(p.b, 1.0f, 1e-6);
    EXPECT_NEAR(p.d, -2.0f, 1e-6);
    EXPECT_NEAR(D3DXPlaneDotCoord(&p, &above), 3.0f, 1e-6);
    D3DXPLANE scaled(0, 0, 2, 4), n;
    // The length comes from the normal alone, here 2, but d is divided too, so 4 becomes 2.
    D3DXPlaneNormalize(&n, &scaled);
    EXPECT_EQ(n.c, 1.0f);
    EXPECT_EQ(n.d, 2.0f);
}

TEST(D3DXQuaternion, AgreesWithTheMatrices) {
    D3DXQUATERNION q, q1, q2, product;
    D3DXMATRIX fromQ, expected;
    D3DXQuaternionRotationYawPitchRoll(&q, 0.3f, 0.2f, 0.4f);
    D3DXMatrixRotationYawPitchRoll(&expected, 0.3f, 0.2f, 0.4f);
    expectNear(*D3DXMatrixRotationQuaternion(&fromQ, &q), expected);

    D3DXVECTOR3 xAxis(1, 0, 0), zAxis(0, 0, 1);
    D3DXQuaternionRotationAxis(&q1, &xAxis, 0.5f);
    D3DXQuaternionRotationAxis(&q2, &zAxis, 0.9f);
    D3DXQuaternionMultiply(&product, &q1, &q2);
    D3DXMATRIX m1, m2;
    D3DXMatrixRotationQuaternion(&m1, &q1);
    D3DXMatrixRotationQuaternion(&m2, &q2);
    // The quaternion product applies q1 first and then q2, the same order as the matrix product.
    expectNear(*D3DXMatrixRotationQuaternion(&fromQ, &product), m1 * m2);

    // Negating all four components leaves the rotation the same but makes the dot product with the
    // identity negative.
    D3DXQUATERNION identity, half, negated(-q2.x, -q2.y, -q2.z, -q2.w);
    D3DXQuaternionIdentity(&identity);
    // Halfway from no turn to 0.9 is a turn of 0.45 about the same axis.
    D3DXQuaternionSlerp(&half, &identity, &q2, 0.5f);
    D3DXQUATERNION expectedHalf;
    D3DXQuaternionRotationAxis(&expectedHalf, &zAxis, 0.45f);
    EXPECT_NEAR(half.z, expectedHalf.z, 1e-5);
    EXPECT_NEAR(half.w, expectedHalf.w, 1e-5);
    // The same rotation written with the other sign takes the same short way.
    D3DXQuaternionSlerp(&half, &identity, &negated, 0.5f);
    // Either sign describes the same rotation, so only the size of w is compared.
    EXPECT_NEAR(std::fabs(half.w), expectedHalf.w, 1e-5);
    D3DXQUATERNION big(0, 0, 3, 4), unit;
    D3DXQuaternionNormalize(&unit, &big);
    // The length is 5, from 3 and 4, so w becomes 4 / 5 = 0.8.
    EXPECT_FLOAT_EQ(unit.w, 0.8f);
}
