// The D3DX-style mesh: creation, cloning, optimisation invariants, adjacency, normals, ray
// tests, and the skin mesh read from .x data objects (without a device).
#include "D3DXMesh.h"
#include "AddressSpaceCap.h"
#include "CompressedXFile.h"
#include "D3DXTexture.h"
#include "XFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct Released {
    void operator()(IUnknown* o) const {
        if (o)
            o->Release();
    }
};
template <class T> using Held = std::unique_ptr<T, Released>;

D3DXVECTOR3 position(ID3DXMesh* mesh, DWORD vertex) {
    BYTE* data;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    D3DXVECTOR3 p;
    std::memcpy(&p, data + size_t(vertex) * D3DXGetFVFVertexSize(mesh->GetFVF()), 12);
    mesh->UnlockVertexBuffer();
    return p;
}

DWORD index(ID3DXMesh* mesh, size_t corner) {
    BYTE* data;
    mesh->LockIndexBuffer(D3DLOCK_READONLY, &data);
    uint16_t i;
    std::memcpy(&i, data + 2 * corner, 2);
    mesh->UnlockIndexBuffer();
    return i;
}

TEST(D3DXMesh, SphereIsClosedAndItsNormalsPointOut) {
    ID3DXMesh* raw = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ASSERT_EQ(D3DXCreateSphere(nullptr, 2, 10, 5, &raw, &adjacency), S_OK);
    Held<ID3DXMesh> sphere(raw);
    Held<ID3DXBuffer> adj(adjacency);
    EXPECT_EQ(sphere->GetNumFaces(), 2u * 10 + 2 * 3 * 10);
    auto* a = static_cast<DWORD*>(adjacency->GetBufferPointer());
    for (DWORD i = 0; i < sphere->GetNumFaces() * 3; ++i)
        EXPECT_LT(a[i], sphere->GetNumFaces()) << "edge " << i << " has no neighbour";
    ASSERT_EQ(D3DXComputeNormals(sphere.get(), a), S_OK);
    BYTE* data;
    sphere->LockVertexBuffer(0, &data);
    for (DWORD v = 0; v < sphere->GetNumVertices(); ++v) {
        D3DXVECTOR3 p, n;
        std::memcpy(&p, data + 24 * v, 12);
        std::memcpy(&n, data + 24 * v + 12, 12);
        EXPECT_NEAR(D3DXVec3Length(&n), 1, 1e-4);
        EXPECT_GT(D3DXVec3Dot(&p, &n), 0);
    }
    sphere->UnlockVertexBuffer();

    // The nearest face along a ray, and the bound probes.
    D3DXVECTOR3 from{0, 0, -10}, along{0, 0, 1}, away{0, 0, -1}, centre{0, 0, 0};
    BOOL hit = FALSE;
    DWORD face = 0;
    float u, v, dist = 0;
    ASSERT_EQ(D3DXIntersect(sphere.get(), &from, &along, &hit, &face, &u, &v, &dist, nullptr, nullptr), S_OK);
    EXPECT_TRUE(hit);
    EXPECT_NEAR(dist, 8, 0.2);
    EXPECT_TRUE(D3DXSphereBoundProbe(&centre, 2, &from, &along));
    EXPECT_FALSE(D3DXSphereBoundProbe(&centre, 2, &from, &away));
}

TEST(D3DXMesh, OptimiseSortsByAttributeAndKeepsEveryFace) {
    // Six faces of a strip, attributes interleaved 1, 0, 1, 0, ...; vertex 8 is never used.
    ID3DXMesh* raw = nullptr;
    ASSERT_EQ(D3DXCreateMeshFVF(6, 9, D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_NORMAL, nullptr, &raw), S_OK);
    Held<ID3DXMesh> mesh(raw);
    BYTE* data;
    mesh->LockVertexBuffer(0, &data);
    for (DWORD i = 0; i < 9; ++i) {
        float p[6] = {float(i / 2), float(i % 2), 0, 0, 0, 1};
        std::memcpy(data + 24 * i, p, 24);
    }
    mesh->UnlockVertexBuffer();
    mesh->LockIndexBuffer(0, &data);
    std::vector<std::set<std::tuple<float, float, float>>> before;
    for (uint16_t f = 0; f < 6; ++f) {
        uint16_t tri[3] = {f, uint16_t(f + 1), uint16_t(f + 2)};
        std::memcpy(data + 6 * f, tri, 6);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attributes;
    mesh->LockAttributeBuffer(0, &attributes);
    for (DWORD f = 0; f < 6; ++f)
        attributes[f] = (f + 1) % 2;
    mesh->UnlockAttributeBuffer();
    auto faceShape = [&](DWORD f) {
        std::set<std::tuple<float, float, float>> s;
        for (int c = 0; c < 3; ++c) {
            D3DXVECTOR3 p = position(mesh.get(), index(mesh.get(), 3 * f + c));
            s.insert({p.x, p.y, p.z});
        }
        return s;
    };
    for (DWORD f = 0; f < 6; ++f)
        before.push_back(faceShape(f));
    DWORD remap[6];
    ASSERT_EQ(mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE,
                                    nullptr, nullptr, remap, nullptr), S_OK);
    EXPECT_EQ(mesh->GetNumVertices(), 8u) << "the unused vertex is gone";
    DWORD ranges = 0;
    mesh->GetAttributeTable(nullptr, &ranges);
    ASSERT_EQ(ranges, 2u);
    D3DXATTRIBUTERANGE table[2];
    mesh->GetAttributeTable(table, &ranges);
    EXPECT_EQ(table[0].AttribId, 0u);
    EXPECT_EQ(table[0].FaceCount, 3u);
    EXPECT_EQ(table[1].FaceStart, 3u);
    mesh->LockAttributeBuffer(0, &attributes);
    for (DWORD f = 0; f < 6; ++f) {
        EXPECT_EQ(attributes[f], f < 3 ? 0u : 1u);
        EXPECT_EQ(faceShape(f), before[remap[f]]) << "face " << f << " keeps its corners";
    }
    mesh->UnlockAttributeBuffer();

    // A clone into another format keeps positions; 16-bit indices refuse too many vertices.
    ID3DXMesh* clone = nullptr;
    ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, nullptr, &clone), S_OK);
    Held<ID3DXMesh> held(clone);
    for (DWORD v = 0; v < 8; ++v) {
        D3DXVECTOR3 a = position(mesh.get(), v), b = position(clone, v);
        EXPECT_EQ(std::memcmp(&a, &b, 12), 0);
    }
    EXPECT_NE(D3DXCreateMeshFVF(1, 70000, 0, D3DFVF_XYZ, nullptr, &raw), S_OK);
}

TEST(D3DXSkinMesh, ReadsPolygonsNormalsMaterialsAndWeights) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    std::string text =
        "xof 0303txt 0032\n"
        "Mesh Pane { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;2;;\n"
        " 2; 4;0,1,2,3;, 3;0,2,4;;\n"
        " MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 4;0,0,0,0;, 3;1,1,1;; }\n"
        " MeshMaterialList { 2; 2; 1,0;; Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n"
        "  Material { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"green.bmp\"; } } }\n"
        " SkinWeights { \"Arm\"; 2; 0, 2; 0.25, 1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
        "}\n";
    auto file = xfile::File::Read({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, templates);
    ASSERT_TRUE(file);
    ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr, *offsets = nullptr;
    ID3DXSkinMesh* skin = nullptr;
    DWORD count = 0;
    ASSERT_EQ(D3DXLoadSkinMeshFromXof(file->Objects()[0].get(), D3DXMESH_SYSTEMMEM, nullptr, &adjacency,
                                      &materials, &count, &names, &offsets, &skin),
              S_OK);
    Held<ID3DXBuffer> a(adjacency), m(materials), n(names), o(offsets);
    Held<ID3DXSkinMesh> s(skin);
    ID3DXMesh* raw = nullptr;
    skin->GetOriginalMesh(&raw);
    Held<ID3DXMesh> mesh(raw);
    // The quad is a fan of two triangles; vertices 0 and 2 carry two normals each: 4 + 3 = 7.
    EXPECT_EQ(mesh->GetNumFaces(), 3u);
    EXPECT_EQ(mesh->GetNumVertices(), 7u);
    ASSERT_EQ(count, 2u);
    auto* list = static_cast<D3DXMATERIAL*>(materials->GetBufferPointer());
    EXPECT_EQ(list[0].pTextureFilename, nullptr);
    EXPECT_STREQ(list[1].pTextureFilename, "green.bmp");
    EXPECT_STREQ(static_cast<char**>(names->GetBufferPointer())[0], "Arm");
    // Each position's weight reaches every vertex made from it.
    EXPECT_EQ(skin->GetNumBones(), 1u);
    EXPECT_EQ(skin->GetNumBoneInfluences(0), 4u);
    DWORD most = 0;
    skin->GetMaxFaceInfluences(&most);
    EXPECT_EQ(most, 1u);
    DWORD* attributes;
    mesh->LockAttributeBuffer(0, &attributes);
    EXPECT_EQ(attributes[0], 1u);
    EXPECT_EQ(attributes[1], 1u);
    EXPECT_EQ(attributes[2], 0u);
    mesh->UnlockAttributeBuffer();

    // Skinning with a bone moved by 10 moves weighted vertices by weight x 10.
    ID3DXMesh* skinned = nullptr;
    ASSERT_EQ(skin->GenerateSkinnedMesh(D3DXMESH_SYSTEMMEM, 0, nullptr, nullptr, &skinned), S_OK);
    Held<ID3DXMesh> out(skinned);
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 10, 0, 0);
    ASSERT_EQ(skin->UpdateSkinnedMesh(&move, nullptr, skinned), S_OK);
    std::multiset<float> xs;
    for (DWORD v = 0; v < skinned->GetNumVertices(); ++v)
        xs.insert(position(skinned, v).x);
    EXPECT_EQ(xs.count(2.5f), 2u) << "position 0 at weight 0.25, both its vertices";
    EXPECT_EQ(xs.count(11.0f), 2u) << "position 2 at weight 1";
    EXPECT_EQ(xs.count(2.0f), 1u) << "position 4 without a bone stays";
}

// A material count is refused when the file is too short to pay for the materials it does
// not give; a count a little above the materials given, as some exporters write, still loads,
// the missing ones black, also when the list ends the file.
TEST(D3DXSkinMesh, MaterialCountsTheFileCannotHoldAreRefused) {
    const std::string material = "Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }";
    const struct {
        const char* Why;
        std::string List;
        HRESULT Result;
        DWORD Materials;
        DWORD Given;
    } cases[] = {
        {"four thousand million, one given", "4000000000; 1; 0;;", D3DXERR_INVALIDDATA, 0, 0},
        {"a hundred thousand, one given", "100000; 1; 0;; " + material, D3DXERR_INVALIDDATA, 0, 0},
        {"two given", "2; 2; 1,0;; " + material + material, S_OK, 2, 2},
        {"three counted, two given", "3; 2; 1,0;; " + material + material, S_OK, 3, 2},
        {"three counted, none given, at the file's end", "3; 2; 1,0;;", S_OK, 3, 0},
        {"five counted, one referenced, at the file's end", "5; 2; 4,0;; {red}", S_OK, 5, 1},
    };
    for (const auto& c : cases) {
        std::string text = "xof 0303txt 0032\nMaterial red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n"
                           "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3;0,1,2;, 3;0,2,1;;"
                           " MeshMaterialList { " +
                           c.List + " } }\n";
        xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
        auto file = xfile::File::Read({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                      templates);
        ASSERT_TRUE(file) << c.Why;
        ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr,
                    *offsets = nullptr;
        ID3DXSkinMesh* skin = nullptr;
        DWORD count = 0;
        EXPECT_EQ(D3DXLoadSkinMeshFromXof(file->Objects().back().get(), D3DXMESH_SYSTEMMEM, nullptr,
                                          &adjacency, &materials, &count, &names, &offsets, &skin),
                  c.Result)
            << c.Why;
        Held<ID3DXBuffer> a(adjacency), m(materials), n(names), o(offsets);
        Held<ID3DXSkinMesh> held(skin);
        EXPECT_EQ(count, c.Materials) << c.Why;
        const auto* list =
            materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
        for (DWORD i = 0; list && i < count; ++i) {
            EXPECT_EQ(list[i].MatD3D.Diffuse.r, i < c.Given ? 1.0f : 0.0f) << c.Why << " " << i;
            EXPECT_EQ(list[i].pTextureFilename, nullptr) << c.Why << " " << i;
        }
    }
}

// A mesh's faces take their materials from its first list; a later list gives the count, and
// its materials follow those given before: the faces' materials must still be among them.
TEST(D3DXSkinMesh, ALaterListOfAMeshGivesItsCountAndMaterialsOnly) {
    const std::string red = "Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }";
    const std::string green = "Material { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; }";
    const std::string blue = "Material { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; }";
    const struct {
        const char* Why;
        std::string Lists;
        HRESULT Result;
        std::vector<float> Reds, Greens; // per material given
    } cases[] = {
        {"a third material after two",
         "MeshMaterialList { 2; 2; 1,0;; " + red + green + " }" +
             " MeshMaterialList { 3; 2; 0,0;; " + blue + " }",
         S_OK,
         {1, 0, 0},
         {0, 1, 0}},
        {"a count below the faces' materials",
         "MeshMaterialList { 2; 2; 1,0;; " + red + green + " } MeshMaterialList { 1; 1; 0;; " +
             blue + " }",
         D3DXERR_INVALIDDATA,
         {},
         {}},
    };
    for (const auto& c : cases) {
        const std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2;"
                                 " 3;0,1,2;, 3;0,2,1;; " +
                                 c.Lists + " }\n";
        xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
        auto file = xfile::File::Read({reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                                      templates);
        ASSERT_TRUE(file) << c.Why;
        ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr,
                    *offsets = nullptr;
        ID3DXSkinMesh* skin = nullptr;
        DWORD count = 0;
        ASSERT_EQ(D3DXLoadSkinMeshFromXof(file->Objects()[0].get(), D3DXMESH_SYSTEMMEM, nullptr,
                                          &adjacency, &materials, &count, &names, &offsets, &skin),
                  c.Result)
            << c.Why;
        if (FAILED(c.Result))
            continue;
        Held<ID3DXBuffer> a(adjacency), m(materials), n(names), o(offsets);
        Held<ID3DXSkinMesh> held(skin);
        ASSERT_EQ(count, c.Reds.size()) << c.Why;
        const auto* list = static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
        for (DWORD i = 0; i < count; ++i) {
            EXPECT_EQ(list[i].MatD3D.Diffuse.r, c.Reds[i]) << c.Why << " " << i;
            EXPECT_EQ(list[i].MatD3D.Diffuse.g, c.Greens[i]) << c.Why << " " << i;
        }
        ID3DXMesh* raw = nullptr;
        skin->GetOriginalMesh(&raw);
        Held<ID3DXMesh> mesh(raw);
        DWORD* attributes = nullptr;
        mesh->LockAttributeBuffer(0, &attributes);
        EXPECT_EQ(attributes[0], 1u) << c.Why;
        EXPECT_EQ(attributes[1], 0u) << c.Why;
        mesh->UnlockAttributeBuffer();
    }
}

// A triangle whose list counts `counted` materials and gives `given` (the first inline, the
// others references to a material "m" given before the mesh).
std::string countingMesh(uint32_t counted, uint32_t given) {
    std::string list = std::to_string(counted) + "; 1; 0;;";
    for (uint32_t i = 0; i < given; ++i)
        list += i == 0 ? " Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }" : "{m}";
    return "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { " + list + " } }\n";
}

// A text file of the meshes, padded with a comment to exactly `size` bytes when given.
std::string meshFile(const std::string& meshes, size_t size = 0) {
    std::string text = "xof 0303txt 0032\nMaterial m { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n" + meshes;
    if (size > text.size())
        text += "//" + std::string(size - text.size() - 3, '-') + "\n";
    return text;
}

// Per mesh of the file, in order, the result of loading it and the materials it counts.
std::vector<std::pair<HRESULT, DWORD>> loadMeshes(const std::string& bytes) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    auto file = xfile::File::Read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                  templates);
    std::vector<std::pair<HRESULT, DWORD>> results;
    for (const auto& o : file ? file->Objects() : decltype(file->Objects()){}) {
        if (o->GetTypeName() != "Mesh")
            continue;
        ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr,
                    *offsets = nullptr;
        ID3DXSkinMesh* skin = nullptr;
        DWORD count = 0;
        HRESULT hr = D3DXLoadSkinMeshFromXof(o.get(), D3DXMESH_SYSTEMMEM, nullptr, &adjacency,
                                             &materials, &count, &names, &offsets, &skin);
        Held<ID3DXBuffer> a(adjacency), m(materials), n(names), f(offsets);
        Held<ID3DXSkinMesh> held(skin);
        results.emplace_back(hr, count);
    }
    return results;
}

// The materials a list counts but does not give are drawn on the whole file's bytes as stored,
// three bytes each, and all its lists share them: a count exactly at that bound loads and one
// more does not, a list finds what those before it left, and neither compression nor a second
// list multiplies it. Materials given, by reference too, draw nothing.
TEST(D3DXSkinMesh, MaterialsCountedButNotGivenAreDrawnOnTheStoredFile) {
    const HRESULT ok = S_OK, refused = D3DXERR_INVALIDDATA;
    std::string hundredLists, references = countingMesh(100000, 100000);
    for (int i = 0; i < 100; ++i)
        hundredLists += countingMesh(1000000, 1);
    const std::string padding(3000000, ' ');
    const struct {
        const char* Why;
        std::string Bytes;
        std::vector<std::pair<HRESULT, DWORD>> Meshes;
    } cases[] = {
        {"200 missing in 600 bytes", meshFile(countingMesh(201, 1), 600), {{ok, 201}}},
        {"201 missing in 600 bytes", meshFile(countingMesh(202, 1), 600), {{refused, 0}}},
        {"two lists of 99 missing in 600 bytes",
         meshFile(countingMesh(100, 1) + countingMesh(100, 1), 600),
         {{ok, 100}, {ok, 100}}},
        {"three lists of 99 missing in 600 bytes",
         meshFile(countingMesh(100, 1) + countingMesh(100, 1) + countingMesh(100, 1), 600),
         {{ok, 100}, {ok, 100}, {refused, 0}}},
        {"a million counted, one given, compressed",
         torvane::test::CompressedXFile(meshFile(countingMesh(1000000, 1) + padding)),
         {{refused, 0}}},
        {"a hundred such lists, compressed",
         torvane::test::CompressedXFile(meshFile(hundredLists + padding)),
         std::vector<std::pair<HRESULT, DWORD>>(100, {refused, 0})},
        {"100,000 given by reference", meshFile(references), {{ok, 100000}}},
        {"100,000 given by reference, compressed",
         torvane::test::CompressedXFile(meshFile(references)),
         {{ok, 100000}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadMeshes(c.Bytes), c.Meshes) << c.Why << " (" << c.Bytes.size() << " bytes)";
}

// A mesh of one polygon of `triangles` + 2 corners (a fan of that many triangles) whose list
// counts `counted` materials and gives them all inline.
std::string fanMesh(uint32_t triangles, uint32_t counted) {
    std::string corners;
    for (uint32_t i = 0; i < triangles + 2; ++i)
        corners += i == 0 ? "0" : i % 2 ? ",1" : ",2";
    std::string list = std::to_string(counted) + "; 1; 0;;";
    for (uint32_t i = 0; i < counted; ++i)
        list += " Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }";
    return "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; " + std::to_string(triangles + 2) + ";" + corners +
           ";; MeshMaterialList { " + list + " } }\n";
}

// A list may count a material per triangle of its mesh; what the lists of a file count beyond
// that draws on one allowance of 131,072 for the whole file, however the materials come:
// given by reference or inline, counted but not given in a file long enough to pay for them,
// in one list or several.
TEST(D3DXSkinMesh, MaterialsBeyondTheTrianglesDrawOnOneAllowancePerFile) {
    const HRESULT ok = S_OK, refused = D3DXERR_INVALIDDATA;
    constexpr uint32_t spare = 131072, half = spare / 2;
    const struct {
        const char* Why;
        std::string Bytes;
        std::vector<std::pair<HRESULT, DWORD>> Meshes;
    } cases[] = {
        {"by reference, the allowance and the triangle",
         meshFile(countingMesh(spare + 1, spare + 1)),
         {{ok, spare + 1}}},
        {"by reference, one more", meshFile(countingMesh(spare + 2, spare + 2)), {{refused, 0}}},
        {"by reference, 200,000, compressed",
         torvane::test::CompressedXFile(meshFile(countingMesh(200000, 200000))),
         {{refused, 0}}},
        {"two lists sharing the allowance, then a third",
         meshFile(countingMesh(half + 1, half + 1) + countingMesh(half + 1, half + 1) +
                  countingMesh(2, 2)),
         {{ok, half + 1}, {ok, half + 1}, {refused, 0}}},
        {"inline, one more than the allowance", meshFile(fanMesh(1, spare + 2)), {{refused, 0}}},
        {"counted, one more than the allowance, in a file that pays for them",
         meshFile(countingMesh(spare + 2, 1), 3 * (spare + 2) + 600),
         {{refused, 0}}},
        {"a fan of 1,000 triangles and the allowance",
         meshFile(fanMesh(1000, spare + 1000)),
         {{ok, spare + 1000}}},
        {"a fan of 1,000 triangles, one more",
         meshFile(fanMesh(1000, spare + 1001)),
         {{refused, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loadMeshes(c.Bytes), c.Meshes) << c.Why << " (" << c.Bytes.size() << " bytes)";
}

// Materials a list gives beyond its count make nothing, not even while the mesh is read: 262,144
// references (as many as any file may give), after a count of one, load within 16 MB.
TEST(D3DXSkinMesh, MaterialsGivenBeyondTheCountAreNotRead) {
    const std::string stored =
        torvane::test::CompressedXFile(meshFile(countingMesh(1, xfile::kReferencesAnyFile)));
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    auto file = xfile::File::Read({reinterpret_cast<const uint8_t*>(stored.data()), stored.size()},
                                  templates);
    ASSERT_TRUE(file);
    ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr, *offsets = nullptr;
    ID3DXSkinMesh* skin = nullptr;
    DWORD count = 0;
    HRESULT hr = E_FAIL;
    {
        torvane::test::AddressSpaceCap cap(size_t(16) << 20);
        hr = D3DXLoadSkinMeshFromXof(file->Objects().back().get(), D3DXMESH_SYSTEMMEM, nullptr,
                                     &adjacency, &materials, &count, &names, &offsets, &skin);
    }
    Held<ID3DXBuffer> a(adjacency), m(materials), n(names), f(offsets);
    Held<ID3DXSkinMesh> held(skin);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(count, 1u);
}

// Six single-bone vertices: face A (0 1 2) on bones 0 and 1, face B (3 4 5) on 2 and 3, face
// C (0 3 4) on 0, 2 and 3. With three bones a face, A makes one combination and B and C another,
// each with its own copies of its vertices; weights follow the combination's bone order.
ID3DXSkinMesh* loadSkin(const std::string& weights) {
    std::string text = "xof 0303txt 0032\n"
                       "Mesh Fan { 6; 0;0;0;, 1;0;0;, 0;1;0;, 2;0;0;, 3;0;0;, 2;1;0;;\n"
                       " 3; 3;0,1,2;, 3;3,4,5;, 3;0,3,4;;\n" +
                       weights + "}\n";
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    auto file =
        xfile::File::Read({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, templates);
    if (!file)
        return nullptr;
    ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr, *offsets = nullptr;
    ID3DXSkinMesh* skin = nullptr;
    DWORD count = 0;
    D3DXLoadSkinMeshFromXof(file->Objects()[0].get(), D3DXMESH_SYSTEMMEM, nullptr, &adjacency,
                            &materials, &count, &names, &offsets, &skin);
    for (ID3DXBuffer* b : {adjacency, materials, names, offsets})
        if (b)
            b->Release();
    return skin;
}

std::string bone(const std::string& name, const std::string& vertices, int count) {
    std::string ones;
    for (int i = 0; i < count; ++i)
        ones += i ? ",1" : "1";
    return " SkinWeights { \"" + name + "\"; " + std::to_string(count) + "; " + vertices + "; " +
           ones + "; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
}

TEST(D3DXSkinMesh, BlendedConversionGroupsFacesIntoBoneCombinations) {
    Held<ID3DXSkinMesh> skin(loadSkin(bone("B0", "0,2", 2) + bone("B1", "1", 1) +
                                      bone("B2", "3,5", 2) + bone("B3", "4", 1)));
    ASSERT_TRUE(skin);
    DWORD count = 0;
    ID3DXBuffer *table = nullptr, *remap = nullptr;
    ID3DXMesh* raw = nullptr;
    DWORD faceRemap[3] = {};
    ASSERT_EQ(skin->ConvertToBlendedMesh(D3DXMESH_SYSTEMMEM, nullptr, nullptr, &count, &table,
                                         faceRemap, &remap, &raw),
              S_OK);
    Held<ID3DXBuffer> t(table), r(remap);
    Held<ID3DXMesh> mesh(raw);
    EXPECT_EQ(mesh->GetFVF() & D3DFVF_POSITION_MASK, DWORD(D3DFVF_XYZB2)); // 3 matrices
    ASSERT_EQ(count, 2u);
    auto* combinations = static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer());
    const DWORD expectedBones[2][3] = {{0, 1, UINT32_MAX}, {2, 3, 0}};
    const DWORD expectedFaces[2][2] = {{0, 1}, {1, 2}}; // start, count
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(combinations[c].FaceStart, expectedFaces[c][0]);
        EXPECT_EQ(combinations[c].FaceCount, expectedFaces[c][1]);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(combinations[c].BoneId[j], expectedBones[c][j]);
    }
    EXPECT_EQ(mesh->GetNumVertices(), 7u) << "vertex 0 in both combinations";
    EXPECT_EQ(faceRemap[0], 0u);
    EXPECT_EQ(faceRemap[1], 1u);
    EXPECT_EQ(faceRemap[2], 2u);
    // Every corner stays in its combination's range, at its source position, with the weights
    // of the combination's first two bones (the third takes the rest).
    ID3DXMesh* original = nullptr;
    skin->GetOriginalMesh(&original);
    Held<ID3DXMesh> source(original);
    std::vector<DWORD> boneOf(source->GetNumVertices(), UINT32_MAX);
    for (DWORD b = 0; b < skin->GetNumBones(); ++b) {
        std::vector<DWORD> vertices(skin->GetNumBoneInfluences(b));
        std::vector<float> weights(vertices.size());
        skin->GetBoneInfluence(b, vertices.data(), weights.data());
        for (DWORD v : vertices)
            boneOf[v] = b;
    }
    BYTE* data;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    const auto* sourceOf = static_cast<const DWORD*>(remap->GetBufferPointer());
    for (DWORD f = 0; f < 3; ++f) {
        const D3DXBONECOMBINATION& c = combinations[f == 0 ? 0 : 1];
        for (int k = 0; k < 3; ++k) {
            DWORD v = index(mesh.get(), 3 * f + k);
            ASSERT_GE(v, c.VertexStart);
            ASSERT_LT(v, c.VertexStart + c.VertexCount);
            float vertex[5];
            std::memcpy(vertex, data + size_t(v) * D3DXGetFVFVertexSize(mesh->GetFVF()),
                        sizeof vertex);
            DWORD from = sourceOf[v];
            ASSERT_LT(from, source->GetNumVertices());
            EXPECT_EQ(vertex[0], position(source.get(), from).x);
            EXPECT_EQ(vertex[1], position(source.get(), from).y);
            for (int j = 0; j < 2; ++j)
                EXPECT_EQ(vertex[3 + j], c.BoneId[j] == boneOf[from] ? 1.0f : 0.0f)
                    << "face " << f << " corner " << k;
        }
    }
    mesh->UnlockVertexBuffer();
}

std::string weighted(const std::string& name, const std::string& vertices,
                     const std::string& weights) {
    const int count = int(std::count(vertices.begin(), vertices.end(), ',')) + 1;
    return " SkinWeights { \"" + name + "\"; " + std::to_string(count) + "; " + vertices + "; " +
           weights + "; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
}

// A face counts each bone once however often its corners name it; a vertex counts every
// influence of non-zero weight, a bone naming it twice twice. On the fan of loadSkin: faces
// A (0 1 2), B (3 4 5), C (0 3 4).
TEST(D3DXSkinMesh, FacesCountEachBoneOnceVerticesEveryInfluence) {
    const struct {
        const char* Why;
        std::string Weights;
        DWORD Face, Vertex;
    } cases[] = {
        {"one bone naming vertex 0 thrice", weighted("B0", "0,0,0", "1,1,1"), 1, 3},
        {"two bones on face A, one of them twice", weighted("B0", "0,0,1", "1,1,1") + weighted("B1", "2", "1"), 2, 2},
        {"bones shared by faces A and C", weighted("B0", "0,1,2,3", "1,1,1,1") + weighted("B1", "0,4", "1,1") +
             weighted("B2", "3,4,5", "1,1,1"), 3, 2},
        {"a weight of 0 is no influence", weighted("B0", "0,1", "0,1") + weighted("B1", "0", "0"), 1, 1},
    };
    for (const auto& c : cases) {
        Held<ID3DXSkinMesh> skin(loadSkin(c.Weights));
        ASSERT_TRUE(skin) << c.Why;
        DWORD face = 0, vertex = 0;
        ASSERT_EQ(skin->GetMaxFaceInfluences(&face), S_OK);
        ASSERT_EQ(skin->GetMaxVertexInfluences(&vertex), S_OK);
        EXPECT_EQ(face, c.Face) << c.Why;
        EXPECT_EQ(vertex, c.Vertex) << c.Why;
    }
}

// A triangle fan of `faces` triangles around position 0, `bones` bones each moving position 0
// (and, with `everyCorner`, the others too); with `flat`, each face has its own normal, so
// position 0 splits into a vertex per face.
std::string fanSkin(int faces, int bones, bool flat, bool everyCorner = false) {
    std::string text = "xof 0303txt 0032\nMesh { " + std::to_string(faces + 2) + "; 0;0;0;";
    for (int i = 0; i <= faces; ++i)
        text += ", " + std::to_string(i) + ";1;0;";
    text += "; " + std::to_string(faces) + ";";
    for (int i = 0; i < faces; ++i)
        text += std::string(i ? "," : "") + " 3;0," + std::to_string(i + 1) + "," + std::to_string(i + 2) + ";";
    text += ";\n";
    if (flat) {
        text += " MeshNormals { " + std::to_string(faces) + ";";
        for (int i = 0; i < faces; ++i)
            text += std::string(i ? "," : "") + " 0;0;1;";
        text += "; " + std::to_string(faces) + ";";
        for (int i = 0; i < faces; ++i)
            text += std::string(i ? "," : "") + " 3;" + std::to_string(i) + "," + std::to_string(i) + "," +
                    std::to_string(i) + ";";
        text += "; }\n";
    }
    std::string corners = "0", weights = "1";
    for (int i = 1; everyCorner && i < faces + 2; ++i)
        corners += "," + std::to_string(i), weights += ",1";
    for (int b = 0; b < bones; ++b)
        text += weighted("B" + std::to_string(b), corners, weights);
    return text + "}\n";
}

// Skins whose bones would make a product of what the file holds are refused: many bones on
// a corner many faces share, or on a position split into a vertex per face. Real skins, a
// few bones on a vertex of many faces or many bones on a few faces, load.
TEST(D3DXSkinMesh, SkinsGrowingPastWhatTheFileHoldsAreRefused) {
    const struct {
        const char* Why;
        std::string Text;
        HRESULT Result;
        DWORD FaceInfluences;
    } cases[] = {
        {"4 bones on the centre of 128 flat faces", fanSkin(128, 4, true), S_OK, 4},
        {"200 bones on the centre of 200 faces", fanSkin(200, 200, false), S_OK, 200},
        {"2000 bones on every corner of one face", fanSkin(1, 2000, false, true), S_OK, 2000},
        {"400 bones on the centre of 400 faces", fanSkin(400, 400, false), D3DXERR_TOOMANYINFLUENCES, 0},
        {"400 bones on the centre of 400 flat faces", fanSkin(400, 400, true), D3DXERR_TOOMANYINFLUENCES, 0},
    };
    for (const auto& c : cases) {
        xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
        auto file = xfile::File::Read({reinterpret_cast<const uint8_t*>(c.Text.data()), c.Text.size()},
                                      templates);
        ASSERT_TRUE(file) << c.Why;
        ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr, *offsets = nullptr;
        ID3DXSkinMesh* raw = nullptr;
        DWORD count = 0;
        EXPECT_EQ(D3DXLoadSkinMeshFromXof(file->Objects()[0].get(), D3DXMESH_SYSTEMMEM, nullptr,
                                          &adjacency, &materials, &count, &names, &offsets, &raw),
                  c.Result)
            << c.Why;
        Held<ID3DXBuffer> a(adjacency), m(materials), n(names), o(offsets);
        Held<ID3DXSkinMesh> skin(raw);
        if (c.Result != S_OK) {
            EXPECT_EQ(raw, nullptr) << c.Why;
            continue;
        }
        ASSERT_TRUE(skin) << c.Why;
        DWORD most = 0;
        skin->GetMaxFaceInfluences(&most);
        EXPECT_EQ(most, c.FaceInfluences) << c.Why;
    }
}

// A bone naming a vertex more than once blends it with the weight it names last.
TEST(D3DXSkinMesh, BlendedWeightsOfABoneNamingAVertexTwiceAreTheLast) {
    Held<ID3DXSkinMesh> skin(loadSkin(weighted("B0", "0,1,2,0", "0.25,1,1,0.75") +
                                      weighted("B1", "0", "0.25")));
    ASSERT_TRUE(skin);
    DWORD count = 0;
    ID3DXBuffer *table = nullptr, *remap = nullptr;
    ID3DXMesh* raw = nullptr;
    ASSERT_EQ(skin->ConvertToBlendedMesh(D3DXMESH_SYSTEMMEM, nullptr, nullptr, &count, &table,
                                         nullptr, &remap, &raw),
              S_OK);
    Held<ID3DXBuffer> t(table), r(remap);
    Held<ID3DXMesh> mesh(raw);
    const auto* combinations = static_cast<D3DXBONECOMBINATION*>(table->GetBufferPointer());
    ASSERT_EQ(combinations[0].BoneId[0], 0u);
    const auto* sourceOf = static_cast<const DWORD*>(remap->GetBufferPointer());
    BYTE* data;
    mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    bool seen = false;
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
        if (sourceOf[v] == 0) {
            float weight;
            std::memcpy(&weight, data + size_t(v) * D3DXGetFVFVertexSize(mesh->GetFVF()) + 12, 4);
            EXPECT_EQ(weight, 0.75f);
            seen = true;
        }
    mesh->UnlockVertexBuffer();
    EXPECT_TRUE(seen);
}

TEST(D3DXSkinMesh, BlendedConversionRefusesFacesOfMoreThanFourBones) {
    // Face C's three vertices carry five bones between them.
    Held<ID3DXSkinMesh> skin(loadSkin(bone("B0", "0", 1) + bone("B1", "3", 1) +
                                      bone("B2", "4", 1) + bone("B3", "0", 1) +
                                      bone("B4", "3", 1)));
    ASSERT_TRUE(skin);
    DWORD count = 0;
    ID3DXBuffer* table = nullptr;
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(skin->ConvertToBlendedMesh(D3DXMESH_SYSTEMMEM, nullptr, nullptr, &count, &table,
                                         nullptr, nullptr, &mesh),
              D3DXERR_TOOMANYINFLUENCES);
    EXPECT_EQ(mesh, nullptr);
}

} // namespace
