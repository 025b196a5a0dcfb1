/*
 * Collects vertices, faces and materials in three lists and prints them as one mesh in the DirectX
 * text format. Faces refer to vertices and materials by index, so entries are only ever appended
 * and an index once returned stays valid. Shapes are added first, then moved or merged, and the
 * text is made last from whatever the lists hold. Indices are not checked, so callers must pass
 * ones they were given.
 */
#include "XMesh.h"

#include <algorithm>
#include <cstdio>

namespace torvane::mediagen {

namespace {

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 out;
    D3DXVec3Cross(&out, &a, &b);
    return out;
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVec3Dot(&a, &b);
}

// Fixed notation, so two runs give the same bytes on every machine.
std::string number(float value) {
    // Values that would round to zero become a plain zero, so -0.0000003 does not print as
    // -0.000000.
    if (value > -0.0000005f && value < 0.0000005f)
        value = 0.0f;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6f", double(value));
    return buffer;
}

std::string colour(const Colour& c) {
    return number(c.r) + ";" + number(c.g) + ";" + number(c.b) + ";";
}

} // namespace

// Equal materials are not merged: each call adds an entry and returns its index. An empty texture
// name means a material without a texture.
int XMesh::addMaterial(Colour diffuse, std::string texture, float power) {
    materials_.push_back({diffuse, power, {0.1f, 0.1f, 0.1f}, std::move(texture)});
    return int(materials_.size()) - 1;
}

int XMesh::addVertex(const D3DXVECTOR3& position, float u, float v) {
    vertices_.push_back({position, u, v});
    return int(vertices_.size()) - 1;
}

void XMesh::triangle(int a, int b, int c, int material, const D3DXVECTOR3& outward) {
    const D3DXVECTOR3 n = cross(vertices_[b].position - vertices_[a].position,
                                vertices_[c].position - vertices_[a].position);
    // The corner order decides which side is the front. For corners 0,0,0 then 1,0,0 then 0,1,0
    // the normal is 0,0,1; with outward 0,0,-1 the product is -1, so the last two swap. Outward
    // need not have length one.
    if (dot(n, outward) < 0)
        std::swap(b, c);
    faces_.push_back({a, b, c, material});
}

void XMesh::flat(const std::vector<D3DXVECTOR3>& corners, const std::vector<D3DXVECTOR2>& uvs,
                 int material, const D3DXVECTOR3& outward) {
    // Each call makes its own vertices, so normals are not blended with neighbouring shapes and
    // edges stay hard. It takes three or four corners, in order around the edge, with one texture
    // coordinate each.
    std::vector<int> index;
    for (size_t i = 0; i < corners.size(); ++i)
        index.push_back(addVertex(corners[i], uvs[i].x, uvs[i].y));
    triangle(index[0], index[1], index[2], material, outward);
    if (corners.size() == 4)
        triangle(index[0], index[2], index[3], material, outward);
}

void XMesh::transform(const D3DXMATRIX& m) {
    // A mirroring matrix, such as a scale of -1 on one axis, turns every face inside out, so the
    // corner order is swapped back below.
    const bool mirrored = D3DXMatrixDeterminant(&m) < 0;
    for (Vertex& v : vertices_) {
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &v.position, &m);
        v.position = out;
    }
    if (mirrored)
        for (Face& f : faces_)
            std::swap(f.b, f.c);
}

// Takes a mesh built in world coordinates back into local ones, so that applying the matrix later
// restores it: under a scale of 2, a point at 4 is stored at 2. No scale may be zero, as the
// matrix must have an inverse.
void XMesh::placeAs(const D3DXMATRIX& world) {
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &world);
    transform(inverse);
}

void XMesh::appendWithMaterials(const XMesh& other, const std::vector<int>& materials) {
    // Taken before the vertices are added: with 10 present, the other mesh's face 0, 1, 2 becomes
    // 10, 11, 12. Its materials are not copied; the list gives an index in this mesh for each of
    // them.
    const int vertexBase = int(vertices_.size());
    vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
    for (Face f : other.faces_)
        faces_.push_back(
            {f.a + vertexBase, f.b + vertexBase, f.c + vertexBase, materials[f.material]});
}

std::string XMesh::text() const {
    // Normals as the loader recomputes them: the faces' normals summed at each vertex.
    std::vector<D3DXVECTOR3> normals(vertices_.size());
    for (const Face& f : faces_) {
        D3DXVECTOR3 n = cross(vertices_[f.b].position - vertices_[f.a].position,
                              vertices_[f.c].position - vertices_[f.a].position);
        // Scaled to length one before summing, so a large face weighs no more than a small one.
        D3DXVec3Normalize(&n, &n);
        for (int i : {f.a, f.b, f.c})
            normals[i] += n;
    }
    std::string out = "xof 0303txt 0032\n\nMesh {\n " + std::to_string(vertices_.size()) + ";\n";
    auto separator = [](size_t i, size_t count) { return i + 1 < count ? ",\n" : ";\n"; };
    for (size_t i = 0; i < vertices_.size(); ++i) {
        const D3DXVECTOR3& p = vertices_[i].position;
        out += " " + number(p.x) + ";" + number(p.y) + ";" + number(p.z) + ";" +
               separator(i, vertices_.size());
    }
    // Kept as a string because the normals block repeats it: there is one normal per vertex, so
    // the same indices serve both.
    std::string faceList = " " + std::to_string(faces_.size()) + ";\n";
    for (size_t i = 0; i < faces_.size(); ++i)
        faceList += " 3;" + std::to_string(faces_[i].a) + "," + std::to_string(faces_[i].b) + "," +
                    std::to_string(faces_[i].c) + ";" + separator(i, faces_.size());
    out += faceList;

    out += "\n MeshNormals {\n " + std::to_string(normals.size()) + ";\n";
    for (size_t i = 0; i < normals.size(); ++i) {
        D3DXVECTOR3 n = normals[i];
        D3DXVec3Normalize(&n, &n);
        out += " " + number(n.x) + ";" + number(n.y) + ";" + number(n.z) + ";" +
               separator(i, normals.size());
    }
    out += faceList + " }\n";

    out += "\n MeshTextureCoords {\n " + std::to_string(vertices_.size()) + ";\n";
    for (size_t i = 0; i < vertices_.size(); ++i)
        out += " " + number(vertices_[i].u) + ";" + number(vertices_[i].v) + ";" +
               separator(i, vertices_.size());
    out += " }\n";

    out += "\n MeshMaterialList {\n " + std::to_string(materials_.size()) + ";\n " +
           std::to_string(faces_.size()) + ";\n";
    for (size_t i = 0; i < faces_.size(); ++i)
        out += " " + std::to_string(faces_[i].material) + separator(i, faces_.size());
    for (const XMaterial& m : materials_) {
        // The game lights only with two point lights and a material has no ambient term:
        // a quarter of the colour glows on its own, so no face turned away goes black.
        const Colour glow{m.diffuse.r * 0.25f, m.diffuse.g * 0.25f, m.diffuse.b * 0.25f};
        // The fourth value is the alpha. The doubled semicolon ends first that number, then the
        // whole colour.
        out += "\n  Material {\n  " + colour(m.diffuse) + "1.000000;;\n  " + number(m.power) +
               ";\n  " + colour(m.specular) + ";\n  " + colour(glow) + ";\n";
        if (!m.texture.empty())
            out += "   TextureFilename {\n    \"" + m.texture + "\";\n   }\n";
        out += "  }\n";
    }
    out += " }\n}\n";
    return out;
}

D3DXMATRIX worldTransform(const D3DXVECTOR3& scale, float turnY, const D3DXVECTOR3& position) {
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
    D3DXMatrixRotationYawPitchRoll(&r, turnY, 0, 0);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    // Row vectors apply the leftmost matrix first: scale, turn, then move. With scale 2 and
    // position 5, a point at 1 lands on 7; moving first would scale the position too.
    return s * r * t;
}

} // namespace torvane::mediagen
