// A skin mesh converted for the device's vertex blending: faces grouped into bone combinations
// of at most as many bones as a face has, each combination with its own copies of its vertices
// carrying the weights of its bones in its order.
#include "MeshObjects.h"

#include "OutOfMemory.h"

#include <numeric>

namespace d3dx {
namespace {

// The device's fixed-function pipeline blends at most four matrices per vertex.
constexpr DWORD kMostBlendMatrices = 4;

// Up to the most bones a blended face may have; one more marks a face with too many.
struct BoneSet {
    DWORD Ids[kMostBlendMatrices + 1];
    DWORD Count = 0;

    bool Has(DWORD bone) const { return std::find(Ids, Ids + Count, bone) != Ids + Count; }
    // False, leaving the set as it was, when the bone does not fit under the limit.
    bool Add(DWORD bone, DWORD limit) {
        if (Has(bone))
            return true;
        if (Count >= limit)
            return false;
        Ids[Count++] = bone;
        return true;
    }
};

struct Combination {
    DWORD Attribute;
    BoneSet Bones;
    std::vector<DWORD> Faces; // of the source
};

BoneSet bonesOfFace(Mesh& source, const VertexInfluences& influences, DWORD face) {
    BoneSet bones;
    for (int c = 0; c < 3; ++c)
        for (const auto& [bone, weight] : influences[source.Index(3 * size_t(face) + c)])
            if (!bones.Add(bone, kMostBlendMatrices)) {
                bones.Count = kMostBlendMatrices + 1;
                return bones;
            }
    return bones;
}

// Faces in attribute order, each placed in the first combination of its attribute that can
// take its bones without growing past the limit.
std::vector<Combination> combine(Mesh& source, const std::vector<BoneSet>& faceBones,
                                 DWORD limit) {
    std::vector<DWORD> order(source.GetNumFaces());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](DWORD a, DWORD b) {
        return source.Attributes()[a] < source.Attributes()[b];
    });
    std::vector<Combination> combinations;
    size_t firstOfAttribute = 0;
    for (DWORD face : order) {
        DWORD attribute = source.Attributes()[face];
        if (!combinations.empty() && combinations.back().Attribute != attribute)
            firstOfAttribute = combinations.size();
        const BoneSet& bones = faceBones[face];
        bool placed = false;
        for (size_t c = firstOfAttribute; c < combinations.size() && !placed; ++c) {
            BoneSet joined = combinations[c].Bones;
            placed = std::all_of(bones.Ids, bones.Ids + bones.Count,
                                 [&](DWORD b) { return joined.Add(b, limit); });
            if (placed) {
                combinations[c].Bones = joined;
                combinations[c].Faces.push_back(face);
            }
        }
        if (!placed)
            combinations.push_back({attribute, bones, {face}});
    }
    return combinations;
}

// D3DXBONECOMBINATION records followed by their bone id arrays, in one buffer.
ID3DXBuffer* combinationTable(const std::vector<Combination>& combinations,
                              const std::vector<D3DXATTRIBUTERANGE>& ranges, DWORD influences) {
    size_t records = combinations.size() * sizeof(D3DXBONECOMBINATION);
    Buffer* buffer = new Buffer(records + combinations.size() * influences * sizeof(DWORD));
    auto* base = static_cast<uint8_t*>(buffer->GetBufferPointer());
    for (size_t c = 0; c < combinations.size(); ++c) {
        auto* ids = reinterpret_cast<DWORD*>(base + records) + c * influences;
        for (DWORD j = 0; j < influences; ++j)
            ids[j] = j < combinations[c].Bones.Count ? combinations[c].Bones.Ids[j] : UINT32_MAX;
        D3DXBONECOMBINATION record{combinations[c].Attribute, ranges[c].FaceStart,
                                   ranges[c].FaceCount,       ranges[c].VertexStart,
                                   ranges[c].VertexCount,     ids};
        std::memcpy(base + c * sizeof record, &record, sizeof record);
    }
    return buffer;
}

} // namespace

HRESULT ConvertToBlendedMesh(Mesh& source, const VertexInfluences& influences, DWORD options,
                             const DWORD* adjacencyIn, DWORD* adjacencyOut,
                             DWORD* combinationCount, ID3DXBuffer** combinationBuffer,
                             DWORD* faceRemap, ID3DXBuffer** vertexRemap, ID3DXMesh** mesh) {
    if (!combinationCount || !combinationBuffer || !mesh)
        return D3DERR_INVALIDCALL;
    std::vector<BoneSet> faceBones(source.GetNumFaces());
    DWORD most = 0;
    for (DWORD f = 0; f < source.GetNumFaces(); ++f) {
        faceBones[f] = bonesOfFace(source, influences, f);
        most = std::max(most, faceBones[f].Count);
        if (most > kMostBlendMatrices)
            return D3DXERR_TOOMANYINFLUENCES;
    }
    const DWORD blend = std::max<DWORD>(most, 1);
    std::vector<Combination> combinations = combine(source, faceBones, blend);

    // Every combination's vertices, in order of first use by its faces.
    std::vector<DWORD> oldVertex, newFace(source.GetNumFaces()), oldFace;
    std::vector<DWORD> corners;
    std::vector<D3DXATTRIBUTERANGE> ranges;
    std::vector<DWORD> slot(source.GetNumVertices(), UINT32_MAX);
    for (size_t c = 0; c < combinations.size(); ++c) {
        D3DXATTRIBUTERANGE range{DWORD(c), DWORD(oldFace.size()), 0, DWORD(oldVertex.size()), 0};
        for (DWORD face : combinations[c].Faces) {
            newFace[face] = DWORD(oldFace.size());
            oldFace.push_back(face);
            for (int k = 0; k < 3; ++k) {
                DWORD v = source.Index(3 * size_t(face) + k);
                if (slot[v] == UINT32_MAX) {
                    slot[v] = DWORD(oldVertex.size());
                    oldVertex.push_back(v);
                }
                corners.push_back(slot[v]);
            }
        }
        range.FaceCount = DWORD(oldFace.size()) - range.FaceStart;
        range.VertexCount = DWORD(oldVertex.size()) - range.VertexStart;
        for (DWORD i = range.VertexStart; i < oldVertex.size(); ++i)
            slot[oldVertex[i]] = UINT32_MAX;
        ranges.push_back(range);
    }

    const DWORD position = blend == 1 ? D3DFVF_XYZ : D3DFVF_XYZB1 + 2 * (blend - 2);
    const DWORD fvf = (source.GetFVF() & ~DWORD(D3DFVF_POSITION_MASK)) | position;
    DWORD meshOptions = options & 0xFFFFu;
    if (oldVertex.size() > 0xFFFF)
        meshOptions |= D3DXMESH_32BIT;
    IDirect3DDevice8* device = nullptr;
    source.GetDevice(&device);
    if (device)
        device->Release(); // the source's own reference keeps it
    // Handed out together at the end: running out of memory on the way leaves nothing made.
    d3d8gl::Owned<Mesh> out(
        new Mesh(DWORD(oldFace.size()), DWORD(oldVertex.size()), meshOptions, fvf, device));
    d3d8gl::Owned<ID3DXBuffer> remap;

    const FvfLayout& from = source.Layout();
    const FvfLayout& to = out->Layout();
    const size_t restFrom = 12 + 4 * from.Weights, restTo = 12 + 4 * to.Weights;
    for (size_t c = 0; c < combinations.size(); ++c) {
        const BoneSet& bones = combinations[c].Bones;
        for (DWORD i = ranges[c].VertexStart; i < ranges[c].VertexStart + ranges[c].VertexCount;
             ++i) {
            const DWORD v = oldVertex[i];
            uint8_t* dst = out->Vertex(i);
            const uint8_t* src = source.Vertex(v);
            std::memcpy(dst, src, 12);
            std::memcpy(dst + restTo, src + restFrom, from.Stride - restFrom);
            // The given weights in the combination's bone order; the last bone's is implied.
            for (DWORD j = 0; j + 1 < blend; ++j) {
                float weight = 0.0f;
                for (const auto& [bone, w] : influences[v])
                    if (j < bones.Count && bone == bones.Ids[j])
                        weight = w;
                std::memcpy(dst + 12 + 4 * j, &weight, 4);
            }
        }
    }
    for (size_t k = 0; k < corners.size(); ++k)
        out->SetIndex(k, corners[k]);
    for (size_t f = 0; f < oldFace.size(); ++f)
        out->Attributes()[f] = DWORD(std::upper_bound(ranges.begin(), ranges.end(), DWORD(f),
                                                      [](DWORD face, const D3DXATTRIBUTERANGE& r) {
                                                          return face < r.FaceStart;
                                                      }) -
                                     ranges.begin() - 1);
    out->SetAttributeTable(ranges);

    if (adjacencyIn && adjacencyOut)
        for (size_t f = 0; f < oldFace.size(); ++f)
            for (int k = 0; k < 3; ++k) {
                DWORD across = adjacencyIn[3 * size_t(oldFace[f]) + k];
                adjacencyOut[3 * f + k] =
                    across < newFace.size() ? newFace[across] : D3DX_UNUSED_FACE;
            }
    if (faceRemap)
        std::copy(oldFace.begin(), oldFace.end(), faceRemap);
    if (vertexRemap) {
        remap.reset(new Buffer(oldVertex.size() * sizeof(DWORD)));
        std::memcpy(remap->GetBufferPointer(), oldVertex.data(), oldVertex.size() * sizeof(DWORD));
    }
    *combinationBuffer = combinationTable(combinations, ranges, blend);
    *combinationCount = DWORD(combinations.size());
    if (vertexRemap)
        *vertexRemap = remap.release();
    *mesh = out.release();
    return S_OK;
}

} // namespace d3dx
