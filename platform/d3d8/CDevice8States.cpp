#include "CDevice8.h"

#include "CTexture8.h"
#include "OutOfMemory.h"

#include <cstring>

namespace d3d8gl {
namespace {

using LightMap = decltype(DeviceState::lights);

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

bool IsSamplerState(DWORD type) {
    switch (type) {
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY:
        return true;
    default:
        return false;
    }
}

} // namespace

HRESULT CDevice8::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    if (!matrix)
        return D3DERR_INVALIDCALL;
    DeviceState& target = recording_ ? recording_->values : state_;
    D3DMATRIX* slot = TransformSlot(target, type);
    if (!slot)
        return D3DERR_INVALIDCALL;
    *slot = *matrix;
    if (recording_) {
        recording_->transforms = true;
        return D3D_OK;
    }
    dirty_ |= type == D3DTS_PROJECTION ? unsigned(kDirtyProjection) : unsigned(kDirtyTransforms);
    if (type == D3DTS_VIEW)
        dirty_ |= kDirtyLights | kDirtyClipPlanes;
    if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        stageDirty_[type - D3DTS_TEXTURE0] = true, dirty_ |= kDirtyStages;
    return D3D_OK;
}

HRESULT CDevice8::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(state_, type);
    if (!matrix || !slot)
        return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT CDevice8::MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = TransformSlot(state_, type);
    if (!matrix || !slot)
        return D3DERR_INVALIDCALL;
    D3DMATRIX product = Multiply(*slot, *matrix);
    return SetTransform(type, &product);
}

HRESULT CDevice8::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    const D3DVIEWPORT8& v = *viewport;
    if (v.Width == 0 || v.Height == 0 || v.X + v.Width > renderTarget_->Width() ||
        v.Y + v.Height > renderTarget_->Height() || v.MinZ < 0.0f || v.MaxZ > 1.0f ||
        v.MinZ > v.MaxZ)
        return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->values.viewport = v;
        recording_->viewport = true;
        return D3D_OK;
    }
    state_.viewport = v;
    dirty_ |= kDirtyViewport | kDirtyTransforms;
    return D3D_OK;
}

HRESULT CDevice8::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT CDevice8::SetMaterial(const D3DMATERIAL8* material) {
    if (!material)
        return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->values.material = *material;
        recording_->material = true;
        return D3D_OK;
    }
    // Objects drawn one after another often share a material: an equal one is not sent again.
    if (std::memcmp(&state_.material, material, sizeof *material) == 0)
        return D3D_OK;
    state_.material = *material;
    dirty_ |= kDirtyMaterial;
    return D3D_OK;
}

HRESULT CDevice8::GetMaterial(D3DMATERIAL8* material) {
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT CDevice8::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (light->Type != D3DLIGHT_DIRECTIONAL && light->Range < 0.0f)
        return D3DERR_INVALIDCALL;
    DeviceState& target = recording_ ? recording_->values : state_;
    if (HRESULT hr = CatchOutOfMemory([&] { return target.lights[index].light = *light, D3D_OK; });
        FAILED(hr))
        return hr;
    if (recording_)
        recording_->lights = true;
    else
        dirty_ |= kDirtyLights;
    return D3D_OK;
}

HRESULT CDevice8::GetLight(DWORD index, D3DLIGHT8* light) {
    auto it = state_.lights.find(index);
    if (!light || it == state_.lights.end())
        return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT CDevice8::LightEnable(DWORD index, BOOL enable) {
    DeviceState& target = recording_ ? recording_->values : state_;
    auto it = target.lights.find(index);
    if (it == target.lights.end()) {
        // Direct3D 8 gives a light that was never set the default white directional light.
        LightSlot slot;
        slot.light.Type = D3DLIGHT_DIRECTIONAL;
        slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        slot.light.Direction = {0.0f, 0.0f, 1.0f};
        if (HRESULT hr = CatchOutOfMemory(
                [&] { return it = target.lights.emplace(index, slot).first, D3D_OK; });
            FAILED(hr))
            return hr;
    }
    it->second.enabled = enable != FALSE;
    if (recording_)
        recording_->lights = true;
    else
        dirty_ |= kDirtyLights;
    return D3D_OK;
}

HRESULT CDevice8::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = state_.lights.find(index);
    if (!enable || it == state_.lights.end())
        return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT CDevice8::SetClipPlane(DWORD index, const float* plane) {
    if (!plane || index >= DWORD(kMaxClipPlanes))
        return D3DERR_INVALIDCALL;
    DeviceState& target = recording_ ? recording_->values : state_;
    std::memcpy(target.clipPlanes[index], plane, sizeof(float) * 4);
    if (recording_)
        recording_->clipPlanes = true;
    else
        dirty_ |= kDirtyClipPlanes;
    return D3D_OK;
}

HRESULT CDevice8::GetClipPlane(DWORD index, float* plane) {
    if (!plane || index >= DWORD(kMaxClipPlanes))
        return D3DERR_INVALIDCALL;
    std::memcpy(plane, state_.clipPlanes[index], sizeof(float) * 4);
    return D3D_OK;
}

HRESULT CDevice8::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (DWORD(state) >= D3D8GL_RENDERSTATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->values.renderStates[state] = value;
        recording_->renderStates[state] = true;
        return D3D_OK;
    }
    if (state_.renderStates[state] == value)
        return D3D_OK;
    state_.renderStates[state] = value;
    if (state == D3DRS_VERTEXBLEND || state == D3DRS_SOFTWAREVERTEXPROCESSING)
        return D3D_OK; // read by each draw, never sent to GL
    dirty_ |= kDirtyRenderStates;
    switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_SPECULARENABLE:
    case D3DRS_LOCALVIEWER:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        dirty_ |= kDirtyMaterial | kDirtyLights;
        break;
    case D3DRS_TEXTUREFACTOR:
        dirty_ |= kDirtyStages;
        for (bool& stage : stageDirty_)
            stage = true;
        break;
    case D3DRS_CLIPPLANEENABLE:
        dirty_ |= kDirtyClipPlanes;
        break;
    default:
        break;
    }
    return D3D_OK;
}

HRESULT CDevice8::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || DWORD(state) >= D3D8GL_RENDERSTATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT CDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= DWORD(kMaxStages) || DWORD(type) >= D3D8GL_STAGESTATE_COUNT)
        return D3DERR_INVALIDCALL;
    if (recording_) {
        recording_->values.stageStates[stage][type] = value;
        recording_->stageStates[stage][type] = true;
        return D3D_OK;
    }
    if (state_.stageStates[stage][type] == value)
        return D3D_OK;
    state_.stageStates[stage][type] = value;
    if (IsSamplerState(type))
        samplerDirty_[stage] = true;
    // A stage switched on or off changes which later stages run at all.
    for (int s = int(stage); s < kMaxStages; ++s)
        stageDirty_[s] = true;
    dirty_ |= kDirtyStages;
    return D3D_OK;
}

HRESULT CDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= DWORD(kMaxStages) || DWORD(type) >= D3D8GL_STAGESTATE_COUNT)
        return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT CDevice8::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    if (stage >= DWORD(kMaxStages))
        return D3DERR_INVALIDCALL;
    if (textures_[stage] == texture)
        return D3D_OK;
    if (texture)
        texture->AddRef();
    if (textures_[stage])
        textures_[stage]->Release();
    textures_[stage] = texture;
    stageDirty_[stage] = true;
    dirty_ |= kDirtyStages;
    return D3D_OK;
}

HRESULT CDevice8::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
    if (!texture || stage >= DWORD(kMaxStages))
        return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT CDevice8::SetClipStatus(const D3DCLIPSTATUS8* clipStatus) {
    return clipStatus ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT CDevice8::GetClipStatus(D3DCLIPSTATUS8* clipStatus) {
    if (!clipStatus)
        return D3DERR_INVALIDCALL;
    clipStatus->ClipUnion = 0;
    clipStatus->ClipIntersection = 0;
    return D3D_OK;
}

HRESULT CDevice8::ValidateDevice(DWORD* numPasses) {
    if (numPasses)
        *numPasses = 1;
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// State blocks

CDevice8::StateBlock* CDevice8::FindStateBlock(DWORD token) {
    auto it = stateBlocks_.find(token);
    return it == stateBlocks_.end() ? nullptr : it->second.get();
}

HRESULT CDevice8::BeginStateBlock() {
    if (recording_)
        return D3DERR_INVALIDCALL;
    return CatchOutOfMemory([&] {
        auto block = std::make_unique<StateBlock>();
        block->values = state_;
        recording_ = std::move(block);
        return D3D_OK;
    });
}

HRESULT CDevice8::EndStateBlock(DWORD* token) {
    if (!token || !recording_)
        return D3DERR_INVALIDCALL;
    // Without memory for its place the recording goes on, to be ended again.
    return CatchOutOfMemory([&] {
        stateBlocks_.try_emplace(nextStateBlock_).first->second = std::move(recording_);
        *token = nextStateBlock_++;
        return D3D_OK;
    });
}

HRESULT CDevice8::CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) {
    if (!token || recording_ || type < D3DSBT_ALL || type > D3DSBT_VERTEXSTATE)
        return D3DERR_INVALIDCALL;
    return CatchOutOfMemory([&] { return MakeStateBlock(type, *token); });
}

HRESULT CDevice8::MakeStateBlock(D3DSTATEBLOCKTYPE type, DWORD& token) {
    auto block = std::make_unique<StateBlock>();
    bool all = type == D3DSBT_ALL;
    bool vertex = all || type == D3DSBT_VERTEXSTATE;
    bool pixel = all || type == D3DSBT_PIXELSTATE;
    for (int i = 0; i < D3D8GL_RENDERSTATE_COUNT; ++i)
        block->renderStates[i] = all || vertex || pixel;
    for (int s = 0; s < kMaxStages; ++s)
        for (int i = 0; i < D3D8GL_STAGESTATE_COUNT; ++i)
            block->stageStates[s][i] =
                pixel ||
                (vertex && (i == D3DTSS_TEXCOORDINDEX || i == D3DTSS_TEXTURETRANSFORMFLAGS));
    block->transforms = all;
    block->material = all;
    block->lights = vertex;
    block->clipPlanes = all;
    block->viewport = all;
    block->vertexShader = vertex;
    CaptureInto(*block);
    stateBlocks_.try_emplace(nextStateBlock_).first->second = std::move(block);
    token = nextStateBlock_++;
    return D3D_OK;
}

// The lights are copied first: running out of memory for them changes nothing.
void CDevice8::CaptureInto(StateBlock& block) {
    if (block.lights)
        block.values.lights = LightMap(state_.lights);
    for (int i = 0; i < D3D8GL_RENDERSTATE_COUNT; ++i)
        if (block.renderStates[i])
            block.values.renderStates[i] = state_.renderStates[i];
    for (int s = 0; s < kMaxStages; ++s)
        for (int i = 0; i < D3D8GL_STAGESTATE_COUNT; ++i)
            if (block.stageStates[s][i])
                block.values.stageStates[s][i] = state_.stageStates[s][i];
    if (block.transforms) {
        block.values.view = state_.view;
        block.values.projection = state_.projection;
        std::memcpy(block.values.textureMatrices, state_.textureMatrices,
                    sizeof state_.textureMatrices);
        std::memcpy(block.values.world, state_.world, sizeof state_.world);
    }
    if (block.material)
        block.values.material = state_.material;
    if (block.clipPlanes)
        std::memcpy(block.values.clipPlanes, state_.clipPlanes, sizeof state_.clipPlanes);
    if (block.viewport)
        block.values.viewport = state_.viewport;
    if (block.vertexShader)
        block.values.vertexShader = state_.vertexShader;
}

// As CaptureInto, the lights are copied first.
void CDevice8::ApplyBlock(const StateBlock& block) {
    if (block.lights) {
        state_.lights = LightMap(block.values.lights);
        dirty_ |= kDirtyLights;
    }
    for (int i = 0; i < D3D8GL_RENDERSTATE_COUNT; ++i)
        if (block.renderStates[i])
            SetRenderState(D3DRENDERSTATETYPE(i), block.values.renderStates[i]);
    for (int s = 0; s < kMaxStages; ++s)
        for (int i = 0; i < D3D8GL_STAGESTATE_COUNT; ++i)
            if (block.stageStates[s][i])
                SetTextureStageState(DWORD(s), D3DTEXTURESTAGESTATETYPE(i),
                                     block.values.stageStates[s][i]);
    if (block.transforms) {
        state_.view = block.values.view;
        state_.projection = block.values.projection;
        std::memcpy(state_.textureMatrices, block.values.textureMatrices,
                    sizeof state_.textureMatrices);
        std::memcpy(state_.world, block.values.world, sizeof state_.world);
        dirty_ |= kDirtyTransforms | kDirtyProjection | kDirtyLights | kDirtyClipPlanes |
                  kDirtyStages;
        for (bool& stage : stageDirty_)
            stage = true;
    }
    if (block.material) {
        state_.material = block.values.material;
        dirty_ |= kDirtyMaterial;
    }
    if (block.clipPlanes) {
        std::memcpy(state_.clipPlanes, block.values.clipPlanes, sizeof state_.clipPlanes);
        dirty_ |= kDirtyClipPlanes;
    }
    if (block.viewport &&
        block.values.viewport.X + block.values.viewport.Width <= renderTarget_->Width() &&
        block.values.viewport.Y + block.values.viewport.Height <= renderTarget_->Height()) {
        state_.viewport = block.values.viewport;
        dirty_ |= kDirtyViewport | kDirtyTransforms;
    }
    if (block.vertexShader)
        SetVertexShader(block.values.vertexShader);
}

HRESULT CDevice8::ApplyStateBlock(DWORD token) {
    StateBlock* block = FindStateBlock(token);
    if (!block || recording_)
        return D3DERR_INVALIDCALL;
    return CatchOutOfMemory([&] { return ApplyBlock(*block), D3D_OK; });
}

HRESULT CDevice8::CaptureStateBlock(DWORD token) {
    StateBlock* block = FindStateBlock(token);
    if (!block || recording_)
        return D3DERR_INVALIDCALL;
    return CatchOutOfMemory([&] { return CaptureInto(*block), D3D_OK; });
}

HRESULT CDevice8::DeleteStateBlock(DWORD token) {
    if (recording_ || stateBlocks_.erase(token) == 0)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

} // namespace d3d8gl
