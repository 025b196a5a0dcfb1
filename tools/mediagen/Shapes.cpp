#include "Shapes.h"

#include <cmath>
#include <numbers>

namespace torvane::mediagen {

namespace {

using V = D3DXVECTOR3;
using UV = D3DXVECTOR2;

void sideFaces(XMesh& mesh, V a, V b, int material, float tile) {
    // The four walls; u runs along each wall, v down from the top.
    const V corners[4] = {{a.x, 0, a.z}, {b.x, 0, a.z}, {b.x, 0, b.z}, {a.x, 0, b.z}};
    const V outward[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const V p = corners[i], q = corners[(i + 1) % 4];
        const float length = std::fabs(q.x - p.x) + std::fabs(q.z - p.z);
        const float u = length / tile, v = (b.y - a.y) / tile;
        mesh.flat({{p.x, b.y, p.z}, {q.x, b.y, q.z}, {q.x, a.y, q.z}, {p.x, a.y, p.z}},
                  {{0, 0}, {u, 0}, {u, v}, {0, v}}, material, outward[i]);
    }
}

void horizontalFace(XMesh& mesh, V a, V b, float y, int material, float tile, float facing) {
    const float u = (b.x - a.x) / tile, v = (b.z - a.z) / tile;
    mesh.flat({{a.x, y, a.z}, {b.x, y, a.z}, {b.x, y, b.z}, {a.x, y, b.z}},
              {{0, v}, {u, v}, {u, 0}, {0, 0}}, material, {0, facing, 0});
}

} // namespace

void addBlock(XMesh& mesh, V min, V max, int walls, int top, float tile) {
    sideFaces(mesh, min, max, walls, tile);
    horizontalFace(mesh, min, max, max.y, top, tile, 1);
}

void addBox(XMesh& mesh, V min, V max, int material, float tile, bool bottom) {
    addBlock(mesh, min, max, material, material, tile);
    if (bottom)
        horizontalFace(mesh, min, max, min.y, material, tile, -1);
}

void addGableRoof(XMesh& mesh, V min, V max, float height, bool ridgeAlongX, int roof, int gables,
                  float tile) {
    const float y0 = min.y, y1 = min.y + height;
    if (ridgeAlongX) {
        const float zm = (min.z + max.z) / 2;
        const float slope = std::hypot(zm - min.z, height) / tile, run = (max.x - min.x) / tile;
        mesh.flat({{min.x, y0, min.z}, {max.x, y0, min.z}, {max.x, y1, zm}, {min.x, y1, zm}},
                  {{0, slope}, {run, slope}, {run, 0}, {0, 0}}, roof, {0, zm - min.z, -height});
        mesh.flat({{min.x, y0, max.z}, {max.x, y0, max.z}, {max.x, y1, zm}, {min.x, y1, zm}},
                  {{0, slope}, {run, slope}, {run, 0}, {0, 0}}, roof, {0, zm - min.z, height});
        for (float x : {min.x, max.x})
            mesh.flat({{x, y0, min.z}, {x, y0, max.z}, {x, y1, zm}},
                      {{0, height / tile},
                       {(max.z - min.z) / tile, height / tile},
                       {(zm - min.z) / tile, 0}},
                      gables, {x == min.x ? -1.0f : 1.0f, 0, 0});
    } else {
        const float xm = (min.x + max.x) / 2;
        const float slope = std::hypot(xm - min.x, height) / tile, run = (max.z - min.z) / tile;
        mesh.flat({{min.x, y0, min.z}, {min.x, y0, max.z}, {xm, y1, max.z}, {xm, y1, min.z}},
                  {{0, slope}, {run, slope}, {run, 0}, {0, 0}}, roof, {-height, xm - min.x, 0});
        mesh.flat({{max.x, y0, min.z}, {max.x, y0, max.z}, {xm, y1, max.z}, {xm, y1, min.z}},
                  {{0, slope}, {run, slope}, {run, 0}, {0, 0}}, roof, {height, xm - min.x, 0});
        for (float z : {min.z, max.z})
            mesh.flat({{min.x, y0, z}, {max.x, y0, z}, {xm, y1, z}},
                      {{0, height / tile},
                       {(max.x - min.x) / tile, height / tile},
                       {(xm - min.x) / tile, 0}},
                      gables, {0, 0, z == min.z ? -1.0f : 1.0f});
    }
}

void addLathe(XMesh& mesh, V centre, const std::vector<std::pair<float, float>>& profile, int sides,
              int material, float tile, bool capTop) {
    const float turn = 2 * std::numbers::pi_v<float> / float(sides);
    const float circumference = 2 * std::numbers::pi_v<float> * profile.front().first;
    const float uWrap = std::max(1.0f, std::round(circumference / tile));
    // One ring of vertices per profile point, with a seam column of its own.
    std::vector<std::vector<int>> rings;
    float vAlong = 0;
    for (size_t k = 0; k < profile.size(); ++k) {
        if (k > 0)
            vAlong += std::hypot(profile[k].first - profile[k - 1].first,
                                 profile[k].second - profile[k - 1].second) /
                      tile;
        std::vector<int> ring;
        for (int s = 0; s <= sides; ++s) {
            const float a = turn * float(s);
            ring.push_back(mesh.addVertex({centre.x + profile[k].first * std::cos(a),
                                           centre.y + profile[k].second,
                                           centre.z + profile[k].first * std::sin(a)},
                                          uWrap * float(s) / float(sides), -vAlong));
        }
        rings.push_back(ring);
    }
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        const float dr = profile[k + 1].first - profile[k].first;
        const float dy = profile[k + 1].second - profile[k].second;
        for (int s = 0; s < sides; ++s) {
            const float a = turn * (float(s) + 0.5f);
            const V outward{std::cos(a) * dy, -dr, std::sin(a) * dy};
            const int p = rings[k][s], q = rings[k][s + 1];
            const int r = rings[k + 1][s + 1], t = rings[k + 1][s];
            if (profile[k].first > 0)
                mesh.triangle(p, q, r, material, outward);
            if (profile[k + 1].first > 0)
                mesh.triangle(p, r, t, material, outward);
        }
    }
    const auto& top = profile.back();
    if (capTop && top.first > 0) {
        const int middle = mesh.addVertex({centre.x, centre.y + top.second, centre.z}, 0.5f, 0.5f);
        std::vector<int> rim;
        for (int s = 0; s <= sides; ++s) {
            const float a = turn * float(s);
            rim.push_back(mesh.addVertex({centre.x + top.first * std::cos(a), centre.y + top.second,
                                          centre.z + top.first * std::sin(a)},
                                         0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)));
        }
        for (int s = 0; s < sides; ++s)
            mesh.triangle(middle, rim[s], rim[s + 1], material, {0, 1, 0});
    }
}

void addDecal(XMesh& mesh, float x0, float z0, float x1, float z1, float y, int material) {
    mesh.flat({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}},
              {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, material, {0, 1, 0});
}

void addTiltedPanel(XMesh& mesh, V centre, float width, float depth, float thickness, float tilt,
                    int top, int rest) {
    XMesh panel;
    const int topMaterial = panel.addMaterial({});
    const int restMaterial = panel.addMaterial({});
    addBox(panel, {-width / 2, -thickness, -depth / 2}, {width / 2, 0, depth / 2}, restMaterial,
           100, true);
    // Square cells: the texture repeats along the panel once per its depth.
    const float x = width / 2, z = depth / 2, y = 0.04f, repeats = std::round(width / depth);
    panel.flat({{-x, y, -z}, {x, y, -z}, {x, y, z}, {-x, y, z}},
               {{0, 1}, {repeats, 1}, {repeats, 0}, {0, 0}}, topMaterial, {0, 1, 0});
    D3DXMATRIX turn, move;
    D3DXMatrixRotationX(&turn, tilt);
    D3DXMatrixTranslation(&move, centre.x, centre.y, centre.z);
    panel.transform(turn * move);
    mesh.appendWithMaterials(panel, {top, rest});
}

void addLyingCylinder(XMesh& mesh, V centre, float radius, float length, int sides, int material,
                      float tile) {
    XMesh log;
    const int m = log.addMaterial({});
    addLathe(log, {0, -length / 2, 0}, {{0, 0}, {radius, 0}, {radius, length}, {0, length}}, sides,
             m, tile, false);
    D3DXMATRIX turn, move;
    D3DXMatrixRotationZ(&turn, std::numbers::pi_v<float> / 2);
    D3DXMatrixTranslation(&move, centre.x, centre.y, centre.z);
    log.transform(turn * move);
    mesh.appendWithMaterials(log, {material});
}

} // namespace torvane::mediagen
