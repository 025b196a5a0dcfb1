/*
 * Builds and destroys the device objects that draw MD2 and MDL actors, and supplies helpers for
 * their render states, colours and ray tests. InitMD2 and InitMD2Second both release what exists
 * through MD2System_LostAll, then let BuildEntityShaders assemble the two vertex shaders from
 * hand-encoded tokens and create the shared dynamic buffer. The outcome is kept in TheActorShaders
 * and TheEngineSettings, whose reset values mean that no shader is ready. The ray helpers carry
 * points into model space and bring hits back to the world.
 */
#include "ActorShaders.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "resources/Materials.h"

#include <algorithm>

#include <vector>

namespace qx {

ActorShaderState TheActorShaders;

namespace {

// vs.1.1 token encoding: instruction opcodes and register types.
constexpr DWORD kVersion11 = 0xFFFE0101;
constexpr DWORD kEnd = 0x0000FFFF;
enum : DWORD { kMov = 1, kMad = 4, kMul = 5, kM4x4 = 20, kM4x3 = 21 };
enum : DWORD { kTemp = 0, kInput = 1, kConst = 2, kAddr = 3, kRastOut = 4, kAttrOut = 5, kTexOut = 6 };
// Two bits pick the source of each component, x in the lowest pair: 0xE4 is 11 10 01 00, so every
// component reads itself. 0xAA repeats z and 0xFF repeats w.
constexpr DWORD kNoSwizzle = 0xE4;

// Mask bits 0 to 3 enable x, y, z and w. dst(kTexOut, 0, 0x3) gives 0xE0030000: bit 31, type 6
// from bit 28, and a mask for x and y.
DWORD dst(DWORD type, DWORD number, DWORD mask = 0xF) {
    return 0x80000000u | (type << 28) | (mask << 16) | number;
}

// relative sets bit 13, which adds a0.x to the register number when the shader runs: src(kConst,
// 7, kNoSwizzle, true) is 0xA0E42007.
DWORD src(DWORD type, DWORD number, DWORD swizzle = kNoSwizzle, bool relative = false) {
    return 0x80000000u | (type << 28) | (swizzle << 16) | number | (relative ? 1u << 13 : 0u);
}

// r0 = v0 x (1 - f); r1 = v3 x f + r0; the blended position through c0..c3.
const std::vector<DWORD>& md2Function() {
    // With f = 0.25, an x of 8 in v0 and 12 in v3 blends to 6 + 3 = 9. FLOAT3 inputs arrive with w
    // = 1, so c7 and c8 must carry their weights in w too; otherwise r1.w is not 1 and the final
    // transform goes wrong.
    static const std::vector<DWORD> tokens = {
        kVersion11,
        kMul, dst(kTemp, 0), src(kInput, 0), src(kConst, 8),
        kMad, dst(kTemp, 1), src(kInput, 3), src(kConst, 7), src(kTemp, 0),
        kMov, dst(kTexOut, 0, 0x3), src(kInput, 2),
        kMov, dst(kAttrOut, 0), src(kConst, 4),
        kM4x4, dst(kRastOut, 0), src(kTemp, 1), src(kConst, 0),
        kEnd};
    return tokens;
}

const std::vector<DWORD>& md2Declaration() {
    // Both streams use the ActorVertex layout, one key frame each. The registers must match
    // md2Function, which takes positions from v0 and v3 and texture coordinates from stream 0
    // alone.
    static const std::vector<DWORD> tokens = {
        D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(1, D3DVSDT_FLOAT3),
        D3DVSD_REG(2, D3DVSDT_FLOAT2), D3DVSD_STREAM(1), D3DVSD_REG(3, D3DVSDT_FLOAT3),
        D3DVSD_REG(4, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_FLOAT2), D3DVSD_END()};
    return tokens;
}

// a0.x = the vertex's palette offset; its bone's three rows from c7 on place the vertex.
const std::vector<DWORD>& mdlFunction() {
    // m4x3 reads three consecutive constants, so the offset counts registers, not bones: 6 selects
    // c13..c15. It writes only x, y and z, so r0.w comes from c6.w, which must be 1 for the
    // translation in c0..c3 to apply in full.
    static const std::vector<DWORD> tokens = {
        kVersion11,
        kMov, dst(kAddr, 0, 0x1), src(kInput, 2, 0xAA),
        kMov, dst(kTemp, 0, 0x8), src(kConst, 6, 0xFF),
        kM4x3, dst(kTemp, 0, 0x7), src(kInput, 0), src(kConst, 7, kNoSwizzle, true),
        kM4x4, dst(kRastOut, 0), src(kTemp, 0), src(kConst, 0),
        kMov, dst(kTexOut, 0, 0x3), src(kInput, 2),
        kMov, dst(kAttrOut, 0), src(kConst, 5),
        kEnd};
    return tokens;
}

const std::vector<DWORD>& mdlDeclaration() {
    // The third element has three floats: u, v and, in z, the palette offset that mdlFunction
    // moves into a0.x.
    static const std::vector<DWORD> tokens = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                              D3DVSD_REG(1, D3DVSDT_FLOAT3),
                                              D3DVSD_REG(2, D3DVSDT_FLOAT3), D3DVSD_END()};
    return tokens;
}

bool deviceRunsVs11() {
    // Version words rise with the version, so anything above 1.0 is 1.1 or later.
    return TheDevice.DeviceCaps.VertexShaderVersion > D3DVS_VERSION(1, 0);
}

} // namespace

bool HardwareVertexShaders() {
    return TheActorShaders.ShaderUsageMode != 0 && deviceRunsVs11();
}

bool MD2ShaderPathAvailable() {
    return !TheActorShaders.SoftwareSkinning && !TheEngineSettings.ShaderMode &&
           TheActorShaders.MD2VertexShader > 0 && CurrentDevice();
}

void SendActorState(IDirect3DDevice8* device, D3DRENDERSTATETYPE state, DWORD value) {
    // The state is sent even if the cache already holds the value. Both writes belong together, or
    // the cache would stop matching the device.
    device->SetRenderState(state, value);
    TheStateCaches.RenderState[state] = int32_t(value);
}

// A drawn pixel becomes source x alpha + target x (1 - alpha). The earlier states are not restored
// here.
void SendActorBlendStates(IDirect3DDevice8* device) {
    SendActorState(device, D3DRS_ALPHABLENDENABLE, 1);
    SendActorState(device, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SendActorState(device, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SendActorState(device, D3DRS_LIGHTING, 0);
}

D3DXMATRIX ActorCameraMatrix(IDirect3DDevice8* device, const D3DXMATRIX* given, D3DTRANSFORMSTATETYPE state) {
    D3DXMATRIX m;
    if (given)
        return *given;
    device->GetTransform(state, &m);
    return m;
}

void ActorMaterialColour(int32_t material, float colour[4]) {
    // White goes in first, so an id without a material still leaves all four parts set.
    colour[0] = colour[1] = colour[2] = colour[3] = 1;
    if (const D3DMATERIAL8* m = MaterialById(material)) {
        const float diffuse[4] = {m->Diffuse.r, m->Diffuse.g, m->Diffuse.b, m->Diffuse.a};
        for (int k = 0; k < 4; ++k)
            colour[k] = std::min(diffuse[k], 1.0f);
    }
}

void IntoActorSpace(const D3DXMATRIX& placement, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                    D3DXVECTOR3& s, D3DXVECTOR3& t) {
    // placement must be invertible. With a placement that only moves by (10, 0, 0), a world point
    // (12, 0, 0) becomes (2, 0, 0).
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &placement);
    D3DXVec3TransformCoord(&s, &a, &inverse);
    D3DXVec3TransformCoord(&t, &b, &inverse);
}

int32_t FillActorHit(EntityHitResult& hit, int32_t id, const D3DXMATRIX& world,
                     const D3DXVECTOR3& worldStart, const D3DXVECTOR3& point, const D3DXVECTOR3& normal) {
    D3DXVec3TransformCoord(&hit.Point, &point, &world);
    // A normal takes no translation, and a scaled world matrix changes its length, hence the
    // normalising. The distance below is measured between world points, so model scale does not
    // distort it.
    D3DXVec3TransformNormal(&hit.Normal, &normal, &world);
    D3DXVec3Normalize(&hit.Normal, &hit.Normal);
    D3DXVECTOR3 reach = hit.Point - worldStart;
    hit.Distance = D3DXVec3Length(&reach);
    hit.Hit = 1;
    hit.HitSet = 1;
    hit.Entity = id;
    hit.Cleared1 = hit.Cleared2 = 0;
    return 1;
}

// Old objects must be released beforehand, because the fields are overwritten without a release.
// They get their fallback values first, so a missing device or a failed shader leaves that shader
// marked as absent.
void BuildEntityShaders(int32_t mode) {
    IDirect3DDevice8* device = CurrentDevice();
    // Mode 0 uses software vertex processing, which runs vs.1.1 whatever the card supports; other
    // modes depend on the device caps.
    bool wanted = mode == 0 || deviceRunsVs11();
    DWORD usage = mode == 0 ? D3DUSAGE_SOFTWAREPROCESSING : 0;
    TheActorShaders.MD2DynamicVB = nullptr;
    TheActorShaders.MD2VertexShader = -1;
    TheEngineSettings.MDLVertexShader = 0;
    TheActorShaders.SoftwareSkinning = 1;
    if (!device)
        return;
    DWORD handle = 0;
    if (wanted && SUCCEEDED(device->CreateVertexShader(md2Declaration().data(),
                                                       md2Function().data(), &handle, usage))) {
        AddLog("MD2 SYSTEM : MD2 Vertex Shader created.");
        TheActorShaders.MD2VertexShader = int32_t(handle);
        TheActorShaders.SoftwareSkinning = 0;
    }
    // Created whether or not the MD2 shader was, since CPU blending draws through it. A
    // default-pool buffer must be released before a device reset, which MD2System_LostAll can do.
    device->CreateVertexBuffer(kDynamicVertices * sizeof(ActorVertex),
                               D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kActorVertexFormat,
                               D3DPOOL_DEFAULT, &TheActorShaders.MD2DynamicVB);
    if (wanted && SUCCEEDED(device->CreateVertexShader(mdlDeclaration().data(),
                                                       mdlFunction().data(), &handle, usage))) {
        AddLog("MDL SYSTEM : Vertex Shader created.");
        TheEngineSettings.MDLVertexShader = int32_t(handle);
    }
}

} // namespace qx

using qx::TheActorShaders;

int32_t InitMD2() {
    AddLog("MD2 SYSTEM : Initializing Vertex Shader...");
    MD2System_LostAll(); // a second call replaces what the first one built
    qx::BuildEntityShaders(0);
    return 1;
}

int32_t InitMD2Second(int32_t mode) {
    AddLog("MD2 SYSTEM : Preparing md2 vertex shader");
    // MD2System_LostAll leaves this field alone, so the mode outlasts the rebuild and
    // HardwareVertexShaders can read it later.
    TheActorShaders.ShaderUsageMode = mode;
    MD2System_LostAll();
    qx::BuildEntityShaders(mode);
    return 1;
}

int32_t MD2System_LostAll() {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device)
        return 1;
    // Only positive handles are deleted, so a repeated call with nothing built deletes nothing.
    if (TheActorShaders.MD2VertexShader > 0)
        device->DeleteVertexShader(DWORD(TheActorShaders.MD2VertexShader));
    if (qx::TheEngineSettings.MDLVertexShader > 0)
        device->DeleteVertexShader(DWORD(qx::TheEngineSettings.MDLVertexShader));
    // Handles of deleted shaders are never used again: the drawing falls back until rebuilt.
    TheActorShaders.MD2VertexShader = -1;
    qx::TheEngineSettings.MDLVertexShader = 0;
    TheActorShaders.SoftwareSkinning = 1;
    if (TheActorShaders.MD2DynamicVB)
        TheActorShaders.MD2DynamicVB->Release();
    TheActorShaders.MD2DynamicVB = nullptr;
    return 1;
}
