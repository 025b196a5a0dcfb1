#pragma once

// A rigid mesh as the game's .x reader takes it: positions with one UV set,
// triangles grouped by material, written as DirectX text (xof 0303txt 0032).
// Shapes are authored in world units; placeAs() turns them into model
// coordinates for the transform the view draws the file with.

#include "D3DXMath.h"

#include <string>
#include <vector>

namespace torvane::mediagen {

struct Colour {
    float r = 1, g = 1, b = 1;
};

struct XMaterial {
    Colour diffuse;
    float power = 8;
    Colour specular{0.1f, 0.1f, 0.1f};
    std::string texture; // a file name beside the .x file, or empty
};

class XMesh {
public:
    int addMaterial(Colour diffuse, std::string texture = {}, float power = 8);

    int addVertex(const D3DXVECTOR3& position, float u, float v);
    // One triangle; turned so that it faces along `outward` (clockwise seen from there).
    void triangle(int a, int b, int c, int material, const D3DXVECTOR3& outward);
    // A flat polygon of three or four corners with its own vertices, so it stays flat.
    void flat(const std::vector<D3DXVECTOR3>& corners, const std::vector<D3DXVECTOR2>& uvs,
              int material, const D3DXVECTOR3& outward);

    // Applies the inverse of a world transform, so the file lands where it was authored.
    void placeAs(const D3DXMATRIX& world);
    void transform(const D3DXMATRIX& m);
    // Adds another mesh's faces, its material i becoming materials[i] of this one.
    void appendWithMaterials(const XMesh& other, const std::vector<int>& materials);

    std::string text() const;

private:
    struct Vertex {
        D3DXVECTOR3 position;
        float u, v;
    };
    struct Face {
        int a, b, c, material;
    };
    std::vector<Vertex> vertices_;
    std::vector<Face> faces_;
    std::vector<XMaterial> materials_;
};

// The world transform the view gives a mesh: scale, then turn about y, then move.
D3DXMATRIX worldTransform(const D3DXVECTOR3& scale, float turnY, const D3DXVECTOR3& position);

} // namespace torvane::mediagen
