/*
 * Matrix, vector, plane and quaternion arithmetic for row vectors: a vector multiplies a matrix
 * from the left, translation sits in the fourth row, and in a product the left matrix acts first.
 * The view and projection builders are left-handed, and the projections map depth to the range 0
 * to 1. Inputs are read in full before out is written, so out may be one of them. Angles are in
 * radians. Normalising something of zero length gives a default-constructed value instead of
 * dividing by zero.
 */
#include "D3DXMath.h"

#include <cstring>

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                       float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                       float m43, float m44)
    : D3DMATRIX{} {
    const float values[16] = {m11, m12, m13, m14, m21, m22, m23, m24,
                              m31, m32, m33, m34, m41, m42, m43, m44};
    std::memcpy(m, values, sizeof values);
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &other);
    return out;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    // Compared exactly, so a product that is off by one rounding step does not count as identity.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m->m[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                        a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

namespace {

// The cofactor expansion of a 4 x 4 matrix, in double precision for a stable inverse.
void adjugate(const D3DXMATRIX& s, double adj[4][4], double& det) {
    auto m = [&](int r, int c) { return double(s.m[r][c]); };
    // s0 to s5 are the 2 x 2 determinants of the first two rows for the column pairs 01, 02, 03,
    // 12, 13 and 23; c0 to c5 are the same for the last two rows.
    double s0 = m(0, 0) * m(1, 1) - m(1, 0) * m(0, 1), s1 = m(0, 0) * m(1, 2) - m(1, 0) * m(0, 2);
    double s2 = m(0, 0) * m(1, 3) - m(1, 0) * m(0, 3), s3 = m(0, 1) * m(1, 2) - m(1, 1) * m(0, 2);
    double s4 = m(0, 1) * m(1, 3) - m(1, 1) * m(0, 3), s5 = m(0, 2) * m(1, 3) - m(1, 2) * m(0, 3);
    double c5 = m(2, 2) * m(3, 3) - m(3, 2) * m(2, 3), c4 = m(2, 1) * m(3, 3) - m(3, 1) * m(2, 3);
    double c3 = m(2, 1) * m(3, 2) - m(3, 1) * m(2, 2), c2 = m(2, 0) * m(3, 3) - m(3, 0) * m(2, 3);
    double c1 = m(2, 0) * m(3, 2) - m(3, 0) * m(2, 2), c0 = m(2, 0) * m(3, 1) - m(3, 0) * m(2, 1);
    // Each column pair meets the pair made of the other two columns. For a diagonal of 2, 3, 4, 1,
    // s0 is 6, c5 is 4, the rest are 0 and det is 24.
    det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Stored already transposed, so dividing by det gives the inverse directly: in that example
    // adj[0][0] is 3 * 4 = 12, and 12 / 24 = 0.5 undoes the scale of 2.
    adj[0][0] = m(1, 1) * c5 - m(1, 2) * c4 + m(1, 3) * c3;
    adj[0][1] = -m(0, 1) * c5 + m(0, 2) * c4 - m(0, 3) * c3;
    adj[0][2] = m(3, 1) * s5 - m(3, 2) * s4 + m(3, 3) * s3;
    adj[0][3] = -m(2, 1) * s5 + m(2, 2) * s4 - m(2, 3) * s3;
    adj[1][0] = -m(1, 0) * c5 + m(1, 2) * c2 - m(1, 3) * c1;
    adj[1][1] = m(0, 0) * c5 - m(0, 2) * c2 + m(0, 3) * c1;
    adj[1][2] = -m(3, 0) * s5 + m(3, 2) * s2 - m(3, 3) * s1;
    adj[1][3] = m(2, 0) * s5 - m(2, 2) * s2 + m(2, 3) * s1;
    adj[2][0] = m(1, 0) * c4 - m(1, 1) * c2 + m(1, 3) * c0;
    adj[2][1] = -m(0, 0) * c4 + m(0, 1) * c2 - m(0, 3) * c0;
    adj[2][2] = m(3, 0) * s4 - m(3, 1) * s2 + m(3, 3) * s0;
    adj[2][3] = -m(2, 0) * s4 + m(2, 1) * s2 - m(2, 3) * s0;
    adj[3][0] = -m(1, 0) * c3 + m(1, 1) * c1 - m(1, 2) * c0;
    adj[3][1] = m(0, 0) * c3 - m(0, 1) * c1 + m(0, 2) * c0;
    adj[3][2] = -m(3, 0) * s3 + m(3, 1) * s1 - m(3, 2) * s0;
    adj[3][3] = m(2, 0) * s3 - m(2, 1) * s1 + m(2, 2) * s0;
}

} // namespace

float D3DXMatrixDeterminant(const D3DXMATRIX* m) {
    double adj[4][4], det;
    adjugate(*m, adj, det);
    return float(det);
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    double adj[4][4], det;
    adjugate(*m, adj, det);
    if (determinant)
        *determinant = float(det);
    // Only an exactly zero or non-finite determinant is refused; out is then left untouched,
    // though the determinant has been written. A tiny one passes and can give very large elements.
    if (det == 0.0 || !std::isfinite(det))
        return nullptr;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = float(adj[r][c] / det);
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = m->m[c][r];
    *out = t;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
    return out;
}

// A positive quarter turn takes +y to +z, as the second row becomes (0, 0, 1); likewise the Y
// version takes +z to +x and the Z version +x to +y.
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX r, p, y;
    // Roll is applied first, then pitch, then yaw; rotations do not commute, so the order must
    // stay.
    D3DXMatrixRotationZ(&r, roll);
    D3DXMatrixRotationX(&p, pitch);
    D3DXMatrixRotationY(&y, yaw);
    *out = r * p * y;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // The axis need not be unit length. For n = (0, 0, 1) the result is the matrix of
    // D3DXMatrixRotationZ.
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    *out = D3DXMATRIX(c + t * n.x * n.x, t * n.x * n.y + s * n.z, t * n.x * n.z - s * n.y, 0,
                      t * n.x * n.y - s * n.z, c + t * n.y * n.y, t * n.y * n.z + s * n.x, 0,
                      t * n.x * n.z + s * n.y, t * n.y * n.z - s * n.x, c + t * n.z * n.z, 0, 0, 0,
                      0, 1);
    return out;
}

// Expects a unit quaternion, as nothing is normalised here. A quarter turn about z, (0, 0, 0.7071,
// 0.7071), gives the first row (0, 1, 0), taking +x to +y.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0,
                      1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // The camera axes become the columns, and the dot products move eye to the origin. With eye
    // (0, 0, -5), at (0, 0, 0) and up (0, 1, 0) the last row is (0, 0, 5, 1), so the target lies 5
    // in front.
    D3DXVECTOR3 zAxis = *at - *eye, xAxis, yAxis;
    D3DXVec3Normalize(&zAxis, &zAxis);
    // up need not be unit length or square to the view, but if it is parallel to it the cross
    // product is zero and there is no x axis.
    D3DXVec3Cross(&xAxis, up, &zAxis);
    D3DXVec3Normalize(&xAxis, &xAxis);
    D3DXVec3Cross(&yAxis, &zAxis, &xAxis);
    *out = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0, xAxis.y, yAxis.y, zAxis.y, 0, xAxis.z, yAxis.z,
                      zAxis.z, 0, -D3DXVec3Dot(&xAxis, eye), -D3DXVec3Dot(&yAxis, eye),
                      -D3DXVec3Dot(&zAxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf) {
    float yScale = 1.0f / std::tan(fovY / 2), xScale = yScale / aspect;
    // The 1 in the third row copies z into w, so depth after the divide is q * (z - zn) / z. With
    // zn 1 and zf 101, q is 1.01; z = 1 gives 0 and z = 101 gives 1. The two planes must differ.
    float q = zf / (zf - zn);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out =
        D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// With l 0, r 800, b 600 and t 0, x from 0 to 800 maps to -1 to 1 and y from 0 to 600 maps to 1 to
// -1, which suits coordinates counted down from the top left.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t,
                                       float zn, float zf) {
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0,
                      (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                       a->x * b->y - a->y * b->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float length = D3DXVec3Length(v);
    *out = length > 0 ? *v / length : D3DXVECTOR3();
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 in(v->x, v->y, v->z, 1);
    return D3DXVec4Transform(out, &in, m);
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // A w of 0 is replaced by 1 to avoid dividing by zero, so x, y and z then come out undivided.
    float w = r.w != 0 ? r.w : 1.0f;
    *out = D3DXVECTOR3(r.x / w, r.y / w, r.z / w);
    return out;
}

// The fourth row is left out, so translation has no effect. The length is not restored, and under
// uneven scaling a surface normal stays perpendicular only if m is the inverse transpose.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    *out = D3DXVECTOR3(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                       v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                       v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    return out;
}

D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    float in[4] = {v->x, v->y, v->z, v->w}, r[4];
    for (int c = 0; c < 4; ++c)
        r[c] = in[0] * m->m[0][c] + in[1] * m->m[1][c] + in[2] * m->m[2][c] + in[3] * m->m[3][c];
    *out = D3DXVECTOR4(r[0], r[1], r[2], r[3]);
    return out;
}

// d makes a * x + b * y + c * z + d zero at the point: (0, 5, 0) with normal (0, 1, 0) gives (0,
// 1, 0, -5). That sum is a true distance only for a unit normal.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal) {
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                               const D3DXVECTOR3* p3) {
    // The winding picks the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) give the normal +z, and swapping
    // the last two gives -z.
    D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1, normal;
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3Normalize(&normal, &normal);
    return D3DXPlaneFromPointNormal(out, p1, &normal);
}

D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    // d is scaled with the normal but does not count towards the length, so the plane stays where
    // it is: (0, 2, 0, -10) becomes (0, 1, 0, -5).
    float length = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (length > 0)
        *out = D3DXPLANE(p->a / length, p->b / length, p->c / length, p->d / length);
    else
        *out = D3DXPLANE();
    return out;
}

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

// The product of the three half-angle quaternions written out, with roll first, then pitch, then
// yaw, to agree with D3DXMatrixRotationYawPitchRoll.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch,
                                                   float roll) {
    float sy = std::sin(yaw / 2), cy = std::cos(yaw / 2);
    float sp = std::sin(pitch / 2), cp = std::cos(pitch / 2);
    float sr = std::sin(roll / 2), cr = std::cos(roll / 2);
    *out = D3DXQUATERNION(sy * cp * sr + cy * sp * cr, sy * cp * cr - cy * sp * sr,
                          cy * cp * sr - sy * sp * cr, cy * cp * cr + sy * sp * sr);
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis,
                                           float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    float s = std::sin(angle / 2);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2));
    return out;
}

// The first argument's rotation comes first, as in D3DXMatrixMultiply. The usual quaternion
// product works the other way round, hence the swap.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                       const D3DXQUATERNION* q2) {
    const D3DXQUATERNION a = *q2, b = *q1; // a * b: b's rotation happens first
    *out = D3DXQUATERNION(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
    return out;
}

D3DXQUATERNION* D3DXQuaternionNormalize(D3DXQUATERNION* out, const D3DXQUATERNION* q) {
    float length = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
    if (length > 0)
        *out = D3DXQUATERNION(q->x / length, q->y / length, q->z / length, q->w / length);
    else
        *out = D3DXQUATERNION();
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* q1,
                                    const D3DXQUATERNION* q2, float t) {
    float cosine = q1->x * q2->x + q1->y * q2->y + q1->z * q2->z + q1->w * q2->w;
    float sign = 1;
    if (cosine < 0) { // the shorter way round
        cosine = -cosine;
        // A quaternion and its negative are the same rotation, so q2 can be negated through its
        // weight; at t = 1 the result is then -q2.
        sign = -1;
    }
    float w1 = 1 - t, w2 = t;
    // Nearly equal quaternions keep the linear weights, because s approaches 0 there. Otherwise an
    // angle of 60 degrees and t = 0.5 give both weights 0.5 / 0.866 = 0.577. Both inputs must be
    // unit length for the cosine to hold.
    if (cosine < 0.9999f) {
        float angle = std::acos(cosine), s = std::sin(angle);
        w1 = std::sin((1 - t) * angle) / s;
        w2 = std::sin(t * angle) / s;
    }
    w2 *= sign;
    *out = D3DXQUATERNION(w1 * q1->x + w2 * q2->x, w1 * q1->y + w2 * q2->y, w1 * q1->z + w2 * q2->z,
                          w1 * q1->w + w2 * q2->w);
    return out;
}
