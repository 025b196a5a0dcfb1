#include "BoardModels.h"

#include "Shapes.h"

namespace torvane::mediagen {

namespace {

using V = D3DXVECTOR3;

constexpr float PlateHalf = 7.0f;   // world units: as wide as a road
constexpr float PlateHeight = 0.5f; // rises above the asphalt

} // namespace

XMesh crossroadsPlate() {
    XMesh mesh;
    const int colour = mesh.addMaterial({1, 1, 1}, "kreuz0.bmp");
    // Tiled once over the top: the texture spans the plate.
    addBox(mesh, {-PlateHalf, 0, -PlateHalf}, {PlateHalf, PlateHeight, PlateHalf}, colour,
           2 * PlateHalf);
    mesh.placeAs(worldTransform({0.5f, 0.25f, 0.5f}, 0, {0, 0, 0}));
    return mesh;
}

XMesh selectionMarker() {
    // A square frame: at the lots' scale 12 it rims the whole field.
    XMesh mesh;
    const int pink = mesh.addMaterial({1, 0, 1});
    const float outer = 2.0f, inner = 1.7f, y = 3.0f;
    const float sides[4][4] = {{-outer, -outer, outer, -inner},
                               {-outer, inner, outer, outer},
                               {-outer, -inner, -inner, inner},
                               {inner, -inner, outer, inner}};
    for (const auto& s : sides)
        addDecal(mesh, s[0], s[1], s[2], s[3], y, pink);
    return mesh;
}

XMesh playerBoard(bool facingX) {
    // Authored facing +z: two posts and a panel whose front shows the card once.
    XMesh mesh;
    const int card = mesh.addMaterial({1, 1, 1}, "firmava.bmp");
    const float forward = 6, half = 5, low = 3, high = 13, thick = 0.4f;
    for (float x : {-half + 0.5f, half - 0.5f})
        addBox(mesh, {x - 0.3f, 0, forward - 0.6f}, {x + 0.3f, low + 1, forward}, card, 40);
    addBox(mesh, {-half, low, forward}, {half, high, forward + thick}, card, 40, true);
    // The front: u runs to the viewer's right (towards -x when looking along -z).
    mesh.flat({{half, high, forward + thick + 0.05f},
               {-half, high, forward + thick + 0.05f},
               {-half, low, forward + thick + 0.05f},
               {half, low, forward + thick + 0.05f}},
              {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, card, {0, 0, 1});
    if (facingX) {
        D3DXMATRIX turn;
        D3DXMatrixRotationY(&turn, 1.5707963f); // +z becomes +x
        mesh.transform(turn);
    }
    mesh.placeAs(worldTransform({0.5f, 0.5f, 0.5f}, 0, {0, 0, 0}));
    return mesh;
}

} // namespace torvane::mediagen
