/*
 * Turns D3DX meshes and height textures into the data that bump mapping needs. For a mesh, the
 * exported function clones it to a fixed layout, checks and narrows its indices, creates both
 * buffers and fills them, and each step runs only if the one before it succeeded. The resulting
 * 88-byte vertices carry a tangent frame that BumpMapTool_PseudoVSDOT3 later turns into light
 * colours on the CPU. The two normal map functions stand apart from that path: one rewrites a
 * locked texture in place, the other hands a source and a destination to D3DX.
 */
#include "BumpMapTool.h"

#include "TangentFrames.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include "D3DXNormalMap.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace qx {
namespace {

// Position, normal and two texture coordinate sets take 12 + 12 + 8 + 8 = 40 bytes, so this format
// and CloneVertex must change together.
constexpr DWORD kCloneFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2; // 0x212
constexpr HRESULT kOutOfMemory = 7;

// Laid over the clone's locked vertex memory, so the fields follow the order that Direct3D fixes
// for the format flags.
struct CloneVertex {
    D3DXVECTOR3 Position, Normal;
    float U, V, U2, V2;
};
static_assert(sizeof(CloneVertex) == 40);

// The clone's triangles as 16-bit indices; a 32-bit mesh is taken only while every index
// fits, and no index may point past the vertices.
HRESULT readIndices(ID3DXMesh* clone, std::vector<uint16_t>& indices) {
    const bool wide = clone->GetOptions() & D3DXMESH_32BIT;
    const DWORD vertices = clone->GetNumVertices();
    indices.resize(size_t(clone->GetNumFaces()) * 3);
    BYTE* data = nullptr;
    if (FAILED(clone->LockIndexBuffer(D3DLOCK_READONLY, &data)))
        return D3DERR_INVALIDCALL;
    bool fits = true;
    for (size_t i = 0; i < indices.size(); ++i) {
        uint32_t index = 0;
        if (wide)
            std::memcpy(&index, data + 4 * i, 4);
        else
            index = reinterpret_cast<const uint16_t*>(data)[i];
        // Both tests are needed: with 70000 vertices, index 69999 is below the vertex count but
        // would be cut to 4463 in 16 bits. One bad index clears the flag for good, and the mesh is
        // refused after the loop.
        fits = fits && index < vertices && index <= 0xFFFFu;
        indices[i] = uint16_t(index);
    }
    clone->UnlockIndexBuffer();
    if (fits)
        return D3D_OK;
    AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : the mesh's indices don't fit 16 "
           "bits or its %u vertices",
           unsigned(vertices));
    return D3DERR_INVALIDCALL;
}

// Each vertex takes 88 bytes and each face three 2-byte indices, so 10 faces ask for 60 bytes.
// Both buffers go straight to the caller's addresses and are the caller's to release.
HRESULT createBuffers(IDirect3DDevice8* device, UINT vertices, UINT faces,
                      IDirect3DVertexBuffer8** vertexBuffer, IDirect3DIndexBuffer8** indexBuffer) {
    HRESULT hr = device->CreateVertexBuffer(vertices * sizeof(BumpMeshVertex),
                                            D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, vertexBuffer);
    if (FAILED(hr)) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : couldn't create new vertex "
               "buffer for the bump mesh  error : %d",
               int(hr));
        return hr;
    }
    hr = device->CreateIndexBuffer(faces * 6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                   indexBuffer);
    if (FAILED(hr))
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : couldn't create new index "
               "buffer for the bump mesh  error : %d",
               int(hr));
    return hr;
}

// Builds the output in ordinary memory from the clone's vertices. The indices must already have
// passed readIndices, since the tangent computation uses them to find each triangle's corners.
std::vector<BumpMeshVertex> bumpVertices(const CloneVertex* clone, size_t count,
                                         const std::vector<uint16_t>& indices) {
    static constexpr float kThreshold[3] = {1e-12f, 1e-12f, 1e-12f};
    std::vector<TangentFrameVertex> frames(count);
    for (size_t i = 0; i < count; ++i) {
        frames[i].Position = clone[i].Position;
        frames[i].Normal = clone[i].Normal;
        frames[i].U = clone[i].U;
        frames[i].V = clone[i].V;
    }
    ComputeTangentFrames(frames, indices.data(), indices.size() / 3, kThreshold);
    std::vector<BumpMeshVertex> out(count);
    for (size_t i = 0; i < count; ++i) {
        const TangentFrameVertex& f = frames[i];
        // The values follow the member order of BumpMeshVertex, so reordering that struct breaks
        // this line. The first texture coordinate set is written twice; the clone's second set is
        // not used.
        out[i] = {f.Position.x, f.Position.y, f.Position.z, f.Normal.x, f.Normal.y, f.Normal.z,
                  {0, 0, 0},    f.U,          f.V,          f.U,        f.V,        f.Tangent.x,
                  f.Tangent.y,  f.Tangent.z,  f.Binormal.x, f.Binormal.y, f.Binormal.z,
                  f.Cross.x,    f.Cross.y,    f.Cross.z};
    }
    return out;
}

// Holds the new vertex buffer and the clone locked together, so a failure on the clone must unlock
// the new buffer before returning. The buffers must be at least as large as createBuffers makes
// them for this clone, because the copies are sized by the data alone.
HRESULT fillBuffers(ID3DXMesh* clone, const std::vector<uint16_t>& indices,
                    IDirect3DVertexBuffer8* vertexBuffer, IDirect3DIndexBuffer8* indexBuffer) {
    BYTE* target = nullptr;
    BYTE* source = nullptr;
    HRESULT hr = vertexBuffer->Lock(0, 0, &target, 0);
    if (FAILED(hr)) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : couldn't lock the new vertex "
               "buffer, error %d",
               int(hr));
        return hr;
    }
    hr = clone->LockVertexBuffer(D3DLOCK_READONLY, &source);
    if (FAILED(hr)) {
        vertexBuffer->Unlock();
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : couldn't lock the old vertex "
               "buffer,  error %d",
               int(hr));
        return hr;
    }
    const std::vector<BumpMeshVertex> vertices = bumpVertices(
        reinterpret_cast<const CloneVertex*>(source), clone->GetNumVertices(), indices);
    // The converted vertices are a separate copy by now, so the clone can be unlocked before they
    // are written out.
    clone->UnlockVertexBuffer();
    std::memcpy(target, vertices.data(), vertices.size() * sizeof(BumpMeshVertex));
    vertexBuffer->Unlock();
    // The same pointer is reused for the index memory, which is possible only because the vertex
    // copy is finished.
    if (FAILED(hr = indexBuffer->Lock(0, 0, &target, 0)))
        return hr;
    std::memcpy(target, indices.data(), indices.size() * sizeof(uint16_t));
    indexBuffer->Unlock();
    return D3D_OK;
}

// Both formats store four bytes per texel with blue in the lowest byte. The normal map code moves
// texels as 32-bit values and takes that byte as the height, so other formats are refused.
bool holds32BitTexels(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// The normal of the slope towards the right and lower neighbours, packed with its height.
uint32_t packedNormal(uint32_t here, uint32_t right, uint32_t below) {
    const float h0 = float(here & 0xFF);
    // The z of 1 keeps the vector from having zero length, even on flat ground where both
    // differences are 0.
    D3DXVECTOR3 n(-(float(right & 0xFF) - h0), -(float(below & 0xFF) - h0), 1.0f);
    D3DXVec3Normalize(&n, &n);
    // Maps -1 to 1, 0 to 128 and 1 to 255, so a unit vector stays within a byte. With heights 100
    // here, 101 to the right and 100 below, the normal is about (-0.707, 0, 0.707), which gives
    // 38, 128 and 217 and packs to 0x642680D9.
    const auto channel = [](float c) { return uint32_t(c * 127.0f + 128.0f) & 0xFF; };
    return (here & 0xFF) << 24 | channel(n.x) << 16 | channel(n.y) << 8 | channel(n.z);
}

} // namespace
} // namespace qx

// Returns 1 on success and the failing HRESULT otherwise. The caller's mesh is only read: normals
// are recomputed on the clone, which is released on success and failure alike.
int32_t BumpMapTool_GenerateBufferFromMesh(ID3DXMesh** mesh, IDirect3DVertexBuffer8** vertexBuffer,
                                           IDirect3DIndexBuffer8** indexBuffer) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!mesh || !*mesh || !vertexBuffer || !indexBuffer || !device) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : no mesh, buffer address or "
               "device");
        return D3DERR_INVALIDCALL;
    }
    ID3DXMesh* clone = nullptr;
    // Cloning gives the later code one known vertex layout, whatever format the caller's mesh
    // uses.
    HRESULT hr = (*mesh)->CloneMeshFVF(D3DXMESH_SYSTEMMEM, qx::kCloneFvf, device, &clone);
    if (FAILED(hr)) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateBufferFromMesh : couldn't clone the mesh, "
               "error %d",
               int(hr));
        return hr;
    }
    D3DXComputeNormals(clone, nullptr);
    std::vector<uint16_t> indices;
    // Checked before any buffer is created, so a mesh with unusable indices leaves both output
    // addresses untouched.
    hr = qx::readIndices(clone, indices);
    if (SUCCEEDED(hr)) {
        AddLog("BUMPMAP TOOL : Generating the bumpmapping-complient vertex buffers...");
        hr = qx::createBuffers(device, clone->GetNumVertices(), clone->GetNumFaces(), vertexBuffer,
                               indexBuffer);
    }
    if (SUCCEEDED(hr))
        hr = qx::fillBuffers(clone, indices, *vertexBuffer, *indexBuffer);
    clone->Release();
    return SUCCEEDED(hr) ? 1 : hr;
}

// Does a vertex shader's work for count vertices: positions go through one matrix, tangent frames
// through another. A count of 0 is accepted and returns 1; missing arguments or a negative count
// return 0.
int32_t BumpMapTool_PseudoVSDOT3(const BumpMeshVertex* source, Dot3Vertex* destination,
                                 const D3DXMATRIX* frame, const D3DXMATRIX* position,
                                 D3DXVECTOR3* light, int32_t count) {
    if (!source || !destination || !frame || !position || !light || count < 0) {
        AddLog("BUMPMAP TOOL : BumpMapTool_PseudoVSDOT3 : missing vertices, matrices or light");
        return 0;
    }
    // Normalises the caller's own vector, so the light is changed after the call.
    D3DXVec3Normalize(light, light);
    for (int32_t i = 0; i < count; ++i) {
        const BumpMeshVertex& s = source[i];
        Dot3Vertex& d = destination[i];
        // The w of 1 lets the matrix's translation apply. The transformed w is passed on and no
        // division by it happens here.
        const D3DXVECTOR4 at(s.X, s.Y, s.Z, 1.0f);
        D3DXVECTOR4 moved;
        D3DXVec4Transform(&moved, &at, position);
        const D3DXVECTOR3 frameIn[3] = {{s.TX, s.TY, s.TZ}, {s.BX, s.BY, s.BZ}, {s.CX, s.CY, s.CZ}};
        float colour[3];
        for (int axis = 0; axis < 3; ++axis) {
            D3DXVECTOR3 turned;
            D3DXVec3TransformNormal(&turned, &frameIn[axis], frame);
            // Shifts the cosine from -1..1 to 0..1, so a dot product of 0.5 becomes 0.75. Nothing
            // clamps the result: a frame matrix that scales can push it outside that range.
            // Tangent, binormal and cross fill red, green and blue in that order.
            colour[axis] = 0.5f * (D3DXVec3Dot(&turned, light) + 1.0f);
        }
        d = {moved.x, moved.y, moved.z, moved.w, colour[0], colour[1], colour[2], 1.0f,
             s.U,     s.V,     s.U2,    s.V2};
    }
    return 1;
}

int32_t BumpMapTool_GenerateNormalMap(IDirect3DTexture8** height, IDirect3DTexture8**) {
    AddLog("TEXTURE FACTORY 2 : Starting Generate Normal map");
    // Zeroed so that the message below prints format 0 when the description was never obtained.
    D3DSURFACE_DESC desc{};
    if (!height || !*height || FAILED((*height)->GetLevelDesc(0, &desc)) ||
        !qx::holds32BitTexels(desc.Format)) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateNormalMap, the height texture must hold 32-bit "
               "texels => format %d",
               int(desc.Format));
        return D3DERR_INVALIDCALL;
    }
    D3DLOCKED_RECT locked{};
    const HRESULT hr = (*height)->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateNormalMap, LockRect failed, error %d", int(hr));
        return hr;
    }
    const size_t width = desc.Width, rows = desc.Height;
    // Heights are read from this copy and normals written to the texture, so a finished texel is
    // never taken for a height.
    std::vector<uint32_t> heights;
    // The exception is caught here because the texture is locked and has to be unlocked before
    // leaving.
    try {
        heights.resize(width * rows);
    } catch (const std::bad_alloc&) {
        (*height)->UnlockRect(0);
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateNormalMap, Memory allocation failed, out of "
               "memory certainly");
        return qx::kOutOfMemory;
    }
    auto* bits = static_cast<BYTE*>(locked.pBits);
    // Rows are copied one by one because the pitch may exceed width * 4; the copy is packed
    // without padding.
    for (size_t y = 0; y < rows; ++y)
        std::memcpy(&heights[y * width], bits + y * size_t(locked.Pitch), width * 4);
    // Stops one short in both directions, since a normal needs a right and a lower neighbour. In a
    // 4 x 4 texture 9 texels are rewritten and the last row and column keep their old contents.
    // Adding 1 to the index instead of subtracting it from the size avoids unsigned wraparound at
    // size 0.
    for (size_t y = 0; y + 1 < rows; ++y)
        for (size_t x = 0; x + 1 < width; ++x) {
            const uint32_t normal = qx::packedNormal(heights[y * width + x],
                                                     heights[y * width + x + 1],
                                                     heights[(y + 1) * width + x]);
            std::memcpy(bits + y * size_t(locked.Pitch) + x * 4, &normal, 4);
        }
    (*height)->UnlockRect(0);
    return 1;
}

// Success returns 0 here, not 1 as in the other functions. The height comes from the red channel,
// the source is left alone, and the mirror flag makes D3DX reflect the heights at the edges.
int32_t BumpMapTool_GenerateNormalMap2(IDirect3DTexture8** source,
                                       IDirect3DTexture8** destination) {
    const HRESULT hr = source && *source && destination && *destination
                           ? D3DXComputeNormalMap(*destination, *source, nullptr,
                                                  D3DX_NORMALMAP_MIRROR, D3DX_CHANNEL_RED, 1.0f)
                           : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        AddLog("BUMPMAP TOOL : BumpMapTool_GenerateNormapMap2 : Error occured in compute "
               "nomrmal map, error %d",
               int(hr));
        return hr;
    }
    return 0;
}
