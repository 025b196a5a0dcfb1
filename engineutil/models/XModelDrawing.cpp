// Drawing X entities: rigid meshes, meshes blended by the device with their bone combinations,
// meshes skinned in software, and the sphere-mapped second stage of blended meshes.
#include "XModels.h"

#include "device/DeviceState.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <algorithm>

namespace qx {

int32_t SphereMapActive = 0;

namespace {

void sendState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value) {
    device->SetRenderState(state, value);
    TheStateCaches.RenderState[state] = int32_t(value);
}

void EnableSphereMap(IDirect3DDevice8* device, int32_t texture) {
    SphereMapActive = 1;
    TextureFactory_ApplyTexture(1, texture);
    // The camera-space normal's x and y, halved, y flipped and moved into 0 .. 1.
    D3DXMATRIX m{};
    m._11 = 0.5f, m._22 = -0.5f, m._33 = 1.0f, m._41 = 0.5f, m._42 = 0.5f, m._44 = 1.0f;
    device->SetTransform(D3DTS_TEXTURE1, &m);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_LOCALVIEWER, TRUE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
}

void DisableSphereMap(IDirect3DDevice8* device) {
    if (SphereMapActive != 1)
        return;
    SphereMapActive = 0;
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void useGroup(IDirect3DDevice8* device, const XMeshGroup& g) {
    if (const D3DMATERIAL8* material = MaterialById(g.Material))
        device->SetMaterial(material);
    const TextureSlot* texture = UsedTexture(g.Texture);
    device->SetTexture(0, texture ? texture->Texture : nullptr);
}

HRESULT renderRigid(IDirect3DDevice8* device, XMeshContainer& mc) {
    HRESULT hr = S_OK;
    for (int32_t i = 0; i < std::min(mc.SubsetCount, mc.GroupCount) && SUCCEEDED(hr); ++i) {
        useGroup(device, mc.Groups[i]);
        hr = mc.Mesh->DrawSubset(DWORD(i));
    }
    DisableSphereMap(device);
    return hr;
}

// The blend matrices a combination needs: one past the last of its bones.
int32_t lastBoneSlot(const D3DXBONECOMBINATION& c, int32_t influences) {
    int32_t m = 0;
    for (int32_t j = 0; j < influences; ++j)
        if (c.BoneId[j] != UINT32_MAX)
            m = j;
    return m;
}

// One pass over the combinations whose matrices the device blends (hardware) or not; left
// counts those of the other kind.
HRESULT renderCombinations(IDirect3DDevice8* device, XMeshContainer& mc, DWORD deviceMatrices,
                           bool hardware, int32_t& left) {
    const auto* combinations =
        static_cast<const D3DXBONECOMBINATION*>(mc.BoneCombinations->GetBufferPointer());
    DWORD lastAttribute = UINT32_MAX;
    for (int32_t i = 0; i < mc.SubsetCount; ++i) {
        const D3DXBONECOMBINATION& c = combinations[i];
        int32_t m = lastBoneSlot(c, mc.Influences);
        if ((deviceMatrices >= DWORD(m + 1)) != hardware) {
            ++left;
            continue;
        }
        if (c.AttribId >= DWORD(mc.GroupCount))
            continue;
        // A combination without bones keeps its vertices as modelled, as software skinning does.
        D3DXMATRIX identity;
        device->SetTransform(D3DTS_WORLDMATRIX(0), D3DXMatrixIdentity(&identity));
        for (int32_t j = 0; j < mc.Influences; ++j)
            if (c.BoneId[j] < DWORD(mc.BoneCount))
                device->SetTransform(D3DTS_WORLDMATRIX(j), &mc.BoneScratch[c.BoneId[j]]);
        device->SetRenderState(D3DRS_VERTEXBLEND, DWORD(m));
        if (c.AttribId != lastAttribute) {
            const XMeshGroup& g = mc.Groups[c.AttribId];
            if (g.SphereMap != 0)
                EnableSphereMap(device, g.SphereMap);
            else
                DisableSphereMap(device);
            useGroup(device, g);
            lastAttribute = c.AttribId;
        }
        if (HRESULT hr = mc.Mesh->DrawSubset(DWORD(i)); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Combinations needing more matrices than the device blends are drawn in a second pass under
// software vertex processing, so the switch happens at most once per container. The caps are
// the device's own at this draw, so every combination is drawn in one of the two passes.
HRESULT renderBlended(IDirect3DDevice8* device, XMeshContainer& mc) {
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    int32_t left = 0, none = 0;
    HRESULT hr = renderCombinations(device, mc, caps.MaxVertexBlendMatrices, true, left);
    if (SUCCEEDED(hr) && left > 0) {
        sendState(device, D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
        hr = renderCombinations(device, mc, caps.MaxVertexBlendMatrices, false, none);
        sendState(device, D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    }
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    DisableSphereMap(device);
    return hr;
}

HRESULT renderSoftware(IDirect3DDevice8* device, XMeshContainer& mc) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    HRESULT hr;
    if (FAILED(hr = device->SetTransform(D3DTS_WORLD, &identity)) ||
        FAILED(hr = mc.SkinMesh->UpdateSkinnedMesh(mc.BoneScratch, nullptr, mc.Mesh)))
        return hr;
    // Each range is drawn with its own material, and only when the model has that group.
    for (int32_t i = 0; i < mc.SubsetCount && mc.AttributeTable; ++i) {
        DWORD attribute = mc.AttributeTable[i].AttribId;
        if (attribute >= DWORD(mc.GroupCount))
            continue;
        useGroup(device, mc.Groups[attribute]);
        if (FAILED(hr = mc.Mesh->DrawSubset(attribute)))
            return hr;
    }
    return S_OK;
}

HRESULT renderContainer(IDirect3DDevice8* device, XMeshContainer& mc) {
    if (!mc.Mesh)
        return S_OK; // a software mesh between device loss and reset
    for (int32_t b = 0; b < mc.BoneCount; ++b)
        D3DXMatrixMultiply(&mc.BoneScratch[b], &mc.BoneOffsets[b], mc.BoneMatrixRefs[b]);
    if (!mc.SkinMesh)
        return renderRigid(device, mc);
    if (mc.Method == 2)
        return renderSoftware(device, mc);
    return mc.BoneCombinations ? renderBlended(device, mc) : S_OK;
}

} // namespace

void RenderXEntity(ActorFrame* frame, int32_t* triangles) {
    IDirect3DDevice8* device = CurrentDevice();
    for (int32_t i = frame->MeshContainers.Size() - 1; i >= 0; --i) {
        // Skinned containers leave the world matrix elsewhere: each container gets its frame's.
        if (FAILED(device->SetTransform(D3DTS_WORLD, &frame->CombinedMatrix)))
            return;
        XMeshContainer& mc = *frame->MeshContainers[i];
        renderContainer(device, mc);
        if (mc.Mesh)
            *triangles += int32_t(mc.Mesh->GetNumFaces());
    }
    for (int32_t i = frame->Children.Size() - 1; i >= 0; --i)
        RenderXEntity(frame->Children[i], triangles);
}

} // namespace qx
