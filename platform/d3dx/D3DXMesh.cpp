/*
 * Keeps a triangle mesh as plain byte arrays in system memory and treats the device buffers as
 * copies made on demand. Callers edit through the Lock methods, which hand out pointers into those
 * arrays and mark the copies stale or drop the attribute table; DrawSubset then uploads what
 * changed and draws the faces of one id. The table is a shortcut for drawing, rebuilt after a
 * reorder, and drawing works without it. Work that allocates runs inside CatchOutOfMemory, so the
 * private helpers behind the public methods may throw std::bad_alloc.
 */
#include "MeshObjects.h"

#include "FirstIndex.h"
#include "OutOfMemory.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace d3dx {

Mesh::Mesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8* device)
    : faces_(faces), vertexCount_(vertices), options_(options), fvf_(fvf), layout_(LayoutOf(fvf)),
      device_(device) {
    // The counts are widened to size_t before multiplying, so a large mesh does not wrap at 32
    // bits. Zeros matter here: cloneInto leaves untouched whatever the source format lacks.
    vertices_.assign(size_t(vertices) * layout_.Stride, 0);
    // Three indices per face, 2 or 4 bytes wide: 100 faces take 600 bytes with 16-bit indices and
    // 1200 with D3DXMESH_32BIT.
    indices_.assign(size_t(faces) * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2), 0);
    attributes_.assign(faces, 0);
    // The destructor does not run when a constructor throws, so a reference taken earlier would
    // never be released. A null device is allowed, but such a mesh cannot draw.
    if (device_) // last: a mesh that ran out of memory above holds no reference
        device_->AddRef();
}

Mesh::~Mesh() {
    if (vertexBuffer_)
        vertexBuffer_->Release();
    if (indexBuffer_)
        indexBuffer_->Release();
    if (device_)
        device_->Release();
}

// The corner number is 3 * face + 0, 1 or 2. The array holds bytes, so values go in by memcpy at
// the width the options give. A 16-bit mesh keeps just the low half of the value, which is why
// creation and cloning limit its vertex count.
void Mesh::SetIndex(size_t corner, DWORD value) {
    if (options_ & D3DXMESH_32BIT) {
        uint32_t v = value;
        std::memcpy(indices_.data() + 4 * corner, &v, 4);
    } else {
        uint16_t v = uint16_t(value);
        std::memcpy(indices_.data() + 2 * corner, &v, 2);
    }
}

HRESULT Mesh::GetDevice(IDirect3DDevice8** device) {
    if (!device || !device_)
        return D3DERR_INVALIDCALL;
    // The caller gets a reference of its own and must release it.
    device_->AddRef();
    *device = device_;
    return S_OK;
}

HRESULT Mesh::LockVertexBuffer(DWORD, BYTE** data) {
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = vertices_.data();
    // Writes through the pointer cannot be seen, so the lock itself counts as a change and the
    // next draw uploads both buffers again. The pointer stops being valid once OptimizeInplace
    // swaps in a new vertex array.
    changed_ = true;
    return S_OK;
}

HRESULT Mesh::LockIndexBuffer(DWORD, BYTE** data) {
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = indices_.data();
    changed_ = true;
    return S_OK;
}

HRESULT Mesh::LockAttributeBuffer(DWORD, DWORD** data) {
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = attributes_.data();
    // changed_ is left alone because the ids are never copied to the device.
    table_.clear(); // the ranges no longer hold once ids may change
    return S_OK;
}

// The incoming value of size is not read as a capacity. The caller must ask for the count with a
// null table first and then pass an array at least that long.
HRESULT Mesh::GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) {
    if (!size)
        return D3DERR_INVALIDCALL;
    if (table)
        std::copy(table_.begin(), table_.end(), table);
    *size = DWORD(table_.size());
    return S_OK;
}

// Without the memory for it the mesh is left with no table: drawing then finds the runs of
// each id itself.
void Mesh::BuildAttributeTable() {
    table_.clear();
    try {
        fillAttributeTable();
    } catch (const std::bad_alloc&) {
        // DrawSubset trusts a table that is not empty, so a half-filled one would hide the faces
        // it had not reached.
        table_.clear();
        throw;
    }
}

// Opens a new entry whenever the id differs from the face before, so unsorted ids give several
// entries for one id: 0, 0, 1, 0 makes three. Each entry also tracks the span from the lowest to
// the highest vertex its faces use.
void Mesh::fillAttributeTable() {
    for (DWORD f = 0; f < faces_; ++f) {
        DWORD lo = UINT32_MAX, hi = 0;
        for (int c = 0; c < 3; ++c) {
            lo = std::min(lo, Index(3 * size_t(f) + c));
            hi = std::max(hi, Index(3 * size_t(f) + c));
        }
        if (table_.empty() || table_.back().AttribId != attributes_[f]) {
            // The face count starts at 0 because the shared code below adds this face too.
            table_.push_back({attributes_[f], f, 0, lo, 0});
            table_.back().VertexCount = hi - lo + 1;
        }
        D3DXATTRIBUTERANGE& r = table_.back();
        ++r.FaceCount;
        // The end is worked out before VertexStart moves, as it depends on the old start. A span
        // of 4 to 6 (start 4, count 3) joined by a face using 2 to 9 gives end 10, start 2 and
        // count 8.
        DWORD end = std::max(r.VertexStart + r.VertexCount, hi + 1);
        r.VertexStart = std::min(r.VertexStart, lo);
        r.VertexCount = end - r.VertexStart;
    }
}

HRESULT Mesh::CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh** clone) {
    if (!clone)
        return D3DERR_INVALIDCALL;
    // With 16-bit indices at most 65,535 vertices are allowed, so the highest index in use is
    // 65,534.
    if (!(options & D3DXMESH_32BIT) && vertexCount_ > 0xFFFF)
        return D3DERR_INVALIDCALL;
    return d3d8gl::CatchOutOfMemory([&] { return cloneInto(options, fvf, device, *clone); });
}

HRESULT Mesh::cloneInto(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh*& clone) {
    // The copy stays owned here until release() at the end, so the caller's pointer is written
    // only once everything has been copied.
    d3d8gl::Owned<Mesh> copy(new Mesh(faces_, vertexCount_, options, fvf, device));
    const FvfLayout& to = copy->layout_;
    for (DWORD v = 0; v < vertexCount_; ++v) {
        const uint8_t* src = Vertex(v);
        uint8_t* dst = copy->Vertex(v);
        // The position is three floats at offset 0 in both layouts, and the blend weights follow
        // it at offset 12. With 3 weights in the source and 1 in the target, one float is copied.
        std::memcpy(dst, src, 12);
        std::memcpy(dst + 12, src + 12, 4 * std::min(layout_.Weights, to.Weights));
        // A negative offset means the format lacks that element, so it is copied only when both
        // sides have it. An element new to the target stays zero, apart from the diffuse colour
        // below.
        auto part = [&](int from, int into, size_t bytes) {
            if (from >= 0 && into >= 0)
                std::memcpy(dst + into, src + from, bytes);
        };
        part(layout_.Normal, to.Normal, 12);
        part(layout_.Diffuse, to.Diffuse, 4);
        part(layout_.Specular, to.Specular, 4);
        if (to.Diffuse >= 0 && layout_.Diffuse < 0)
            std::memset(dst + to.Diffuse, 0xFF, 4); // opaque white, as a missing colour draws
        // Texture sets are matched by number and cut to the shorter size: a two-float set copied
        // into a three-float one leaves the third float at 0.
        for (UINT t = 0; t < std::min(layout_.TexSets, to.TexSets); ++t)
            std::memcpy(dst + to.TexOffset[t], src + layout_.TexOffset[t],
                        4 * std::min(layout_.TexFloats[t], to.TexFloats[t]));
    }
    // Indices go one at a time through Index and SetIndex because the two meshes may use different
    // widths.
    for (size_t c = 0; c < size_t(faces_) * 3; ++c)
        copy->SetIndex(c, Index(c));
    // Faces and vertices keep their order, so the ids and the ranges hold for the copy unchanged.
    copy->attributes_ = attributes_;
    copy->table_ = table_;
    clone = copy.release();
    return S_OK;
}

HRESULT Mesh::GenerateAdjacency(float epsilon, DWORD* adjacency) {
    if (!adjacency)
        return D3DERR_INVALIDCALL;
    return d3d8gl::CatchOutOfMemory([&] { return findAdjacency(epsilon, adjacency); });
}

// Neighbours with the same winding run along their shared edge in opposite directions. Each
// directed edge is therefore stored with its face, then looked up reversed. Faces (0, 1, 2) and
// (2, 1, 3) share 1 to 2 in the first and 2 to 1 in the second, so each finds the other.
HRESULT Mesh::findAdjacency(float epsilon, DWORD* adjacency) {
    // Vertices at one position (within epsilon, by a grid of that size) share a representative.
    struct PositionHash {
        size_t operator()(const std::tuple<float, float, float>& p) const {
            auto bits = [](float f) {
                uint32_t b;
                std::memcpy(&b, &f, 4);
                return size_t(b);
            };
            return bits(std::get<0>(p)) * 73856093u ^ bits(std::get<1>(p)) * 19349663u ^
                   bits(std::get<2>(p)) * 83492791u;
        }
    };
    std::vector<DWORD> rep(vertexCount_);
    FirstIndex<std::tuple<float, float, float>, PositionHash> seen(vertexCount_);
    // Adding 0 turns -0 into +0, which the hash must see as one position.
    auto snap = [&](float x) { return (epsilon > 0 ? std::floor(x / epsilon) : x) + 0.0f; };
    for (DWORD v = 0; v < vertexCount_; ++v) {
        D3DXVECTOR3 p = Position(v);
        // With epsilon 0.5, x values 1.2 and 1.4 both snap to cell 2 and can share a
        // representative. An epsilon of zero or less compares the exact coordinates.
        rep[v] = seen.Emplace(std::make_tuple(snap(p.x), snap(p.y), snap(p.z)), v);
    }
    std::vector<DWORD> corners(size_t(faces_) * 3);
    for (size_t c = 0; c < corners.size(); ++c) {
        DWORD i = Index(c);
        // An index beyond the vertices keeps its own number instead of reading past rep; it cannot
        // be mistaken for a real vertex, whose representative is below vertexCount_.
        corners[c] = i < vertexCount_ ? rep[i] : i;
    }
    // The remainder wraps the third edge from corner 2 back to corner 0.
    auto corner = [&](DWORD f, int e) { return corners[3 * size_t(f) + e % 3]; };
    // Packs the start vertex into the high half and the end into the low half, so the key keeps
    // the direction. The cast comes first because shifting a 32-bit value by 32 is undefined.
    auto edge = [](DWORD a, DWORD b) { return uint64_t(a) << 32 | b; };
    FirstIndex<uint64_t, std::hash<uint64_t>> edges(size_t(faces_) * 3); // directed edge -> face
    for (DWORD f = 0; f < faces_; ++f)
        for (int e = 0; e < 3; ++e)
            edges.Emplace(edge(corner(f, e), corner(f, e + 1)), f);
    for (DWORD f = 0; f < faces_; ++f)
        for (int e = 0; e < 3; ++e) {
            DWORD other = edges.Find(edge(corner(f, e + 1), corner(f, e)));
            // A face whose corners merged can find its own edge reversed; that counts as having no
            // neighbour.
            adjacency[3 * size_t(f) + e] = other != edges.kNone && other != f ? other : D3DX_UNUSED_FACE;
        }
    return S_OK;
}

// Everything new is made before the mesh changes, but the attribute table: without the memory
// for any of it the mesh stays as it was, or (the table) has none.
HRESULT Mesh::OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                              DWORD* faceRemap, ID3DXBuffer** vertexRemap) {
    return d3d8gl::CatchOutOfMemory(
        [&] { return reorder(flags, adjacencyIn, adjacencyOut, faceRemap, vertexRemap); });
}

HRESULT Mesh::reorder(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                      ID3DXBuffer** vertexRemap) {
    // Faces: stable sort by attribute, so each material draws as one range.
    std::vector<DWORD> order(faces_);
    // order maps new face numbers to old ones, and newFace below is its inverse. Ids 1, 0, 1, 0
    // give order 1, 3, 0, 2 and newFace 2, 0, 3, 1.
    std::iota(order.begin(), order.end(), 0);
    if ((flags & (D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_VERTEXCACHE | D3DXMESHOPT_STRIPREORDER)) &&
        !std::is_sorted(attributes_.begin(), attributes_.end()))
        std::stable_sort(order.begin(), order.end(),
                         [&](DWORD a, DWORD b) { return attributes_[a] < attributes_[b]; });
    std::vector<DWORD> newFace(faces_);
    for (DWORD i = 0; i < faces_; ++i)
        newFace[order[i]] = i;
    // Vertices: in order of first use by the sorted faces; unused ones dropped when compacting
    // (else kept at the end), so each range's vertices lie together.
    std::vector<DWORD> newVertex(vertexCount_, UINT32_MAX), oldVertex;
    // D3DXMESHOPT_IGNOREVERTS overrides the other two flags, and the vertices then keep their
    // numbers.
    bool reorder = (flags & (D3DXMESHOPT_COMPACT | D3DXMESHOPT_VERTEXCACHE)) &&
                   !(flags & D3DXMESHOPT_IGNOREVERTS);
    if (reorder) {
        for (DWORD f : order)
            for (int c = 0; c < 3; ++c) {
                DWORD v = Index(3 * size_t(f) + c);
                if (v < vertexCount_ && newVertex[v] == UINT32_MAX) {
                    newVertex[v] = DWORD(oldVertex.size());
                    oldVertex.push_back(v);
                }
            }
        if (!(flags & D3DXMESHOPT_COMPACT))
            for (DWORD v = 0; v < vertexCount_; ++v)
                if (newVertex[v] == UINT32_MAX) {
                    newVertex[v] = DWORD(oldVertex.size());
                    oldVertex.push_back(v);
                }
    } else {
        oldVertex.resize(vertexCount_);
        std::iota(oldVertex.begin(), oldVertex.end(), 0);
        std::iota(newVertex.begin(), newVertex.end(), 0);
    }
    std::vector<uint8_t> vertices(oldVertex.size() * layout_.Stride);
    for (size_t i = 0; i < oldVertex.size(); ++i)
        std::memcpy(vertices.data() + i * layout_.Stride, Vertex(oldVertex[i]), layout_.Stride);
    // The loop below overwrites indices and ids in place while later faces still need the old
    // values, so it reads from these copies.
    std::vector<uint8_t> oldIndices = indices_;
    std::vector<DWORD> oldAttributes = attributes_;
    // Copied for the same reason: adjacencyOut may be the very array passed as adjacencyIn.
    std::vector<DWORD> oldAdjacency;
    if (adjacencyIn)
        oldAdjacency.assign(adjacencyIn, adjacencyIn + size_t(faces_) * 3);
    d3d8gl::Owned<ID3DXBuffer> remap;
    if (vertexRemap) {
        // Entry i holds the old number of new vertex i. The buffer is allocated now, while a
        // failure still leaves the mesh untouched.
        remap.reset(new Buffer(oldVertex.size() * sizeof(DWORD)));
        std::memcpy(remap->GetBufferPointer(), oldVertex.data(), oldVertex.size() * sizeof(DWORD));
    }
    // Reads like Index, but from the saved copy, since indices_ is being rewritten.
    auto oldIndex = [&](size_t corner) {
        if (options_ & D3DXMESH_32BIT) {
            uint32_t v;
            std::memcpy(&v, oldIndices.data() + 4 * corner, 4);
            return DWORD(v);
        }
        uint16_t v;
        std::memcpy(&v, oldIndices.data() + 2 * corner, 2);
        return DWORD(v);
    };
    for (DWORD i = 0; i < faces_; ++i) {
        DWORD f = order[i];
        attributes_[i] = oldAttributes[f];
        for (int c = 0; c < 3; ++c) {
            DWORD v = oldIndex(3 * size_t(f) + c);
            SetIndex(3 * size_t(i) + c, v < vertexCount_ ? newVertex[v] : 0);
            if (adjacencyOut) {
                // Neighbours are stored as old face numbers and must be translated.
                // D3DX_UNUSED_FACE is above any face count, so it fails the test and stays unused.
                // Corners keep their order, so each entry still belongs to the same edge.
                DWORD n = adjacencyIn ? oldAdjacency[3 * size_t(f) + c] : D3DX_UNUSED_FACE;
                adjacencyOut[3 * size_t(i) + c] = n < faces_ ? newFace[n] : D3DX_UNUSED_FACE;
            }
        }
        if (faceRemap)
            faceRemap[i] = f;
    }
    vertices_ = std::move(vertices);
    // Changed only after the loop, which checks the old indices against the old count.
    vertexCount_ = DWORD(oldVertex.size());
    changed_ = true;
    BuildAttributeTable();
    // Handed over last, after the final step that can throw, so a failed call leaves the caller's
    // pointer alone.
    if (vertexRemap)
        *vertexRemap = remap.release();
    return S_OK;
}

void Mesh::releaseDeviceBuffers() {
    if (vertexBuffer_)
        vertexBuffer_->Release();
    if (indexBuffer_)
        indexBuffer_->Release();
    // Cleared so that neither the destructor nor the next upload releases them again.
    vertexBuffer_ = nullptr;
    indexBuffer_ = nullptr;
}

// Both buffers or neither: a copy that fails half way (without memory, say) keeps none.
HRESULT Mesh::uploadIfChanged() {
    if (!device_)
        return D3DERR_INVALIDCALL;
    if (!changed_ && vertexBuffer_ && indexBuffer_)
        return S_OK;
    // Stale copies go first, so even the refusal of an empty mesh just below leaves none behind.
    releaseDeviceBuffers();
    if (vertices_.empty() || indices_.empty())
        return D3DERR_INVALIDCALL;
    HRESULT hr = copyToDevice();
    if (FAILED(hr))
        releaseDeviceBuffers();
    return hr;
}

HRESULT Mesh::copyToDevice() {
    D3DFORMAT format = (options_ & D3DXMESH_32BIT) ? D3DFMT_INDEX32 : D3DFMT_INDEX16;
    BYTE* data = nullptr;
    HRESULT hr = device_->CreateVertexBuffer(UINT(vertices_.size()), D3DUSAGE_WRITEONLY, fvf_,
                                             D3DPOOL_MANAGED, &vertexBuffer_);
    // The second test runs only if creation succeeded, so Lock is never called on a buffer that
    // was not made. Offset and size 0 lock the whole buffer.
    if (FAILED(hr) || FAILED(hr = vertexBuffer_->Lock(0, 0, &data, 0)))
        return hr;
    std::memcpy(data, vertices_.data(), vertices_.size());
    vertexBuffer_->Unlock();
    hr = device_->CreateIndexBuffer(UINT(indices_.size()), D3DUSAGE_WRITEONLY, format,
                                    D3DPOOL_MANAGED, &indexBuffer_);
    if (FAILED(hr) || FAILED(hr = indexBuffer_->Lock(0, 0, &data, 0)))
        return hr;
    std::memcpy(data, indices_.data(), indices_.size());
    indexBuffer_->Unlock();
    // Cleared only after both copies succeed; after a failure the next draw tries the upload
    // again.
    changed_ = false;
    return S_OK;
}

HRESULT Mesh::DrawSubset(DWORD attribId) {
    HRESULT hr = uploadIfChanged();
    if (FAILED(hr))
        return hr;
    // In Direct3D 8 a vertex format code passed here selects the fixed-function pipeline for that
    // layout.
    device_->SetVertexShader(fvf_);
    device_->SetStreamSource(0, vertexBuffer_, layout_.Stride);
    device_->SetIndices(indexBuffer_, 0);
    // Faces become index positions by multiplying by 3: face 10 starts at index 30. The whole
    // vertex range is passed, so the vertex span in the table is not needed here.
    auto draw = [&](DWORD faceStart, DWORD faceCount) {
        return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount_, faceStart * 3,
                                             faceCount);
    };
    if (!table_.empty()) {
        // Does not stop at the first match, as an id can own several ranges. An id no face has
        // draws nothing and still returns S_OK.
        for (const D3DXATTRIBUTERANGE& r : table_)
            if (r.AttribId == attribId && r.FaceCount > 0 && FAILED(hr = draw(r.FaceStart, r.FaceCount)))
                return hr;
        return S_OK;
    }
    // Without a table: every run of faces with this id.
    for (DWORD f = 0; f < faces_;) {
        // A run covers at least the face it starts at, so the loop always moves on. Ids 2, 2, 5, 2
        // drawn for id 2 make two calls: faces 0 to 1, then face 3.
        DWORD end = f;
        while (end < faces_ && attributes_[end] == attributes_[f])
            ++end;
        if (attributes_[f] == attribId && FAILED(hr = draw(f, end - f)))
            return hr;
        f = end;
    }
    return S_OK;
}

} // namespace d3dx

using d3dx::Mesh;

HRESULT D3DXCreateBuffer(DWORD size, ID3DXBuffer** buffer) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // The comma expression stores the new object and then yields S_OK. If the allocation throws,
    // the assignment never happens and the pointer stays null.
    return d3d8gl::CatchOutOfMemory([&] { return *buffer = new d3dx::Buffer(size), S_OK; });
}

HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          IDirect3DDevice8* device, ID3DXMesh** mesh) {
    // Unlike cloning, creation also refuses a mesh without faces or vertices and a format without
    // a position.
    if (!mesh || numFaces == 0 || numVertices == 0 || (fvf & D3DFVF_POSITION_MASK) == 0)
        return D3DERR_INVALIDCALL;
    if (!(options & D3DXMESH_32BIT) && numVertices > 0xFFFF)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    return d3d8gl::CatchOutOfMemory(
        [&] { return *mesh = new Mesh(numFaces, numVertices, options, fvf, device), S_OK; });
}

UINT D3DXGetFVFVertexSize(DWORD fvf) {
    return d3dx::LayoutOf(fvf).Stride;
}
