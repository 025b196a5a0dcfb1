/*
 * Implements the COM-style buffer and mesh objects on top of ordinary vectors. RefCounted supplies
 * the lifetime for both: an object starts with one reference and deletes itself when the last is
 * released. Mesh keeps vertices, indices and attributes in system memory beside its device
 * buffers, with a changed flag between the two. Helpers that receive an interface pointer reach
 * the mesh's direct accessors through Impl, and skin conversion takes its bone weights as
 * VertexInfluences.
 */
#pragma once

// The objects behind the D3DX-style mesh interfaces, shared by the mesh files.
#include "D3DXMesh.h"
#include "FvfLayout.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace d3dx {

// Objects must be created with new, because the last Release runs delete this.
template <class Interface> class RefCounted : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_POINTER;
        // Only IID_IUnknown is answered; any other id, even that of Interface itself, sets the
        // result to null and returns E_NOINTERFACE.
        if (riid == IID_IUnknown) {
            // The pointer handed out carries its own reference, which the caller must release.
            this->AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local because the object may be gone once the decrement is
        // done. The atomic decrement lets just one thread see 0 and delete.
        ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Virtual, so that deleting through this base also destroys the derived object's members.
    virtual ~RefCounted() = default;

private:
    // The first reference belongs to whoever created the object, so no AddRef is needed after new.
    std::atomic<ULONG> refs_{1};
};

class Buffer final : public RefCounted<ID3DXBuffer> {
public:
    // The vector starts zero-filled and is not resized afterwards, so the pointer from
    // GetBufferPointer stays valid for the life of the buffer.
    explicit Buffer(size_t size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
};

// A mesh in system memory; drawing copies it to device buffers once after each change.
class Mesh final : public RefCounted<ID3DXMesh> {
public:
    Mesh(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice8* device);

    HRESULT DrawSubset(DWORD attribId) override;
    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertexCount_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device,
                         ID3DXMesh** clone) override;
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override;
    // Unlocking does nothing here, and the same holds for the index and attribute buffers.
    HRESULT UnlockVertexBuffer() override { return S_OK; }
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override;
    HRESULT UnlockIndexBuffer() override { return S_OK; }
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override;
    HRESULT GenerateAdjacency(float epsilon, DWORD* adjacency) override;
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override;
    HRESULT UnlockAttributeBuffer() override { return S_OK; }
    HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                            DWORD* faceRemap, ID3DXBuffer** vertexRemap) override;

    // Direct access for the library's own helpers.
    DWORD Index(size_t corner) const {
        // The D3DXMESH_32BIT option decides how indices_ is laid out, so the option and the stored
        // data must change together. Corner 5 starts at byte 20 with 32-bit indices and at byte 10
        // with 16-bit ones. The caller keeps corner in range.
        if (options_ & D3DXMESH_32BIT) {
            uint32_t v;
            std::memcpy(&v, indices_.data() + 4 * corner, 4);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, indices_.data() + 2 * corner, 2);
        return v;
    }
    void SetIndex(size_t corner, DWORD value);
    // Relies on the position being the first 12 bytes of each vertex. The vertex number is widened
    // before multiplying by the stride so that large meshes do not wrap.
    D3DXVECTOR3 Position(DWORD vertex) const {
        D3DXVECTOR3 p;
        std::memcpy(&p, vertices_.data() + size_t(vertex) * layout_.Stride, 12);
        return p;
    }
    // Points into vertices_, so it is valid only until that vector is resized or replaced. Calling
    // this does not set changed_.
    uint8_t* Vertex(DWORD vertex) { return vertices_.data() + size_t(vertex) * layout_.Stride; }
    const FvfLayout& Layout() const { return layout_; }
    std::vector<DWORD>& Attributes() { return attributes_; }
    // Replaces the table as given, without comparing it with attributes_.
    void SetAttributeTable(std::vector<D3DXATTRIBUTERANGE> table) { table_ = std::move(table); }
    void BuildAttributeTable();

private:
    // Private, so a mesh cannot live on the stack or be deleted from outside; Release is the way
    // to end it.
    ~Mesh() override;
    HRESULT uploadIfChanged();
    HRESULT copyToDevice();
    void releaseDeviceBuffers();
    // The work of the calls above that may run out of memory.
    HRESULT cloneInto(DWORD options, DWORD fvf, IDirect3DDevice8* device, ID3DXMesh*& clone);
    HRESULT findAdjacency(float epsilon, DWORD* adjacency);
    HRESULT reorder(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                    ID3DXBuffer** vertexRemap);
    void fillAttributeTable();

    DWORD faces_, vertexCount_, options_, fvf_;
    FvfLayout layout_;
    IDirect3DDevice8* device_;
    std::vector<uint8_t> vertices_;
    std::vector<uint8_t> indices_;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
    IDirect3DVertexBuffer8* vertexBuffer_ = nullptr;
    IDirect3DIndexBuffer8* indexBuffer_ = nullptr;
    // Starts true because a new mesh has no device buffers yet.
    bool changed_ = true;
};

// An unchecked downcast: it is valid only for interfaces that really are a Mesh from this library.
inline Mesh* Impl(ID3DXBaseMesh* mesh) {
    return static_cast<Mesh*>(mesh);
}

// Per vertex of a skin's source mesh, the bones that move it and their weights, all in one
// array: a vector per vertex cost more to build than the conversion that reads them.
struct VertexInfluences {
    // Offsets into Items: {0, 2, 2, 3} gives vertex 0 items 0 and 1, vertex 1 none and vertex 2
    // item 2. The values must not decrease, and the last must not exceed the size of Items.
    std::vector<DWORD> Start; // per vertex, and one past the last
    std::vector<std::pair<DWORD, float>> Items;

    std::span<const std::pair<DWORD, float>> operator[](DWORD v) const {
        // A vertex beyond the table gets an empty span. Widening v first keeps 0xFFFFFFFF + 1 from
        // wrapping to 0 and passing the test. The span is valid while Items is unchanged.
        return size_t(v) + 1 < Start.size() ? std::span(Items).subspan(Start[v], Start[v + 1] - Start[v])
                                            : std::span<const std::pair<DWORD, float>>();
    }
};

// ID3DXSkinMesh::ConvertToBlendedMesh over a source mesh and its influences.
HRESULT ConvertToBlendedMesh(Mesh& source, const VertexInfluences& influences, DWORD options,
                             const DWORD* adjacencyIn, DWORD* adjacencyOut,
                             DWORD* combinationCount, ID3DXBuffer** combinationBuffer,
                             DWORD* faceRemap, ID3DXBuffer** vertexRemap, ID3DXMesh** mesh);

} // namespace d3dx
