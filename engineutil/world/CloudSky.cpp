/*
 * Draws a sky of scrolling cloud layers, all sharing one dome mesh and held in a single state for
 * the whole process. CloudSky_Init replaces the layers with default ones and builds the dome, and
 * the setters then adjust layers by index. CloudSky_Update advances the texture offsets and writes
 * them to each layer's texture matrix, which CloudSky_Render only passes to the device, so
 * scrolling needs both calls each frame. Layers and dome have separate lifetimes: CloudSky_Destroy
 * drops the layers, while ReleaseCloudDome releases the mesh.
 */
#include "CloudSky.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"

#include <cmath>
#include <memory>
#include <vector>

namespace qx {
namespace {

struct CloudSky {
    std::vector<std::unique_ptr<CloudLayer>> Layers;
    int32_t LayerCountGiven = 0;
    SkyMesh Dome;
};

CloudSky& clouds() {
    static CloudSky state;
    return state;
}

// Logs a bad index for the exported setters; CloudLayerAt makes the same test silently.
CloudLayer* layerAt(int32_t index) {
    if (index < 0 || index >= int32_t(clouds().Layers.size())) {
        AddLog("ATMOSPHERE : CloudSky : there is no cloud layer %d", index);
        return nullptr;
    }
    return clouds().Layers[size_t(index)].get();
}

void setColour(CloudLayer& layer, float r, float g, float b, float a) {
    // Clearing first sets specular, emissive and power to 0, so only diffuse and ambient carry the
    // colour.
    layer.Material = D3DMATERIAL8{};
    layer.Material.Diffuse = layer.Material.Ambient = D3DCOLORVALUE{r, g, b, a};
}

// With ONE for both blend factors, a default layer adds its colour to what is already drawn. The
// texture scale of 4 has no effect until CloudSky_Update copies it into the matrix, which starts
// as identity.
std::unique_ptr<CloudLayer> defaultLayer() {
    auto layer = std::make_unique<CloudLayer>();
    layer->Texture = nullptr;
    layer->Scale = 1.0f;
    layer->AlphaReference = 2;
    layer->SourceBlend = D3DBLEND_ONE;
    layer->DestinationBlend = D3DBLEND_ONE;
    D3DXMatrixIdentity(&layer->World);
    layer->TextureScaleU = layer->TextureScaleV = 4.0f;
    layer->TextureOffsetU = layer->TextureOffsetV = 0.0f;
    layer->OffsetSpeedU = layer->OffsetSpeedV = 0.0001f;
    setColour(*layer, 1, 1, 1, 1);
    D3DXMatrixIdentity(&layer->TextureMatrix);
    return layer;
}

// Two single vertices plus n - 2 rings of n + 1. For n = 4 that is 2 + 2 * 5 = 12.
int32_t domeVertexCount(int32_t n) {
    return 2 + (n - 2) * (n + 1);
}

// A fan of n - 1 triangles at the top, then two triangles per cell between neighbouring rings. For
// n = 4 that is 3 + 2 * 3 * 1 = 9. It must match the loops in fillDome, which write exactly this
// many.
int32_t domeFaceCount(int32_t n) {
    return (n - 1) + 2 * (n - 1) * (n - 3);
}

// The buffers must have been created for the same n, since the loops write without checking their
// size.
bool fillDome(SkyMesh& dome, int32_t n) {
    BYTE* data = nullptr;
    if (FAILED(dome.Vertices->Lock(0, 0, &data, 0)))
        return false;
    auto* v = reinterpret_cast<CloudVertex*>(data);
    const float step = 3.1415927f / float(n);
    v[0] = {0, 1, 0, 0, 0};
    for (int32_t i = 1; i <= n - 2; ++i)
        for (int32_t j = 0; j <= n; ++j) {
            const float phi = float(i) * step, theta = float(j) * step;
            // Ring i starts at vertex 1 + (i - 1) * (n + 1), just after the top vertex; the index
            // loops rely on this numbering. Phi is the angle down from the top and theta runs from
            // 0 to pi along the ring.
            v[1 + (i - 1) * (n + 1) + j] = {std::sin(phi) * std::cos(theta), std::cos(phi),
                                            std::sin(phi) * std::sin(theta), float(i) / float(n),
                                            float(j) / float(n)};
        }
    v[domeVertexCount(n) - 1] = {0, -1, 0, 1, 0};
    dome.Vertices->Unlock();

    if (FAILED(dome.Indices->Lock(0, 0, &data, 0)))
        return false;
    auto* index = reinterpret_cast<uint16_t*>(data);
    for (int32_t k = 0; k <= n - 2; ++k)
        for (int32_t corner : {0, k + 1, k + 2})
            *index++ = uint16_t(corner);
    for (int32_t r = 0; r <= n - 2; ++r)
        for (int32_t c = 0; c <= n - 4; ++c) {
            // The cell's corners: a and b are neighbours on one ring, cc and d lie below them on
            // the next. For n = 4, the first cell has 1, 2, 6 and 7 and gives the triangles 1, 2,
            // 6 and 6, 2, 7.
            const int32_t a = c * (n + 1) + r + 1, b = a + 1, cc = a + n + 1, d = cc + 1;
            for (int32_t corner : {a, b, cc, cc, b, d})
                *index++ = uint16_t(corner);
        }
    dome.Indices->Unlock();
    return true;
}

// The dome of tessellation n replaces the old one only once it is built whole.
int32_t buildDome(int32_t n) {
    // Indices are 16-bit, which limits n to 256: that needs 65280 vertices, while 257 would need
    // 65792. The 64-bit product keeps a huge n from overflowing before the comparison.
    if (n < 3 || int64_t(n - 2) * (n + 1) + 2 > 65535) {
        AddLog("ATMOSPHERE : CloudSky_Init : a tessellation of %d can't make a cloud dome, the "
               "old one stays",
               n);
        return 0;
    }
    SkyMesh dome;
    HRESULT hr = CreateSkyMesh(dome, domeVertexCount(n), domeFaceCount(n), sizeof(CloudVertex),
                               kCloudVertexFvf);
    if (SUCCEEDED(hr) && !fillDome(dome, n))
        hr = D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        ReleaseSkyMesh(dome);
        AddLog("ATMOSPHERE : Can't create the Hemispheric cloud system. (Mesh error : %d)",
               int(hr));
        return 0;
    }
    dome.VertexCount = domeVertexCount(n);
    dome.FaceCount = domeFaceCount(n);
    ReleaseSkyMesh(clouds().Dome);
    // Ownership moves to the shared state with this copy, so the local mesh must not be released
    // afterwards.
    clouds().Dome = dome;
    return 1;
}

} // namespace

int32_t CloudLayerCount() {
    return int32_t(clouds().Layers.size());
}

// The layer belongs to the shared state; the pointer is valid until the next CloudSky_Init or
// CloudSky_Destroy.
const CloudLayer* CloudLayerAt(int32_t index) {
    return index >= 0 && index < CloudLayerCount() ? clouds().Layers[size_t(index)].get()
                                                   : nullptr;
}

const SkyMesh& CloudDome() {
    return clouds().Dome;
}

void ReleaseCloudDome() {
    ReleaseSkyMesh(clouds().Dome);
}

} // namespace qx

using qx::clouds;

// The layers are replaced before the dome is attempted, so a result of 0 means new layers with the
// previous dome. A layer count of zero or less creates none.
int32_t CloudSky_Init(int32_t layers, int32_t tessellation) {
    CloudSky_Destroy();
    clouds().LayerCountGiven = layers;
    for (int32_t i = 0; i < layers; ++i)
        clouds().Layers.push_back(qx::defaultLayer());
    return qx::buildDome(tessellation);
}

int32_t CloudSky_SetColor(int32_t layer, float r, float g, float b, float a) {
    CloudLayer* target = qx::layerAt(layer);
    if (!target)
        return 0;
    qx::setColour(*target, r, g, b, a);
    return 1;
}

int32_t CloudSky_SetParam(int32_t layer, float scale, int32_t sourceBlend,
                          int32_t destinationBlend, IDirect3DTexture8** texture) {
    CloudLayer* target = qx::layerAt(layer);
    if (!target)
        return 0;
    target->SourceBlend = DWORD(sourceBlend);
    target->DestinationBlend = DWORD(destinationBlend);
    // Only the pointer is stored, with no reference added, so the caller must keep the texture
    // alive while the layer uses it.
    target->Texture = texture ? *texture : nullptr;
    target->Scale = scale;
    D3DXMatrixScaling(&target->World, scale, scale, scale);
    return 1;
}

// Offsets grow by elapsed times speed: at the default 0.0001, an elapsed value of 16 adds 0.0016.
int32_t CloudSky_Update(float elapsed) {
    for (auto& layer : clouds().Layers) {
        layer->TextureOffsetU += elapsed * layer->OffsetSpeedU;
        layer->TextureOffsetV += elapsed * layer->OffsetSpeedV;
        layer->TextureMatrix._11 = layer->TextureScaleU;
        layer->TextureMatrix._22 = layer->TextureScaleV;
        // For two-component coordinates Direct3D 8 takes the translation from the third row, not
        // the fourth.
        layer->TextureMatrix._31 = layer->TextureOffsetU;
        layer->TextureMatrix._32 = layer->TextureOffsetV;
    }
    return 1;
}

int32_t CloudSky_Render() {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device)
        return 1;
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 258);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Layers are drawn in index order, each blending over the earlier ones, so their order can
    // affect the picture.
    for (const auto& layer : clouds().Layers) {
        device->SetTexture(0, layer->Texture);
        device->SetMaterial(&layer->Material);
        device->SetTransform(D3DTS_TEXTURE0, &layer->TextureMatrix);
        device->SetTransform(D3DTS_WORLD, &layer->World);
        device->SetRenderState(D3DRS_SRCBLEND, layer->SourceBlend);
        device->SetRenderState(D3DRS_DESTBLEND, layer->DestinationBlend);
        device->SetRenderState(D3DRS_ALPHAREF, layer->AlphaReference);
        qx::DrawSkyMesh(device, clouds().Dome, sizeof(CloudVertex), kCloudVertexFvf);
    }
    // Turned off again so that later draws on stage 0 don't have their coordinates transformed.
    // The render states set above stay as they are.
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    return 1;
}

// Drops the texture pointers without releasing the textures, since the layers hold no reference to
// them. The dome is kept.
int32_t CloudSky_Destroy() {
    for (auto& layer : clouds().Layers)
        layer->Texture = nullptr;
    clouds().Layers.clear();
    return 1;
}

int32_t CloudSky_MorphTo(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return 1;
}
