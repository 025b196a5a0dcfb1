#include "SkyMesh.h"

#include "device/DeviceState.h"

namespace qx {

HRESULT CreateSkyMesh(SkyMesh& mesh, int32_t vertices, int32_t faces, UINT stride, DWORD fvf) {
    IDirect3DDevice8* device = CurrentDevice();
    if (!device)
        return D3DERR_INVALIDCALL;
    HRESULT hr = device->CreateVertexBuffer(UINT(vertices) * stride, D3DUSAGE_WRITEONLY, fvf,
                                            D3DPOOL_MANAGED, &mesh.Vertices);
    if (SUCCEEDED(hr))
        hr = device->CreateIndexBuffer(UINT(faces) * 3 * sizeof(uint16_t), D3DUSAGE_WRITEONLY,
                                       D3DFMT_INDEX16, D3DPOOL_MANAGED, &mesh.Indices);
    if (FAILED(hr))
        ReleaseSkyMesh(mesh);
    return hr;
}

void ReleaseSkyMesh(SkyMesh& mesh) {
    if (mesh.Vertices)
        mesh.Vertices->Release();
    if (mesh.Indices)
        mesh.Indices->Release();
    mesh = SkyMesh{};
}

void DrawSkyMesh(IDirect3DDevice8* device, const SkyMesh& mesh, UINT stride, DWORD fvf) {
    if (!mesh.Vertices || !mesh.Indices || mesh.FaceCount <= 0)
        return;
    device->SetVertexShader(fvf);
    device->SetStreamSource(0, mesh.Vertices, stride);
    device->SetIndices(mesh.Indices, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, UINT(mesh.VertexCount), 0,
                                 UINT(mesh.FaceCount));
}

} // namespace qx
