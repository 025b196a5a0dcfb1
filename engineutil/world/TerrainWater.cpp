#include "world/Terrain.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "resources/GeneratedTextures.h"
#include "resources/Textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {
namespace {

constexpr DWORD kWaterVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

DWORD ColourByte(float component) {
    return DWORD(std::clamp(component, 0.0f, 1.0f) * 255.0f);
}

TerrainWater* WaterOf(int32_t id) {
    TerrainSlot* terrain = TerrainById(id);
    return terrain ? &terrain->Water : nullptr;
}

void DrawPlane(IDirect3DDevice8* device, const TerrainWater& water) {
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, water.Vertices, sizeof(WaterVertex));
}

void RenderPlain(IDirect3DDevice8* device, TerrainWater& water) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = water.TextureScale[0];
    m._22 = water.TextureScale[1];
    if (water.Animate) {
        water.Phase += FrameTime * water.Speed * 0.001f;
        const float c = std::cos(water.Phase);
        m._31 = std::cos(water.Angle) * water.TextureScale[0] * c * 0.01f;
        m._32 = std::sin(water.Angle) * water.TextureScale[1] * c * 0.01f;
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, DWORD(water.Blend));
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_SRCBLEND, DWORD(water.SrcBlend));
    device->SetRenderState(D3DRS_DESTBLEND, DWORD(water.DestBlend));
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetTransform(D3DTS_TEXTURE0, &m);
    TextureFactory_ApplyTexture(0, water.Texture);
    DrawPlane(device, water);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void BumpPass(IDirect3DDevice8* device, const TerrainWater& water, float alpha, float flip) {
    if (alpha <= 0)
        return;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, (ColourByte(alpha) << 24) | 0x00FFFFFFu);
    D3DXMATRIX projection;
    D3DXMatrixIdentity(&projection);
    projection._11 = 0.5f;
    projection._22 = 0.5f * flip;
    projection._31 = 0.5f;
    projection._32 = 0.5f * flip;
    device->SetTransform(D3DTS_TEXTURE1, &projection);
    DrawPlane(device, water);
}

void RenderBumped(IDirect3DDevice8* device, const TerrainWater& water) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    const D3DTEXTURESTAGESTATETYPE matrix[4] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                                D3DTSS_BUMPENVMAT11};
    for (int i = 0; i < 4; ++i) {
        DWORD bits;
        std::memcpy(&bits, &water.BumpMatrix[i], sizeof bits);
        device->SetTextureStageState(0, matrix[i], bits);
    }
    TextureFactory_ApplyTexture(0, water.BumpTexture);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    TextureFactory_ApplyTexture(1, water.ReflectionTexture);
    BumpPass(device, water, water.FirstAlpha, 1.0f);
    BumpPass(device, water, water.SecondAlpha, -1.0f);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
}

} // namespace
} // namespace qx

using namespace qx;

int32_t Terrain_SetWaterEnable(int32_t id, int32_t flag) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Enabled = flag;
    return Terrain_ComputeWater(id);
}

int32_t Terrain_SetWaterAltitude(int32_t id, float height) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Altitude = height;
    return Terrain_ComputeWater(id);
}

int32_t Terrain_SetWaterColor(int32_t id, float red, float green, float blue, float alpha) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Colour[0] = red;
    water->Colour[1] = green;
    water->Colour[2] = blue;
    if (alpha != -1.0f)
        water->Colour[3] = alpha;
    return Terrain_ComputeWater(id);
}

int32_t Terrain_SetWaterTextureScale(int32_t id, float u, float v) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->TextureScale[0] = u;
    water->TextureScale[1] = v;
    return 1;
}

int32_t Terrain_SetWaterTexture(int32_t id, int32_t texture) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Texture = texture;
    return 1;
}

int32_t Terrain_SetWaterEffect(int32_t id, int32_t blend, float alpha, int32_t animate, int32_t sourceBlend,
                               int32_t destinationBlend, int32_t, float border) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Blend = blend;
    water->Colour[3] = alpha;
    water->Animate = animate;
    water->SrcBlend = sourceBlend;
    water->DestBlend = destinationBlend;
    water->Border = border;
    return Terrain_ComputeWater(id);
}

int32_t Terrain_SetWaterAnimation(int32_t id, float a, float b, float speed) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Angle = std::atan2(a, b);
    water->Speed = speed;
    return 1;
}

int32_t Terrain_SetWaterBumpmapping(int32_t id, int32_t flag, int32_t bumpTexture, int32_t reflectionTexture,
                                    float firstAlpha, float secondAlpha, float m00, float m01, float m10,
                                    float m11) {
    TerrainWater* water = WaterOf(id);
    if (!water)
        return 0;
    water->Bump = flag;
    water->BumpTexture = bumpTexture ? bumpTexture : DefaultBumpTexture;
    water->ReflectionTexture = reflectionTexture;
    water->FirstAlpha = firstAlpha;
    water->SecondAlpha = secondAlpha;
    const float matrix[4] = {m00, m01, m10, m11};
    std::copy(std::begin(matrix), std::end(matrix), water->BumpMatrix);
    return 1;
}

int32_t Terrain_ComputeWater(int32_t id) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    TerrainWater& water = terrain->Water;
    // The extent in the terrain's own units, whatever its scale.
    const float w = float(terrain->ChunksX) * 256, d = float(terrain->ChunksZ) * 256;
    const float e = water.Border, y = water.Altitude;
    const D3DCOLOR colour = (ColourByte(water.Colour[3]) << 24) | (ColourByte(water.Colour[0]) << 16) |
                            (ColourByte(water.Colour[1]) << 8) | ColourByte(water.Colour[2]);
    water.Vertices[0] = {-e, y, -e, colour, 0, 0};
    water.Vertices[1] = {w + e, y, -e, colour, 1, 0};
    water.Vertices[2] = {-e, y, d + e, colour, 0, 1};
    water.Vertices[3] = {w + e, y, d + e, colour, 1, 1};
    return 1;
}

int32_t Terrain_RenderWater(int32_t id) {
    TerrainSlot* terrain = TerrainById(id);
    IDirect3DDevice8* device = CurrentDevice();
    if (!terrain || !terrain->Water.Enabled || !device)
        return 0;
    device->SetTransform(D3DTS_WORLD, &terrain->WorldMatrix);
    device->SetVertexShader(kWaterVertexFormat);
    if (terrain->Water.Bump)
        RenderBumped(device, terrain->Water);
    else
        RenderPlain(device, terrain->Water);
    return 1;
}
