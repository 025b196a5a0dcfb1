#include "MeshObjects.h"

#include "ByteReader.h"
#include "D3DXTexture.h"
#include "FirstIndex.h"
#include "OutOfMemory.h"
#include "XFile.h"

#include <algorithm>
#include <span>

#include <string>

namespace d3dx {
namespace {

using d3d8gl::CatchOutOfMemory;
using d3d8gl::Owned;

struct Bone {
    std::string Name;
    std::vector<DWORD> Vertices; // of the source mesh
    std::vector<float> Weights;
    D3DXMATRIX Offset;
};

class SkinMesh final : public RefCounted<ID3DXSkinMesh> {
public:
    SkinMesh(Mesh* source, std::vector<Bone> bones) : source_(source), bones_(std::move(bones)) {}

    DWORD GetNumBones() override { return DWORD(bones_.size()); }
    const std::vector<Bone>& Bones() const { return bones_; }
    DWORD GetNumFaces() override { return source_->GetNumFaces(); }
    HRESULT GetOriginalMesh(ID3DXMesh** mesh) override {
        if (!mesh)
            return D3DERR_INVALIDCALL;
        source_->AddRef();
        *mesh = source_;
        return S_OK;
    }
    // The influences a count of every face's bones meets, corner by corner.
    uint64_t CornerInfluences() const {
        VertexInfluences byVertex = influences();
        uint64_t total = 0;
        for (size_t c = 0; c < size_t(source_->GetNumFaces()) * 3; ++c)
            total += byVertex[source_->Index(c)].size();
        return total;
    }

    HRESULT GetMaxFaceInfluences(DWORD* most) override {
        return CatchOutOfMemory([&] { return maxFaceInfluences(most); });
    }
    HRESULT maxFaceInfluences(DWORD* most) {
        if (!most)
            return D3DERR_INVALIDCALL;
        VertexInfluences byVertex = influences();
        // Each bone marked with the last face that met it: a face's bones are counted in one
        // pass over its corners' influences, however many there are.
        std::vector<DWORD> lastFace(bones_.size(), UINT32_MAX);
        *most = 0;
        for (DWORD f = 0; f < source_->GetNumFaces(); ++f) {
            DWORD bones = 0;
            for (int c = 0; c < 3; ++c)
                for (const auto& [b, weight] : byVertex[source_->Index(3 * size_t(f) + c)])
                    if (lastFace[b] != f) {
                        lastFace[b] = f;
                        ++bones;
                    }
            *most = std::max(*most, bones);
        }
        return S_OK;
    }
    HRESULT GetMaxVertexInfluences(DWORD* most) override {
        return CatchOutOfMemory([&] { return maxVertexInfluences(most); });
    }
    HRESULT maxVertexInfluences(DWORD* most) {
        if (!most)
            return D3DERR_INVALIDCALL;
        // Every influence counts, a bone naming a vertex twice twice.
        std::vector<DWORD> count(source_->GetNumVertices(), 0);
        for (const Bone& bone : bones_)
            for (size_t i = 0; i < bone.Vertices.size(); ++i)
                count[bone.Vertices[i]] += bone.Weights[i] > 0;
        *most = count.empty() ? 0 : *std::max_element(count.begin(), count.end());
        return S_OK;
    }
    DWORD GetNumBoneInfluences(DWORD bone) override {
        return bone < bones_.size() ? DWORD(bones_[bone].Vertices.size()) : 0;
    }
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) override {
        if (bone >= bones_.size() || !vertices || !weights)
            return D3DERR_INVALIDCALL;
        std::copy(bones_[bone].Vertices.begin(), bones_[bone].Vertices.end(), vertices);
        std::copy(bones_[bone].Weights.begin(), bones_[bone].Weights.end(), weights);
        return S_OK;
    }
    HRESULT ConvertToBlendedMesh(DWORD options, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                 DWORD* combinationCount, ID3DXBuffer** combinations,
                                 DWORD* faceRemap, ID3DXBuffer** vertexRemap,
                                 ID3DXMesh** mesh) override {
        return CatchOutOfMemory([&] {
            return d3dx::ConvertToBlendedMesh(*source_, influences(), options, adjacencyIn,
                                              adjacencyOut, combinationCount, combinations,
                                              faceRemap, vertexRemap, mesh);
        });
    }
    HRESULT GenerateSkinnedMesh(DWORD options, float, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                ID3DXMesh** mesh) override {
        if (!mesh)
            return D3DERR_INVALIDCALL;
        IDirect3DDevice8* device = nullptr;
        source_->GetDevice(&device);
        HRESULT hr = source_->CloneMeshFVF(options | (source_->GetOptions() & D3DXMESH_32BIT),
                                           source_->GetFVF(), device, mesh);
        if (device)
            device->Release();
        if (FAILED(hr))
            return hr;
        // Sorting faces keeps every vertex where it is, so updates write vertex for vertex.
        hr = (*mesh)->OptimizeInplace(D3DXMESHOPT_ATTRSORT, adjacencyIn, adjacencyOut, nullptr,
                                      nullptr);
        if (FAILED(hr)) {
            (*mesh)->Release();
            *mesh = nullptr;
        }
        return hr;
    }
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* transforms, const D3DXMATRIX* inverseTransposes,
                              ID3DXMesh* target) override {
        return CatchOutOfMemory(
            [&] { return updateSkinnedMesh(transforms, inverseTransposes, target); });
    }
    HRESULT updateSkinnedMesh(const D3DXMATRIX* transforms, const D3DXMATRIX*, ID3DXMesh* target) {
        if (!transforms || !target || target->GetNumVertices() != source_->GetNumVertices() ||
            target->GetFVF() != source_->GetFVF())
            return D3DERR_INVALIDCALL;
        Mesh* out = Impl(target);
        const FvfLayout& layout = source_->Layout();
        DWORD count = source_->GetNumVertices();
        std::vector<D3DXVECTOR3> positions(count, {0, 0, 0}), normals(count, {0, 0, 0});
        std::vector<float> total(count, 0);
        for (size_t b = 0; b < bones_.size(); ++b)
            for (size_t i = 0; i < bones_[b].Vertices.size(); ++i) {
                DWORD v = bones_[b].Vertices[i];
                float w = bones_[b].Weights[i];
                D3DXVECTOR3 p = source_->Position(v), moved;
                D3DXVec3TransformCoord(&moved, &p, &transforms[b]);
                positions[v].x += w * moved.x, positions[v].y += w * moved.y, positions[v].z += w * moved.z;
                if (layout.Normal >= 0) {
                    D3DXVECTOR3 n;
                    std::memcpy(&n, source_->Vertex(v) + layout.Normal, 12);
                    D3DXVec3TransformNormal(&moved, &n, &transforms[b]);
                    normals[v].x += w * moved.x, normals[v].y += w * moved.y, normals[v].z += w * moved.z;
                }
                total[v] += w;
            }
        BYTE* data;
        out->LockVertexBuffer(0, &data);
        for (DWORD v = 0; v < count; ++v) {
            uint8_t* dst = out->Vertex(v);
            std::memcpy(dst, source_->Vertex(v), layout.Stride);
            if (total[v] <= 0)
                continue; // no bone moves it: it stays as modelled
            std::memcpy(dst, &positions[v], 12);
            if (layout.Normal >= 0) {
                D3DXVec3Normalize(&normals[v], &normals[v]);
                std::memcpy(dst + layout.Normal, &normals[v], 12);
            }
        }
        return out->UnlockVertexBuffer();
    }

private:
    ~SkinMesh() override { source_->Release(); }

    // Each vertex's bones of non-zero weight, in bone order, each once: a bone that names a
    // vertex more than once gives it the weight named last. A vertex that every face meets
    // then costs each face no more than its bones.
    VertexInfluences influences() const {
        VertexInfluences byVertex;
        byVertex.Start.assign(size_t(source_->GetNumVertices()) + 1, 0);
        for (const Bone& bone : bones_)
            for (size_t i = 0; i < bone.Vertices.size(); ++i)
                if (bone.Weights[i] > 0)
                    ++byVertex.Start[bone.Vertices[i] + 1];
        for (size_t v = 1; v < byVertex.Start.size(); ++v)
            byVertex.Start[v] += byVertex.Start[v - 1];
        byVertex.Items.resize(byVertex.Start.back());
        std::vector<DWORD> next(byVertex.Start.begin(), byVertex.Start.end() - 1);
        for (size_t b = 0; b < bones_.size(); ++b)
            for (size_t i = 0; i < bones_[b].Vertices.size(); ++i)
                if (bones_[b].Weights[i] > 0) {
                    DWORD v = bones_[b].Vertices[i];
                    if (next[v] > byVertex.Start[v] && byVertex.Items[next[v] - 1].first == b)
                        byVertex.Items[next[v] - 1].second = bones_[b].Weights[i];
                    else
                        byVertex.Items[next[v]++] = {DWORD(b), bones_[b].Weights[i]};
                }
        // Close the gaps the repeated bones left.
        DWORD kept = 0;
        for (size_t v = 0; v + 1 < byVertex.Start.size(); ++v) {
            const DWORD from = byVertex.Start[v];
            byVertex.Start[v] = kept;
            for (DWORD i = from; i < next[v]; ++i)
                byVertex.Items[kept++] = byVertex.Items[i];
        }
        byVertex.Start.back() = kept;
        byVertex.Items.resize(kept);
        return byVertex;
    }

    Mesh* source_;
    std::vector<Bone> bones_;
};

// Polygons of any corner count, all corners in one array (or any lists of indices so kept).
struct PolygonList {
    std::vector<DWORD> Start{0}; // per polygon, and one past the last
    std::vector<DWORD> Corners;

    size_t size() const { return Start.size() - 1; }
    std::span<const DWORD> operator[](size_t i) const {
        return std::span(Corners).subspan(Start[i], Start[i + 1] - Start[i]);
    }
    void clear() { *this = {}; }
};

// What a Mesh data object and its children say, read and checked before anything is built.
struct MeshSource {
    std::vector<D3DXVECTOR3> Positions;
    PolygonList Polygons;
    std::vector<D3DXVECTOR3> Normals;
    PolygonList NormalPolygons;
    std::vector<float> TexCoords; // two per position
    std::vector<DWORD> Colours;   // per position, 0 none
    bool HasColours = false;
    std::vector<DWORD> FaceMaterials; // per polygon
    DWORD HighestFaceMaterial = 0;    // of them
    struct Material {
        D3DMATERIAL8 Colour{};
        std::string Texture;
        bool HasTexture = false;
    };
    std::vector<Material> Materials; // those the list gives, at most MaterialCount
    size_t MaterialCount = 0;        // those it counts: the ones not given are black
    uint64_t Triangles = 0;          // that the polygons make
    std::vector<Bone> Bones;
};

float f32(ByteReader& r) {
    uint32_t bits = r.u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

D3DXVECTOR3 vec3(ByteReader& r) {
    float x = f32(r), y = f32(r), z = f32(r);
    return {x, y, z};
}

std::string str(ByteReader& r) {
    const char* text = nullptr;
    auto bytes = r.bytes(sizeof(text));
    if (!r.ok())
        return {};
    std::memcpy(&text, bytes.data(), sizeof(text));
    return text ? text : "";
}

ByteReader reader(const xfile::DataObject& o) {
    return ByteReader(o.GetData());
}

// A list of polygons: count, then per polygon an index count and the indices. Counted first,
// so that the lists are made at their size, drawn on what the file may build.
HRESULT readPolygons(const xfile::DataObject& o, ByteReader& r, PolygonList& polygons) {
    ByteReader counting = r;
    uint32_t count = counting.u32();
    if (!counting.ok() || count > counting.remaining() / 4)
        return D3DXERR_INVALIDDATA;
    uint64_t corners = 0;
    for (uint32_t p = 0; p < count; ++p) {
        uint32_t n = counting.u32();
        if (!counting.ok() || n > counting.remaining() / 4)
            return D3DXERR_INVALIDDATA;
        counting.skip(4 * size_t(n));
        corners += n;
    }
    if (!o.ChargeBuilt(4 * (uint64_t(count) + 1 + corners)))
        return D3DXERR_INVALIDDATA;
    r.u32();
    polygons.clear();
    polygons.Start.resize(size_t(count) + 1);
    polygons.Corners.reserve(size_t(corners));
    for (uint32_t p = 0; p < count; ++p) {
        uint32_t n = r.u32();
        if (!r.ok() || n > r.remaining() / 4)
            return false;
        for (uint32_t k = 0; k < n; ++k)
            polygons.Corners.push_back(r.u32());
        polygons.Start[p + 1] = DWORD(polygons.Corners.size());
    }
    return r.ok() ? S_OK : D3DXERR_INVALIDDATA;
}

bool readMaterial(const xfile::DataObject& o, MeshSource::Material& m) {
    ByteReader r = reader(o);
    D3DMATERIAL8& c = m.Colour;
    c.Diffuse = {f32(r), f32(r), f32(r), f32(r)};
    c.Power = f32(r);
    c.Specular = {f32(r), f32(r), f32(r), 1};
    c.Emissive = {f32(r), f32(r), f32(r), 1};
    for (const auto& child : o.Children())
        if (child.Object && child.Object->GetTypeName() == "TextureFilename") {
            ByteReader t = reader(*child.Object);
            m.Texture = str(t);
            m.HasTexture = t.ok();
        }
    return r.ok();
}

// What a material counted but not given costs the file, in bytes as stored: the three bytes of
// a reference "{m}", the fewest a material given takes. Such a material still costs its loader
// a group and a material record (some 445 bytes at the peak of a load), so what a file counts
// without giving costs at most about 150 bytes of memory per stored byte, compressed or not,
// no more than a plain file giving as many by reference; a list that counts a few more than
// it gives, or a long file that counts as many as it could give, still loads.
constexpr uint64_t kMissingMaterialBytes = 3;

// Materials given cost as much as those counted, and a compressed file gives them by reference
// at some 200 for a stored byte, so what lists count is bounded too: a list may count one
// material per triangle of its mesh (real meshes have fewer materials than faces), and what
// the lists of a file count beyond that draws on one allowance of the file, room for a
// triangle listing 100,000 materials and more. However many lists or meshes, the lists of a
// file count at most its triangles and 131,072 materials.
constexpr uint64_t kSpareMaterialsPerFile = uint64_t(1) << 17;

uint64_t triangleCount(const PolygonList& polygons) {
    uint64_t triangles = 0;
    for (size_t p = 0; p < polygons.size(); ++p)
        triangles += std::max<size_t>(polygons[p].size(), 2) - 2;
    return triangles;
}

// What a mesh holds while it is loaded, drawn on what its file may build before it is made
// (xfile::MaxBuiltBytes): the source read from the object, its lists made at their size; then
// the mesh, its adjacency and the work of finding it, some 170 bytes a triangle at the peak of
// large meshes, and 120 a vertex made (its place in the index of vertices, its bytes in the
// mesh and the normals worked out for it); the skin's bones and what splitting them makes.
// The objects of a mesh and its buffers cost some 500 bytes however small it is.
constexpr uint64_t kMeshBytes = 512;
constexpr uint64_t kTriangleBytes = 170;
constexpr uint64_t kVertexBytes = 120;
// The index of vertices is made for as many as the positions the faces may name.
constexpr uint64_t kExpectedVertexBytes = 64;
// A bone: its record in the list of bones (three times, as the list grows) and in the split
// list, its offset matrix handed out and the pointer to its name; each entry, a vertex and a
// weight, twice with the split list.
constexpr uint64_t kBoneBytes = 4 * sizeof(Bone) + sizeof(D3DXMATRIX) + sizeof(char*);
constexpr uint64_t kInfluenceBytes = 2 * (sizeof(DWORD) + sizeof(float));

HRESULT readMaterialList(const xfile::DataObject& o, MeshSource& s) {
    ByteReader r = reader(o);
    uint32_t materials = r.u32(), indexes = r.u32();
    if (!r.ok() || indexes > r.remaining() / 4)
        return D3DXERR_INVALIDDATA;
    if (materials > s.Triangles &&
        !o.CountOnFileTally(materials - s.Triangles, kSpareMaterialsPerFile))
        return D3DXERR_INVALIDDATA;
    // The faces keep the materials of the mesh's first list: a later list gives its count and
    // materials only, and so costs what it holds, not what the mesh does.
    if (s.FaceMaterials.empty()) {
        const size_t entries = std::max<size_t>(indexes, s.Polygons.size());
        if (!o.ChargeBuilt(4 * uint64_t(entries)))
            return D3DXERR_INVALIDDATA;
        s.FaceMaterials.reserve(entries);
        for (uint32_t i = 0; i < indexes; ++i)
            s.FaceMaterials.push_back(r.u32());
        // A short list repeats its last entry for the remaining faces.
        if (s.FaceMaterials.empty())
            s.FaceMaterials.push_back(0);
        s.FaceMaterials.resize(s.Polygons.size(), s.FaceMaterials.back());
        s.HighestFaceMaterial = 0;
        for (DWORD m : s.FaceMaterials)
            s.HighestFaceMaterial = std::max(s.HighestFaceMaterial, m);
    }
    for (const auto& child : o.Children()) {
        const xfile::DataObject* m = child.Object ? child.Object.get() : child.Reference;
        if (s.Materials.size() >= materials)
            break; // those given beyond the count make nothing
        if (!m || m->GetTypeName() != "Material")
            continue;
        MeshSource::Material material;
        if (!readMaterial(*m, material))
            return D3DXERR_INVALIDDATA;
        s.Materials.push_back(material);
    }
    if (s.Materials.size() > materials)
        s.Materials.resize(materials);
    // Writers may count a few materials more than they write, also in a list that ends the
    // file; those missing are drawn on what the whole file pays for.
    if (!o.SpendStoredBytes((materials - s.Materials.size()) * kMissingMaterialBytes))
        return D3DXERR_INVALIDDATA;
    s.MaterialCount = materials;
    if (s.HighestFaceMaterial >= std::max<size_t>(s.MaterialCount, 1))
        return D3DXERR_INVALIDDATA;
    return S_OK;
}

HRESULT readSkinWeights(const xfile::DataObject& o, MeshSource& s) {
    ByteReader r = reader(o);
    Bone bone;
    bone.Name = str(r);
    uint32_t n = r.u32();
    if (!r.ok() || n > r.remaining() / 8 ||
        !o.ChargeBuilt(kBoneBytes + 2 * bone.Name.size() + kInfluenceBytes * uint64_t(n)))
        return D3DXERR_INVALIDDATA;
    bone.Vertices.resize(n);
    bone.Weights.resize(n);
    for (auto& v : bone.Vertices) {
        v = r.u32();
        if (v >= s.Positions.size())
            return D3DXERR_INVALIDDATA;
    }
    for (auto& w : bone.Weights)
        w = f32(r);
    for (int i = 0; i < 16; ++i)
        bone.Offset.m[i / 4][i % 4] = f32(r);
    if (!r.ok())
        return D3DXERR_INVALIDDATA;
    s.Bones.push_back(std::move(bone));
    return S_OK;
}

HRESULT readSource(const xfile::DataObject& o, MeshSource& s) {
    ByteReader r = reader(o);
    uint32_t count = r.u32();
    if (!r.ok() || count > r.remaining() / 12 || !o.ChargeBuilt(kMeshBytes + 12 * uint64_t(count)))
        return D3DXERR_INVALIDDATA;
    s.Positions.resize(count);
    for (auto& p : s.Positions)
        p = vec3(r);
    if (HRESULT hr = readPolygons(o, r, s.Polygons); FAILED(hr))
        return hr;
    for (DWORD i : s.Polygons.Corners)
        if (i >= count)
            return D3DXERR_INVALIDDATA;
    s.Triangles = triangleCount(s.Polygons);
    for (const auto& child : o.Children()) {
        if (!child.Object)
            continue;
        const xfile::DataObject& c = *child.Object;
        const std::string& type = c.GetTypeName();
        ByteReader cr = reader(c);
        HRESULT hr = S_OK;
        if (type == "MeshNormals") {
            uint32_t n = cr.u32();
            if (!cr.ok() || n > cr.remaining() / 12 || !c.ChargeBuilt(12 * uint64_t(n)))
                return D3DXERR_INVALIDDATA;
            s.Normals.resize(n);
            for (auto& v : s.Normals)
                v = vec3(cr);
            if (HRESULT read = readPolygons(c, cr, s.NormalPolygons); FAILED(read))
                return read;
            bool fits = s.NormalPolygons.size() == s.Polygons.size();
            for (size_t i = 0; fits && i < s.Polygons.size(); ++i) {
                fits = s.NormalPolygons[i].size() == s.Polygons[i].size();
                for (DWORD k : s.NormalPolygons[i])
                    fits = fits && k < n;
            }
            if (!fits) // normals that do not fit the faces are computed instead
                s.Normals.clear(), s.NormalPolygons.clear();
        } else if (type == "MeshTextureCoords") {
            uint32_t n = cr.u32();
            if (n == count && cr.remaining() >= size_t(n) * 8) {
                if (!c.ChargeBuilt(8 * uint64_t(n)))
                    return D3DXERR_INVALIDDATA;
                s.TexCoords.resize(size_t(n) * 2);
                for (auto& t : s.TexCoords)
                    t = f32(cr);
            }
        } else if (type == "MeshVertexColors") {
            uint32_t n = cr.u32();
            if (!cr.ok() || n > cr.remaining() / 20 || !c.ChargeBuilt(4 * uint64_t(count)))
                return D3DXERR_INVALIDDATA;
            s.Colours.assign(count, 0xFFFFFFFFu);
            s.HasColours = true;
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t at = cr.u32();
                float rgba[4] = {f32(cr), f32(cr), f32(cr), f32(cr)};
                auto byte = [](float v) { return DWORD(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
                if (at < count)
                    s.Colours[at] = byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
            }
        } else if (type == "MeshMaterialList") {
            hr = readMaterialList(c, s);
        } else if (type == "SkinWeights") {
            hr = readSkinWeights(c, s);
        }
        if (FAILED(hr))
            return hr;
    }
    if (s.FaceMaterials.empty()) {
        if (!o.ChargeBuilt(4 * uint64_t(s.Polygons.size())))
            return D3DXERR_INVALIDDATA;
        s.FaceMaterials.assign(s.Polygons.size(), 0);
    }
    return S_OK;
}

// What a skin makes of its bones grows with their entries times the vertices a position
// splits into, and what counting a face's bones meets with the faces times the bones of their
// corners: a few bones moving one corner of thousands of faces would make either a product of
// what the file holds. Real skins stay within a few of each per entry, corner and position;
// this many is far beyond them, and keeps both in a straight line with the file.
constexpr uint64_t kInfluencesPerItem = 64;

uint64_t influenceBudget(const MeshSource& s, Mesh& mesh) {
    uint64_t entries = 0;
    for (const Bone& bone : s.Bones)
        entries += bone.Vertices.size();
    return kInfluencesPerItem * (entries + 3 * uint64_t(mesh.GetNumFaces()) + s.Positions.size());
}

// One vertex per distinct (position, normal) pair of the polygons' corners; polygons become fans.
// Each vertex made is drawn on what the file may build as it is found.
HRESULT buildMesh(const xfile::DataObject& o, const MeshSource& s, DWORD options,
                  IDirect3DDevice8* device, Mesh*& mesh, std::vector<DWORD>& positionOf) {
    // Positions no face names make nothing.
    const size_t expected = std::min(s.Positions.size(), s.Polygons.Corners.size());
    if (!o.ChargeBuilt(kTriangleBytes * s.Triangles + kExpectedVertexBytes * expected))
        return D3DXERR_INVALIDDATA;
    FirstIndex<uint64_t, std::hash<uint64_t>> vertexOf(expected); // (position, normal) -> vertex
    std::vector<DWORD> corners, attributes, normalOf, ids;
    bool normals = !s.Normals.empty();
    for (size_t f = 0; f < s.Polygons.size(); ++f) {
        std::span<const DWORD> poly = s.Polygons[f];
        ids.resize(poly.size());
        for (size_t k = 0; k < poly.size(); ++k) {
            DWORD n = normals ? s.NormalPolygons[f][k] : UINT32_MAX;
            ids[k] = vertexOf.Emplace(uint64_t(poly[k]) << 32 | n, DWORD(positionOf.size()));
            if (ids[k] == positionOf.size()) {
                if (!o.ChargeBuilt(kVertexBytes))
                    return D3DXERR_INVALIDDATA;
                positionOf.push_back(poly[k]);
                normalOf.push_back(n);
            }
        }
        for (size_t k = 2; k < poly.size(); ++k) {
            corners.insert(corners.end(), {ids[0], ids[k - 1], ids[k]});
            attributes.push_back(s.FaceMaterials[f]);
        }
    }
    if (attributes.empty() || positionOf.empty())
        return D3DXERR_LOADEDMESHHASNODATA;
    DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | (s.HasColours ? D3DFVF_DIFFUSE : 0);
    if (positionOf.size() > 0xFFFF)
        options |= D3DXMESH_32BIT;
    Owned<Mesh> made(
        new Mesh(DWORD(attributes.size()), DWORD(positionOf.size()), options, fvf, device));
    const FvfLayout& l = made->Layout();
    for (DWORD v = 0; v < positionOf.size(); ++v) {
        uint8_t* dst = made->Vertex(v);
        DWORD p = positionOf[v];
        std::memcpy(dst, &s.Positions[p], 12);
        if (normalOf[v] != UINT32_MAX)
            std::memcpy(dst + l.Normal, &s.Normals[normalOf[v]], 12);
        if (!s.TexCoords.empty())
            std::memcpy(dst + l.TexOffset[0], &s.TexCoords[2 * size_t(p)], 8);
        if (s.HasColours)
            std::memcpy(dst + l.Diffuse, &s.Colours[p], 4);
    }
    for (size_t c = 0; c < corners.size(); ++c)
        made->SetIndex(c, corners[c]);
    made->Attributes() = attributes;
    if (!normals)
        if (HRESULT hr = D3DXComputeNormals(made.get(), nullptr); hr == E_OUTOFMEMORY)
            return hr;
    mesh = made.release();
    return S_OK;
}

// Every counted material: those given, then the missing ones left zero, black and untextured.
ID3DXBuffer* materialBuffer(const MeshSource& s) {
    size_t size = s.MaterialCount * sizeof(D3DXMATERIAL);
    for (const auto& m : s.Materials)
        size += m.HasTexture ? m.Texture.size() + 1 : 0;
    Buffer* buffer = new Buffer(size);
    auto* out = static_cast<D3DXMATERIAL*>(buffer->GetBufferPointer());
    char* text = reinterpret_cast<char*>(out + s.MaterialCount);
    for (size_t i = 0; i < s.Materials.size(); ++i) {
        out[i].MatD3D = s.Materials[i].Colour;
        out[i].pTextureFilename = nullptr;
        if (s.Materials[i].HasTexture) {
            std::memcpy(text, s.Materials[i].Texture.c_str(), s.Materials[i].Texture.size() + 1);
            out[i].pTextureFilename = text;
            text += s.Materials[i].Texture.size() + 1;
        }
    }
    return buffer;
}

ID3DXBuffer* boneNameBuffer(const std::vector<Bone>& bones) {
    size_t size = bones.size() * sizeof(char*);
    for (const auto& b : bones)
        size += b.Name.size() + 1;
    Buffer* buffer = new Buffer(size);
    auto* names = static_cast<char**>(buffer->GetBufferPointer());
    char* text = reinterpret_cast<char*>(names + bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        std::memcpy(text, bones[i].Name.c_str(), bones[i].Name.size() + 1);
        names[i] = text;
        text += bones[i].Name.size() + 1;
    }
    return buffer;
}

// What D3DXLoadSkinMeshFromXof hands out is handed out together, at the end: running out of
// memory on the way leaves nothing made.
HRESULT loadSkinMesh(const xfile::DataObject& meshObject, DWORD options, IDirect3DDevice8* device,
                     ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* numMaterials,
                     ID3DXBuffer** boneNames, ID3DXBuffer** boneTransforms, ID3DXSkinMesh*& out) {
    MeshSource source;
    HRESULT hr = readSource(meshObject, source);
    if (FAILED(hr))
        return hr;
    Mesh* built = nullptr;
    std::vector<DWORD> positionOf;
    if (FAILED(hr = buildMesh(meshObject, source, options, device, built, positionOf)))
        return hr;
    Owned<Mesh> mesh(built);
    // Each bone moves every split vertex made from the positions it names: per position its
    // vertices, in order, all in one array.
    const uint64_t budget = influenceBudget(source, *mesh);
    if (!source.Bones.empty()) {
        PolygonList verticesOf;
        verticesOf.Start.assign(source.Positions.size() + 1, 0);
        for (DWORD p : positionOf)
            ++verticesOf.Start[p + 1];
        for (size_t p = 0; p < source.Positions.size(); ++p)
            verticesOf.Start[p + 1] += verticesOf.Start[p];
        uint64_t split = 0;
        for (const Bone& bone : source.Bones)
            for (DWORD p : bone.Vertices)
                split += verticesOf.Start[p + 1] - verticesOf.Start[p];
        if (split > budget)
            return D3DXERR_TOOMANYINFLUENCES;
        if (!meshObject.ChargeBuilt(kInfluenceBytes * split))
            return D3DXERR_INVALIDDATA;
        verticesOf.Corners.resize(positionOf.size());
        std::vector<DWORD> filled(verticesOf.Start.begin(), verticesOf.Start.end() - 1);
        for (DWORD v = 0; v < positionOf.size(); ++v)
            verticesOf.Corners[filled[positionOf[v]]++] = v;
        for (Bone& bone : source.Bones) {
            Bone split{bone.Name, {}, {}, bone.Offset};
            for (size_t i = 0; i < bone.Vertices.size(); ++i)
                for (DWORD v : verticesOf[bone.Vertices[i]]) {
                    split.Vertices.push_back(v);
                    split.Weights.push_back(bone.Weights[i]);
                }
            bone = std::move(split);
        }
    }
    Owned<SkinMesh> skin(new SkinMesh(mesh.get(), std::move(source.Bones)));
    Mesh* drawn = mesh.release(); // the skin mesh's now
    if (skin->CornerInfluences() > budget)
        return D3DXERR_TOOMANYINFLUENCES;
    Owned<ID3DXBuffer> faceNeighbours, materialList, names, offsets;
    if (adjacency) {
        faceNeighbours.reset(new Buffer(drawn->GetNumFaces() * 3 * sizeof(DWORD)));
        if (FAILED(hr = drawn->GenerateAdjacency(
                       0, static_cast<DWORD*>(faceNeighbours->GetBufferPointer()))))
            return hr;
    }
    if (materials)
        materialList.reset(materialBuffer(source));
    if (boneNames)
        names.reset(boneNameBuffer(skin->Bones()));
    if (boneTransforms) {
        offsets.reset(new Buffer(skin->Bones().size() * sizeof(D3DXMATRIX)));
        auto* m = static_cast<D3DXMATRIX*>(offsets->GetBufferPointer());
        for (size_t i = 0; i < skin->Bones().size(); ++i)
            m[i] = skin->Bones()[i].Offset;
    }
    out = skin.release();
    if (adjacency)
        *adjacency = faceNeighbours.release();
    if (materials)
        *materials = materialList.release();
    if (numMaterials)
        *numMaterials = DWORD(source.MaterialCount);
    if (boneNames)
        *boneNames = names.release();
    if (boneTransforms)
        *boneTransforms = offsets.release();
    return S_OK;
}

} // namespace
} // namespace d3dx

HRESULT D3DXLoadSkinMeshFromXof(const xfile::DataObject* meshObject, DWORD options,
                                IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                                ID3DXBuffer** materials, DWORD* numMaterials,
                                ID3DXBuffer** boneNames, ID3DXBuffer** boneTransforms,
                                ID3DXSkinMesh** out) {
    using namespace d3dx;
    if (!meshObject || !out || meshObject->GetTypeName() != "Mesh")
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    return CatchOutOfMemory([&] {
        return loadSkinMesh(*meshObject, options, device, adjacency, materials, numMaterials,
                            boneNames, boneTransforms, *out);
    });
}
