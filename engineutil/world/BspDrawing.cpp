#include "BspLevels.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "device/Viewports.h"
#include "models/Culling.h"
#include "resources/Textures.h"

#include <cstring>

namespace qx {
namespace {

constexpr DWORD kTextureFactor = 0xFF202020u;
constexpr DWORD kAlphaReference = 8;

enum class Pass {
    Single,    // texture on stage 0, lightmap on stage 1
    Textures,  // two-pass: the textures alone
    Lightmaps, // two-pass: the lightmaps alone, multiplied into the frame
};

void flagLeafFaces(BSPLevel& level, int32_t leaf) {
    const BSPLeaf& l = level.Leaves[leaf];
    if (!IsSphereInFrustum(&l.Centre, &l.Radius, &level.World))
        return;
    for (int32_t k = 0; k < l.FaceCount; ++k)
        level.FaceVisible[l.Faces[k]] = 1;
}

IDirect3DBaseTexture8* surfaceTexture(const BSPLevel& level, int32_t texture) {
    if (texture < 0 || texture >= level.TextureCount || !level.Textures)
        return nullptr;
    const TextureSlot* slot = UsedTexture(level.Textures[texture].Id);
    return slot ? slot->Texture : nullptr;
}

IDirect3DBaseTexture8* pageTexture(const BSPLevel& level, int32_t page) {
    if (page >= 0 && page < level.LightmapPageCount && level.LightmapPages[page].Texture)
        return level.LightmapPages[page].Texture;
    return NeutralLightmap();
}

// Draws the flagged faces in runs of one texture and lightmap page; returns the faces drawn.
int32_t drawFlaggedFaces(BSPLevel& level, Pass pass) {
    IDirect3DDevice8* device = CurrentDevice();
    int32_t boundTexture = -2, boundPage = -2, drawn = 0;
    for (int32_t i = 0; i < level.FaceCount;) {
        const BSPFace& first = level.Faces[i];
        if (!level.FaceVisible[i] || first.VertexCount == 0) {
            ++i;
            continue;
        }
        int32_t vertices = 0, indices = 0, j = i;
        for (; j < level.FaceCount && level.FaceVisible[j] &&
               level.Faces[j].Texture == first.Texture && level.Faces[j].Lightmap == first.Lightmap;
             ++j) {
            vertices += level.Faces[j].VertexCount;
            indices += level.Faces[j].IndexCount;
            drawn += level.Faces[j].VertexCount > 0;
        }
        if (pass != Pass::Lightmaps && first.Texture != boundTexture) {
            device->SetTexture(0, surfaceTexture(level, first.Texture));
            boundTexture = first.Texture;
        }
        if (pass != Pass::Textures && first.Lightmap != boundPage) {
            device->SetTexture(pass == Pass::Single ? 1 : 0, pageTexture(level, first.Lightmap));
            boundPage = first.Lightmap;
        }
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, UINT(first.FirstVertex), UINT(vertices),
                                     UINT(first.FirstIndex), UINT(indices / 3));
        CountPolygons(indices / 3);
        i = j;
    }
    return drawn;
}

void setStage(IDirect3DDevice8* device, DWORD stage, DWORD operation, DWORD first, DWORD second) {
    device->SetTextureStageState(stage, D3DTSS_COLOROP, operation);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, first);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, second);
}

void setLevelStates(IDirect3DDevice8* device, BSPLevel& level) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHAREF, kAlphaReference);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, kTextureFactor);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    setStage(device, 0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetStreamSource(0, level.VertexBuffer, sizeof(BSPVertex));
    device->SetIndices(level.IndexBuffer, 0);
    device->SetTransform(D3DTS_WORLD, &level.World);
    device->SetVertexShader(kBSPVertexFvf);
}

} // namespace

int32_t FindLeaf(const BSPLevel& level, int32_t model, const D3DXVECTOR3& point) {
    if (model < 0 || model >= level.ModelCount)
        return -1;
    D3DXMATRIX toLevel;
    if (!D3DXMatrixInverse(&toLevel, nullptr, &level.World))
        return -1;
    D3DXVECTOR3 p;
    D3DXVec3TransformCoord(&p, &point, &toLevel);
    int64_t node = level.Models[model].HeadNode;
    // A damaged node graph may loop; no honest walk takes more steps than there are nodes.
    for (int32_t step = 0; step <= level.NodeCount; ++step) {
        if (node < 0) {
            const int64_t leaf = -(node + 1);
            return leaf < level.LeafCount ? int32_t(leaf) : -1;
        }
        if (node >= level.NodeCount)
            return -1;
        const BSPNode& n = level.Nodes[node];
        if (n.Plane < 0 || n.Plane >= level.PlaneCount)
            return -1;
        const BSPPlane& plane = level.Planes[n.Plane];
        const float d =
            -p.x * plane.NormalX + p.y * plane.NormalY + p.z * plane.NormalZ - plane.Distance;
        node = d < -0.001f ? n.Back : n.Front;
    }
    return -1;
}

void DecompressVisibility(BSPLevel& level, int32_t leaf, int32_t model) {
    level.VisibleLeafCount = 0;
    if (level.Kind != 0 || !level.VisibleLeaves || leaf < 0 || leaf >= level.LeafCount)
        return;
    const int32_t offset = level.Leaves[leaf].VisibilityOffset;
    if (offset < 0) {
        for (int32_t v = 1; model == 0 && v < level.LeafCount; ++v)
            level.VisibleLeaves[level.VisibleLeafCount++] = v;
        return;
    }
    // Every leaf number is listed once at most, so the list never outgrows the leaves.
    int64_t at = offset, v = 1;
    while (v < level.LeafCount && at < level.VisibilityBytes) {
        const uint8_t bits = level.Visibility[at++];
        if (bits == 0) {
            if (at >= level.VisibilityBytes)
                break;
            v += 8 * int64_t(level.Visibility[at++]);
            continue;
        }
        for (int32_t k = 0; k < 8; ++k)
            if (bits & (1 << k) && v + k < level.LeafCount)
                level.VisibleLeaves[level.VisibleLeafCount++] = int32_t(v + k);
        v += 8;
    }
}

void FlagVisibleFaces(BSPLevel& level, const D3DXVECTOR3& camera) {
    if (!level.FaceVisible)
        return; // a level without faces or a failed load
    std::memset(level.FaceVisible, 0, size_t(level.FaceCount));
    if (!level.UseVisibility) {
        for (int32_t leaf = 0; leaf < level.LeafCount; ++leaf)
            flagLeafFaces(level, leaf);
        return;
    }
    for (int32_t model = 0; model < level.ModelCount; ++model) {
        DecompressVisibility(level, FindLeaf(level, model, camera), model);
        for (int32_t k = 0; k < level.VisibleLeafCount; ++k)
            flagLeafFaces(level, level.VisibleLeaves[k]);
    }
}

void DrawLevel(BSPLevel& level) {
    IDirect3DDevice8* device = CurrentDevice();
    level.FacesDrawn = 0;
    // Only a level whose load went through whole holds what drawing reads.
    if (!device || !level.Complete || !level.VertexBuffer || !level.IndexBuffer)
        return;
    const bool twoPass = TheDevice.DeviceCaps.MaxSimultaneousTextures == 1 && level.TwoPass;
    D3DXMATRIX view(TheViewports.ViewMatrix), inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &view))
        FlagVisibleFaces(level, D3DXVECTOR3(inverse._41, inverse._42, inverse._43));
    else if (level.FaceVisible)
        std::memset(level.FaceVisible, 0, size_t(level.FaceCount));
    setLevelStates(device, level);
    if (!twoPass) {
        setStage(device, 1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT);
        level.FacesDrawn = drawFlaggedFaces(level, Pass::Single);
    } else {
        setStage(device, 1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
        level.FacesDrawn = drawFlaggedFaces(level, Pass::Textures);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
        setStage(device, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_CURRENT);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
        drawFlaggedFaces(level, Pass::Lightmaps);
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    setStage(device, 0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    setStage(device, 1, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_CURRENT);
}

} // namespace qx

int32_t BSPSystem_RenderBSP(int32_t index) {
    BSPLevel* level = qx::BSPLevels().InUse(index);
    if (!qx::BSPLevels().InRange(index)) {
        AddLog("BSP SYSTEM : BSP index out of bound ! (%d)", index);
        return 0;
    }
    if (level && level->Enabled)
        qx::DrawLevel(*level);
    return 1;
}

int32_t BSPSystem_RenderAll() {
    for (int32_t i = 0; i < qx::BSPLevels().Count; ++i)
        if (qx::BSPLevels().Records[i].Used)
            BSPSystem_RenderBSP(i);
    return 1;
}
