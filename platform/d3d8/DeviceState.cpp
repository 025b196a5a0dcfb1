#include "DeviceState.h"

namespace d3d8gl {

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

namespace {

struct StateValue {
    DWORD state;
    DWORD value;
};

// Direct3D 8's defaults where they are not 0; ZENABLE and SOFTWAREVERTEXPROCESSING depend on
// the device's creation.
const StateValue kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGSTART, FromFloat(0.0f)},
    {D3DRS_FOGEND, FromFloat(1.0f)},
    {D3DRS_FOGDENSITY, FromFloat(1.0f)},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_POINTSIZE, FromFloat(1.0f)},
    {D3DRS_POINTSIZE_MIN, FromFloat(0.0f)},
    {D3DRS_POINTSCALE_A, FromFloat(1.0f)},
    {D3DRS_POINTSCALE_B, FromFloat(0.0f)},
    {D3DRS_POINTSCALE_C, FromFloat(0.0f)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHSEGMENTS, FromFloat(1.0f)},
    {D3DRS_POINTSIZE_MAX, FromFloat(64.0f)},
    {D3DRS_COLORWRITEENABLE, 0xFu},
    {D3DRS_TWEENFACTOR, FromFloat(0.0f)},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONORDER, D3DORDER_CUBIC},
    {D3DRS_NORMALORDER, D3DORDER_LINEAR},
};

// The same for every stage; COLOROP, ALPHAOP and TEXCOORDINDEX depend on the stage.
const StateValue kStageStateDefaults[] = {
    {D3DTSS_COLORARG1, D3DTA_TEXTURE},   {D3DTSS_COLORARG2, D3DTA_CURRENT},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_ADDRESSU, D3DTADDRESS_WRAP}, {D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},
    {D3DTSS_ADDRESSW, D3DTADDRESS_WRAP}, {D3DTSS_MAGFILTER, D3DTEXF_POINT},
    {D3DTSS_MINFILTER, D3DTEXF_POINT},   {D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {D3DTSS_MAXANISOTROPY, 1},           {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {D3DTSS_COLORARG0, D3DTA_CURRENT},   {D3DTSS_ALPHAARG0, D3DTA_CURRENT},
    {D3DTSS_RESULTARG, D3DTA_CURRENT},
};

} // namespace

void SetDefaultStates(DeviceState& s, bool hasAutoDepth, bool softwareVertexProcessing) {
    DWORD* rs = s.renderStates;
    for (int i = 0; i < D3D8GL_RENDERSTATE_COUNT; ++i)
        rs[i] = 0;
    for (const StateValue& d : kRenderStateDefaults)
        rs[d.state] = d.value;
    rs[D3DRS_ZENABLE] = hasAutoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_SOFTWAREVERTEXPROCESSING] = softwareVertexProcessing ? TRUE : FALSE;

    for (int stage = 0; stage < kMaxStages; ++stage) {
        DWORD* ts = s.stageStates[stage];
        for (int i = 0; i < D3D8GL_STAGESTATE_COUNT; ++i)
            ts[i] = 0;
        for (const StateValue& d : kStageStateDefaults)
            ts[d.state] = d.value;
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_TEXCOORDINDEX] = DWORD(stage);
        s.textureMatrices[stage] = IdentityMatrix();
    }

    s.view = IdentityMatrix();
    s.projection = IdentityMatrix();
    for (auto& m : s.world)
        m = IdentityMatrix();
    s.material = D3DMATERIAL8{};
    s.lights.clear();
    for (auto& plane : s.clipPlanes)
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0f;
    s.vertexShader = 0;
}

D3DMATRIX* TransformSlot(DeviceState& s, D3DTRANSFORMSTATETYPE type) {
    DWORD t = DWORD(type);
    if (t == D3DTS_VIEW)
        return &s.view;
    if (t == D3DTS_PROJECTION)
        return &s.projection;
    if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7)
        return &s.textureMatrices[t - D3DTS_TEXTURE0];
    if (t >= D3DTS_WORLD && t < D3DTS_WORLD + kWorldMatrices)
        return &s.world[t - D3DTS_WORLD];
    return nullptr;
}

} // namespace d3d8gl
