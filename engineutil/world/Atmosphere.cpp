#include "Atmosphere.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "device/Tables.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace qx {

AtmosphereState TheAtmosphere{};

namespace {

AtmosphereState& sky() {
    return TheAtmosphere;
}

uint32_t packArgb(float r, float g, float b, float a) {
    auto channel = [](float v) { return uint32_t(int64_t(v * 255.0f)) & 0xFFu; };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

float channelOf(uint32_t colour, int shift) {
    return float((colour >> shift) & 0xFFu) / 255.0f;
}

DWORD bitsOf(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Faces in drawing order -Z, +Z, -X, +X, -Y, +Y; per vertex the signs of x, y, z and u, v.
struct SkyBoxCorner {
    signed char X, Y, Z;
    float U, V;
};
constexpr SkyBoxCorner kSkyBoxCorners[24] = {
    {-1, -1, -1, 0, 1}, {1, -1, -1, 1, 1},  {-1, 1, -1, 0, 0}, {1, 1, -1, 1, 0},
    {1, -1, 1, 0, 1},   {-1, -1, 1, 1, 1},  {1, 1, 1, 0, 0},   {-1, 1, 1, 1, 0},
    {-1, -1, -1, 1, 1}, {-1, 1, -1, 1, 0},  {-1, -1, 1, 0, 1}, {-1, 1, 1, 0, 0},
    {1, 1, -1, 0, 0},   {1, -1, -1, 0, 1},  {1, 1, 1, 1, 0},   {1, -1, 1, 1, 1},
    {1, -1, -1, 0, 1},  {-1, -1, -1, 1, 1}, {1, -1, 1, 0, 0},  {-1, -1, 1, 1, 0},
    {-1, 1, -1, 1, 0},  {1, 1, -1, 0, 0},   {-1, 1, 1, 1, 1},  {1, 1, 1, 0, 1},
};

// Keeps a face from sampling its neighbour's texel row at the seams.
float nudgeSeam(float uv) {
    return uv == 0.0f ? 0.005f : uv == 1.0f ? 0.995f : uv;
}

int32_t storeTriple(float (&to)[3], float x, float y, float z) {
    to[0] = x;
    to[1] = y;
    to[2] = z;
    return 1;
}

void buildQuad(DiffuseVertex (&quad)[4], float size, uint32_t colour) {
    quad[0] = {-size, -size, 0, colour, 0, 0};
    quad[1] = {size, -size, 0, colour, 1, 0};
    quad[2] = {-size, size, 0, colour, 0, 1};
    quad[3] = {size, size, 0, colour, 1, 1};
}

void releaseSkySphere() {
    ReleaseSkyMesh(sky().SkySphere);
}

bool fillSphereVertices(IDirect3DVertexBuffer8* buffer, int32_t rings, int32_t segments,
                        float radius) {
    BYTE* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)))
        return false;
    auto* v = reinterpret_cast<NormalVertex*>(data);
    // Two poles that no triangle uses: the mesh's layout has always begun with them.
    v[0] = {0, radius, 0, 0, 0, 1, 0.5f, 0};
    v[1] = {0, -radius, 0, 0, 0, 1, -0.5f, 0};
    const double phiStep = 3.1415926535 / (rings - 1);
    const double thetaStep = 6.283185307 / (segments - 1);
    for (int32_t i = 0; i < rings; ++i)
        for (int32_t j = 0; j < segments; ++j) {
            const double phi = i * phiStep, theta = j * thetaStep;
            v[2 + i * segments + j] = {
                float(radius * std::cos(theta) * std::sin(phi)), float(radius * std::cos(phi)),
                float(radius * std::sin(theta) * std::sin(phi)), 1, 1, 1,
                float(i) / float(rings - 1), float(j) / float(segments - 1)};
        }
    buffer->Unlock();
    return true;
}

bool fillSphereIndices(IDirect3DIndexBuffer8* buffer, int32_t rings, int32_t segments) {
    BYTE* data = nullptr;
    if (FAILED(buffer->Lock(0, 0, &data, 0)))
        return false;
    auto* index = reinterpret_cast<uint16_t*>(data);
    for (int32_t i = 0; i + 1 < rings; ++i)
        for (int32_t j = 0; j + 1 < segments; ++j) {
            const int32_t a = i * segments + j + 2, b = a + 1, c = a + segments, d = c + 1;
            for (int32_t corner : {a, b, c, d, b, c})
                *index++ = uint16_t(corner);
        }
    buffer->Unlock();
    return true;
}

void setSkyStates(IDirect3DDevice8* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTransform(D3DTS_WORLD, &sky().SkyMatrix);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

void drawSun(IDirect3DDevice8* device, const D3DVECTOR& camera, const D3DMATRIX& billboard) {
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_SPECULARENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    if (const D3DMATERIAL8* material = MaterialById(sky().SunMaterial))
        device->SetMaterial(material);
    TextureFactory_ApplyTexture(0, sky().SunTexture);
    D3DXMATRIX world(billboard);
    world._41 = sky().SunPosition[0] + camera.x;
    world._42 = sky().SunPosition[1] + camera.y;
    world._43 = sky().SunPosition[2] + camera.z;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetVertexShader(kNormalVertexFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, sky().Sun, sizeof(NormalVertex));
}

// The flares show only while the camera looks toward the sun.
bool lookingAtSun(const D3DVECTOR& camera, const D3DVECTOR& target) {
    D3DXVECTOR3 sun(sky().SunPosition[0], sky().SunPosition[1], sky().SunPosition[2]);
    D3DXVECTOR3 view(target.x - camera.x, target.y - camera.y, target.z - camera.z);
    D3DXVec3Normalize(&sun, &sun);
    D3DXVec3Normalize(&view, &view);
    return D3DXVec3Dot(&view, &sun) > 0.4f;
}

void drawLensFlares(IDirect3DDevice8* device, const D3DVECTOR& camera, const D3DMATRIX& view) {
    D3DXMATRIX inverseView, place;
    D3DXMATRIX viewMatrix(view);
    D3DXMatrixInverse(&inverseView, nullptr, &viewMatrix);
    D3DXMatrixTranslation(&place, 0, 0, 15);
    D3DXMatrixMultiply(&place, &place, &inverseView);

    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetVertexShader(kDiffuseVertexFvf);
    const D3DXVECTOR3 sun(sky().SunPosition[0] + camera.x, sky().SunPosition[1] + camera.y,
                          sky().SunPosition[2] + camera.z);
    for (int32_t i = 0; i < sky().LensFlareCount; ++i) {
        const LensFlare& flare = sky().LensFlares[i];
        D3DXVECTOR3 toSun(sun.x - place._41, sun.y - place._42, sun.z - place._43);
        D3DXVec3Normalize(&toSun, &toSun);
        place._41 += toSun.x * flare.Distance;
        place._42 += toSun.y * flare.Distance;
        place._43 += toSun.z * flare.Distance;
        TextureFactory_ApplyTexture(0, flare.Texture);
        device->SetTransform(D3DTS_WORLD, &place);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, flare.Quad, sizeof(DiffuseVertex));
    }
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

} // namespace

void InitialiseAtmosphereForDevice() {
    if (!Atmosphere_Initialize() && sky().Initialised == kAtmosphereInitialised)
        Atmosphere_CreateSkySphere(sky().SkySpherePolyCount, sky().SkySpherePolyCount,
                                   sky().SkySphereRadius);
    Atmosphere_SkyBoxSetDistance(1500.0f);
    Atmosphere_SkySphereSetRadius(1500.0f);
    Atmosphere_FogSetColor(1.0f, 1.0f, 1.0f);
    Atmosphere_SkySphereSetColor(1.0f, 1.0f, 1.0f, 1.0f);
    Atmosphere_SkyBoxSetColor(1.0f, 1.0f, 1.0f, 1.0f);
    Atmosphere_FogSetParameters(1.0f, 1000.0f, 0.001f);
    Atmosphere_FogSetType(D3DFOG_EXP, 0);
}

} // namespace qx

using qx::sky;

int32_t Atmosphere_Initialize() {
    if (!qx::CurrentDevice() || sky().Initialised == qx::kAtmosphereInitialised)
        return 0;
    // Only the first initialisation gets here, so the flare block is still empty.
    sky() = qx::AtmosphereState{};
    sky().Initialised = qx::kAtmosphereInitialised;
    Atmosphere_CreateSkyBox(3600.0f);
    Atmosphere_CreateSkySphere(10, 10, 1000.0f);
    return 1;
}

int32_t Atmosphere_UnloadAll() {
    if (sky().Initialised != qx::kAtmosphereInitialised)
        return 0;
    qx::releaseSkySphere();
    return 1;
}

int32_t Atmosphere_CreateSkyBox(float distance) {
    for (int i = 0; i < 24; ++i) {
        const qx::SkyBoxCorner& c = qx::kSkyBoxCorners[i];
        sky().SkyBox[i] = {c.X * distance,        c.Y * distance,        c.Z * distance,
                           0xFFFFFFFFu,           qx::nudgeSeam(c.U),    qx::nudgeSeam(c.V)};
    }
    return 1;
}

int32_t Atmosphere_CreateSkySphere(int32_t rings, int32_t segments, float radius) {
    // The mesh has 16-bit indices: past 65,535 vertices it cannot be built.
    if (rings < 2 || segments < 2 || int64_t(rings) * segments + 2 > 65535) {
        AddLog("ATMOSPHERE : Atmosphere_CreateSkySphere : %d rings and %d segments can't make a "
               "sphere, the old one stays",
               rings, segments);
        return 0;
    }
    sky().SkySpherePolyCount = rings;
    sky().SkySphereRadius = radius;
    qx::releaseSkySphere();
    const int32_t vertices = rings * segments + 2;
    const int32_t faces = 2 * (rings - 1) * (segments - 1);
    qx::SkyMesh& mesh = sky().SkySphere;
    const HRESULT hr =
        qx::CreateSkyMesh(mesh, vertices, faces, sizeof(NormalVertex), kNormalVertexFvf);
    if (FAILED(hr)) {
        AddLog("ATMOSPHERE : Initialize : Couldn't create the sky sphere mesh for an unknown "
               "reason. DirectX hr : %d",
               int(hr));
        return 0;
    }
    if (!qx::fillSphereVertices(mesh.Vertices, rings, segments, radius)) {
        AddLog("ATMOSPHERE : Initialize : Couldn't lock and fill in the vertex data into the "
               "sphere mesh. DirectX hr : %d",
               int(D3DERR_INVALIDCALL));
        qx::releaseSkySphere();
        return 0;
    }
    if (!qx::fillSphereIndices(mesh.Indices, rings, segments)) {
        AddLog("ATMOSPHERE : Initialize : Couldn't lcok and fill in the index data into the "
               "sphere mesh. DirectX hr : %d",
               int(D3DERR_INVALIDCALL));
        qx::releaseSkySphere();
        return 0;
    }
    sky().SkySphere.VertexCount = vertices;
    sky().SkySphere.FaceCount = faces;
    return 1;
}

int32_t Atmosphere_InitSun() {
    const float s = 200.0f * sky().SunSize;
    sky().Sun[0] = {-s, -s, 0, 0, 0, -1, 0, 0};
    sky().Sun[1] = {s, -s, 0, 0, 0, -1, 1, 0};
    sky().Sun[2] = {-s, s, 0, 0, 0, -1, 0, 1};
    sky().Sun[3] = {s, s, 0, 0, 0, -1, 1, 1};
    sky().SunMaterial = MaterialFactory_CreateQuickMaterial(1.0f, 1.5f, 0.0f, 1.0f, "Init Sun");
    return 1;
}

int32_t Atmosphere_SkyBoxSetDistance(float distance) {
    sky().SkyBoxDistance = distance;
    return Atmosphere_CreateSkyBox(distance);
}

int32_t Atmosphere_SkyBoxGetDistance(float* distance) {
    *distance = sky().SkyBoxDistance;
    return 1;
}

int32_t Atmosphere_SkyBoxSetColor(float r, float g, float b, float a) {
    sky().SkyBoxColour = qx::packArgb(r, g, b, a);
    for (DiffuseVertex& v : sky().SkyBox)
        v.Diffuse = sky().SkyBoxColour;
    return 1;
}

int32_t Atmosphere_SkyBoxGetColor(float* r, float* g, float* b, float* a) {
    *r = qx::channelOf(sky().SkyBoxColour, 16);
    *g = qx::channelOf(sky().SkyBoxColour, 8);
    *b = qx::channelOf(sky().SkyBoxColour, 0);
    *a = 1.0f;
    return 1;
}

int32_t Atmosphere_SkyBoxSetTexture(int32_t t1, int32_t t2, int32_t t3, int32_t t4, int32_t t5,
                                    int32_t t6) {
    int32_t (&faces)[6] = sky().SkyBoxTextures; // -Z, +Z, -X, +X, -Y, +Y
    faces[0] = t3;
    faces[1] = t4;
    faces[2] = t1;
    faces[3] = t2;
    faces[4] = t6;
    faces[5] = t5;
    return 1;
}

int32_t Atmosphere_SkyBoxEnable(int32_t flag) {
    sky().SkyBoxEnabled = flag;
    return 1;
}

int32_t Atmosphere_SkySphereEnable(int32_t flag) {
    sky().SkySphereEnabled = flag;
    return 1;
}

int32_t Atmosphere_SkyBoxSetRotation(float x, float y, float z) {
    return qx::storeTriple(sky().SkyRotation, x, y, z);
}

int32_t Atmosphere_SkySphereSetRotation(float x, float y, float z) {
    return Atmosphere_SkyBoxSetRotation(x, y, z);
}

int32_t Atmosphere_SkyBoxGetRotation(float* x, float* y, float* z) {
    *x = sky().SkyRotation[0];
    *y = sky().SkyRotation[1];
    *z = sky().SkyRotation[2];
    return 1;
}

int32_t Atmosphere_SkySphereGetRotation(float* x, float* y, float* z) {
    return Atmosphere_SkyBoxGetRotation(x, y, z);
}

int32_t Atmosphere_SkySphereSetColor(float r, float g, float b, float a) {
    D3DMATERIAL8& m = sky().SkySphereMaterial;
    m.Diffuse = m.Ambient = m.Specular = m.Emissive = D3DCOLORVALUE{r, g, b, a};
    return 1;
}

int32_t Atmosphere_SkySphereGetColor(float* r, float* g, float* b, float* a) {
    const D3DCOLORVALUE& c = sky().SkySphereMaterial.Ambient;
    *r = c.r;
    *g = c.g;
    *b = c.b;
    *a = c.a;
    return 1;
}

int32_t Atmosphere_SkySphereSetTexture(int32_t id) {
    sky().SkySphereTexture = id;
    return 1;
}

int32_t Atmosphere_SkySphereGetTexture(int32_t* id) {
    *id = sky().SkySphereTexture;
    return 1;
}

int32_t Atmosphere_SkySphereSetPolyCount(int32_t count) {
    return Atmosphere_CreateSkySphere(count, count, sky().SkySphereRadius);
}

int32_t Atmosphere_SkySphereSetRadius(float radius) {
    if (radius == sky().SkySphereRadius)
        return 1;
    const int32_t n = sky().SkySpherePolyCount;
    return Atmosphere_CreateSkySphere(n, n, radius);
}

int32_t Atmosphere_SkySphereGetRadius(float* radius) {
    *radius = sky().SkySphereRadius;
    return 1;
}

int32_t Atmosphere_SunSetTexture(int32_t id) {
    sky().SunTexture = id;
    return 1;
}

int32_t Atmosphere_SunSetMaterial(int32_t id) {
    sky().SunMaterial = id;
    return 1;
}

int32_t Atmosphere_SunSetPosition(float x, float y, float z) {
    return qx::storeTriple(sky().SunPosition, x, y, z);
}

int32_t Atmosphere_SunSetBillboardSize(float size) {
    sky().SunSize = size;
    return Atmosphere_InitSun();
}

int32_t Atmosphere_SunEnable(int32_t flag) {
    sky().SunEnabled = flag;
    return Atmosphere_InitSun();
}

int32_t Atmosphere_LensFlareEnable(int32_t flag) {
    sky().LensFlaresEnabled = flag;
    return 1;
}

namespace {
void logFlareOutOfBound() {
    AddLog("ATMOSPHERE : Atmosphere_LensFlareSetLensParams : you must first create the correct "
           "number of flares with Flare_Init (out of bound error)");
}
} // namespace

int32_t Atmosphere_LensFlareSetLensNumber(int32_t count) {
    void* block = sky().LensFlares;
    if (count < 0 || !qx::ResizeBlock(&block, size_t(sky().LensFlareCount) * sizeof(LensFlare),
                                      size_t(count) * sizeof(LensFlare))) {
        logFlareOutOfBound();
        return 0;
    }
    sky().LensFlares = static_cast<LensFlare*>(block);
    sky().LensFlareCount = count;
    for (int32_t i = 0; i < count; ++i) {
        LensFlare& flare = sky().LensFlares[i];
        flare.Distance = 20.0f * float(i);
        flare.Size = 10.0f;
        flare.Texture = 0;
        qx::buildQuad(flare.Quad, 10.0f, 0xFFCCCCCCu);
    }
    return 1;
}

int32_t Atmosphere_LensFlareSetLensParams(int32_t index, int32_t texture, float size,
                                          float distance, uint32_t colour, int32_t) {
    if (index < 1 || index > sky().LensFlareCount) {
        logFlareOutOfBound();
        return 0;
    }
    if (texture == 0) {
        AddLog("ATMOSPHERE : Atmosphere_LensFlareSetLensParams : you didn't use a valid texture");
        return 0;
    }
    LensFlare& flare = sky().LensFlares[index - 1];
    flare.Distance = distance;
    flare.Size = size;
    flare.Texture = texture;
    qx::buildQuad(flare.Quad, size, colour);
    return 1;
}

int32_t Atmosphere_FogSetEnable(int32_t value) {
    sky().FogEnabled = float(value);
    return Atmosphere_ApplyFog();
}

int32_t Atmosphere_FogGetEnable(int32_t* value) {
    *value = int32_t(sky().FogEnabled);
    return 1;
}

int32_t Atmosphere_FogSetColor(float r, float g, float b) {
    sky().FogColour = qx::packArgb(r, g, b, 1.0f);
    return Atmosphere_ApplyFog();
}

int32_t Atmosphere_FogGetColor(float* r, float* g, float* b) {
    *r = qx::channelOf(sky().FogColour, 16);
    *g = qx::channelOf(sky().FogColour, 8);
    *b = qx::channelOf(sky().FogColour, 0);
    return 1;
}

int32_t Atmosphere_FogSetParameters(float start, float end, float density) {
    sky().FogStart = start;
    sky().FogEnd = end;
    sky().FogDensity = density;
    return Atmosphere_ApplyFog();
}

int32_t Atmosphere_FogGetParameters(float* start, float* end, float* density) {
    *start = sky().FogStart;
    *end = sky().FogEnd;
    *density = sky().FogDensity;
    return 1;
}

int32_t Atmosphere_FogSetType(int32_t mode, int32_t type) {
    sky().FogMode = mode;
    sky().FogType = type;
    return Atmosphere_ApplyFog();
}

int32_t Atmosphere_FogGetType(int32_t* mode, int32_t* type) {
    *mode = sky().FogMode;
    *type = sky().FogType;
    return 1;
}

int32_t Atmosphere_ApplyFog() {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device)
        return 1;
    const DWORD enabled = DWORD(int32_t(sky().FogEnabled));
    device->SetRenderState(D3DRS_FOGENABLE, enabled);
    if (!enabled)
        return 1;
    device->SetRenderState(D3DRS_FOGDENSITY, qx::bitsOf(sky().FogDensity));
    device->SetRenderState(D3DRS_FOGEND, qx::bitsOf(sky().FogEnd));
    device->SetRenderState(D3DRS_FOGSTART, qx::bitsOf(sky().FogStart));
    device->SetRenderState(D3DRS_FOGCOLOR, sky().FogColour);
    const DWORD mode = DWORD(sky().FogMode);
    const bool pixelFog = sky().FogType == 0 || sky().FogType == 1;
    device->SetRenderState(D3DRS_RANGEFOGENABLE, sky().FogType == 1 ? 1 : 0);
    device->SetRenderState(D3DRS_FOGTABLEMODE, pixelFog ? mode : DWORD(D3DFOG_NONE));
    device->SetRenderState(D3DRS_FOGVERTEXMODE, pixelFog ? DWORD(D3DFOG_NONE) : mode);
    return 1;
}

int32_t Atmosphere_GetReadySky(const D3DVECTOR* camera) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device || !camera)
        return 1;
    D3DXQUATERNION rotation;
    D3DXQuaternionRotationYawPitchRoll(&rotation, sky().SkyRotation[1], sky().SkyRotation[0],
                                       sky().SkyRotation[2]);
    D3DXMatrixRotationQuaternion(&sky().SkyMatrix, &rotation);
    sky().SkyMatrix._41 = camera->x;
    sky().SkyMatrix._42 = camera->y;
    sky().SkyMatrix._43 = camera->z;
    qx::setSkyStates(device);
    return 1;
}

int32_t Atmosphere_RenderSkySphere(const D3DVECTOR* camera) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device || !camera)
        return 1;
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    Atmosphere_GetReadySky(camera);
    const qx::SkyMesh& mesh = sky().SkySphere;
    // A failed build or an unload leaves no mesh: nothing to draw then.
    if (sky().SkySphereEnabled && mesh.FaceCount > 0) {
        const D3DCOLORVALUE& c = sky().SkySphereMaterial.Diffuse;
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, qx::packArgb(c.r, c.g, c.b, c.a));
        device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        qx::CountPolygons(mesh.FaceCount);
        TextureFactory_ApplyTexture(0, sky().SkySphereTexture);
        qx::DrawSkyMesh(device, mesh, sizeof(NormalVertex), kNormalVertexFvf);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    return 1;
}

int32_t Atmosphere_RenderSkyBox(const D3DVECTOR* camera) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device || !camera)
        return 1;
    device->SetRenderState(D3DRS_CLIPPING, 1);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    Atmosphere_GetReadySky(camera);
    if (sky().SkyBoxEnabled) {
        if (const D3DMATERIAL8* material = qx::MaterialById(0))
            device->SetMaterial(material);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetVertexShader(kDiffuseVertexFvf);
        for (int face = 0; face < 6; ++face) {
            TextureFactory_ApplyTexture(0, sky().SkyBoxTextures[face]);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &sky().SkyBox[face * 4],
                                    sizeof(DiffuseVertex));
        }
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    return 1;
}

int32_t Atmosphere_RenderSky(const D3DVECTOR* camera) {
    Atmosphere_RenderSkySphere(camera);
    return Atmosphere_RenderSkyBox(camera);
}

int32_t Atmosphere_Render(const D3DVECTOR* camera, const D3DVECTOR* target,
                          const D3DMATRIX* billboard, const D3DMATRIX* view) {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device || !camera || !target || !billboard || !view)
        return 1;
    Atmosphere_RenderSky(camera);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (sky().SunEnabled)
        qx::drawSun(device, *camera, *billboard);
    if (sky().LensFlareCount > 0 && sky().LensFlaresEnabled && sky().SunEnabled &&
        qx::lookingAtSun(*camera, *target))
        qx::drawLensFlares(device, *camera, *view);
    return Atmosphere_ApplyFog();
}
