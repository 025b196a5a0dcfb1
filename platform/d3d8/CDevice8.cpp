#include "CDevice8.h"

#include "CBuffer8.h"
#include "CDirect3D8.h"
#include "ComObject.h"
#include "DeviceLossHook.h"
#include "Formats.h"
#include "OutOfMemory.h"
#include "WindowRegistry.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace d3d8gl {
namespace {

// Fills in what Direct3D 8 derives for a windowed device (size of the window's client area,
// the display format) and refuses what the layer cannot make.
HRESULT CompleteParams(D3DPRESENT_PARAMETERS& p, HWND fallbackWindow) {
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : fallbackWindow;
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
        int w = 0, h = 0;
        if (!p.Windowed || !GetClientSize(window, &w, &h) || w <= 0 || h <= 0)
            return D3DERR_INVALIDCALL;
        if (p.BackBufferWidth == 0)
            p.BackBufferWidth = UINT(w);
        if (p.BackBufferHeight == 0)
            p.BackBufferHeight = UINT(h);
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed)
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (!IsRenderTargetFormat(p.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0)
        p.BackBufferCount = 1;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth > CDevice8::kMaxTargetSize ||
        p.BackBufferHeight > CDevice8::kMaxTargetSize)
        return D3DERR_OUTOFVIDEOMEMORY;
    return D3D_OK;
}

} // namespace

void CDevice8::BindingAddRef(IUnknown* object) {
    auto* surface = dynamic_cast<CSurface8*>(object);
    if (surface && surface->IsDeviceOwned())
        return;
    object->AddRef();
}

void CDevice8::BindingRelease(IUnknown* object) {
    auto* surface = dynamic_cast<CSurface8*>(object);
    if (surface && surface->IsDeviceOwned())
        return;
    object->Release();
}

void CDevice8::SetBinding(CSurface8*& slot, CSurface8* surface) {
    if (surface)
        BindingAddRef(surface);
    if (slot)
        BindingRelease(slot);
    slot = surface;
}

HRESULT CDevice8::Create(CDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice8** device) {
    D3DPRESENT_PARAMETERS p = *params;
    HRESULT hr = CompleteParams(p, focusWindow);
    if (FAILED(hr))
        return hr;
    // The new context is made current; a caller's is current again when the device is made.
    const CallersContext callers;
    return CatchOutOfMemory([&] {
        std::unique_ptr<GLContext> gl(GLContext::Create());
        if (!gl)
            return D3DERR_NOTAVAILABLE;
        // The context is the device's once the device's memory is there.
        Owned<CDevice8> created(
            new CDevice8(d3d, gl.release(), adapter, type, focusWindow, behaviorFlags));
        HRESULT made = created->Initialize(p);
        if (FAILED(made))
            return made;
        *params = p;
        *device = created.release();
        return D3D_OK;
    });
}

CDevice8::CDevice8(CDirect3D8* d3d, GLContext* gl, UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                   DWORD behaviorFlags)
    : d3d_(d3d), gl_(gl) {
    gl_->SetKeeper(this);
    rangedLights_.reserve(kMaxActiveLights); // so that no draw needs memory for them
    d3d_->AddRef();
    creation_.AdapterOrdinal = adapter;
    creation_.DeviceType = type;
    creation_.hFocusWindow = focusWindow;
    creation_.BehaviorFlags = behaviorFlags;
}

// The new context is current: GLContext::Create left it so.
HRESULT CDevice8::Initialize(const D3DPRESENT_PARAMETERS& params) {
    const ContextUse context = UseContext("CreateDevice");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    CreateGLObjects(context.In());
    FillCaps(caps_, creation_.DeviceType, glTextureUnits_);
    implicitChain_ = new CSwapChain8(context.In(), this, params, true);
    if (params.EnableAutoDepthStencil) {
        autoDepth_ =
            new CSurface8(this, this, params.AutoDepthStencilFormat, params.BackBufferWidth,
                          params.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL);
        autoDepth_->SetDeviceOwned();
        autoDepth_->CreateOwnStorage(context.In());
    }
    SetTargets(implicitChain_->BackBuffer(), params.EnableAutoDepthStencil ? autoDepth_ : nullptr);
    ResetStates();
    return D3D_OK;
}

void CDevice8::CreateGLObjects(const InContext& in) {
    SetUpContext(in);
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (GLint i = 0; i < extensions; ++i) {
        auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (!std::strcmp(name, "GL_ATI_texture_env_combine3"))
            hasModulateAdd_ = true;
        else if (!std::strcmp(name, "GL_NV_fog_distance"))
            hasFogDistance_ = true;
        else if (!std::strcmp(name, "GL_EXT_texture_filter_anisotropic"))
            hasAnisotropy_ = true;
    }
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glTextureUnits_ = std::min<int>(units, kMaxStages);
    glGenSamplers(glTextureUnits_, samplers_);
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    const uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
}

void CDevice8::SetUpContext(const InContext&) {
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenFramebuffers(1, &drawFbo_);
    glGenFramebuffers(1, &readFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    glEnable(GL_SCISSOR_TEST);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glFogi(GL_FOG_COORD_SRC, GL_FRAGMENT_DEPTH);
}

void CDevice8::ContextChanged(const InContext& in) {
    std::swap(drawFbo_, otherDrawFbo_);
    std::swap(readFbo_, otherReadFbo_);
    if (!drawFbo_)
        SetUpContext(in);
    ForgetSentState();
}

void CDevice8::ForgetSentState() {
    dirty_ = kDirtyAll;
    for (int i = 0; i < kMaxStages; ++i)
        stageDirty_[i] = samplerDirty_[i] = true;
    constantsDirty_ = true;
    lastPretransformed_ = -1;
    readAttached_ = AttachedLevel{};
    sent_ = SentState{};
}

CDevice8::~CDevice8() {
    {
        // Refused, the resources let go of their GL objects with the context.
        const ContextUse context = UseContext("Release");
        for (auto& texture : textures_)
            if (texture)
                BindingRelease(texture);
        for (auto& stream : streams_)
            if (stream.buffer)
                BindingRelease(stream.buffer);
        if (indices_)
            BindingRelease(indices_);
        SetBinding(renderTarget_, nullptr);
        SetBinding(depthStencil_, nullptr);
        delete implicitChain_;
        delete autoDepth_;
        if (context) {
            glDeleteFramebuffers(1, &drawFbo_);
            glDeleteFramebuffers(1, &readFbo_);
            glDeleteTextures(1, &whiteTexture_);
            glDeleteSamplers(glTextureUnits_, samplers_);
        }
    }
    gl_.reset();
    d3d_->Release();
}

HRESULT CDevice8::QueryInterface(REFIID riid, void** object) {
    return QueryInterfaceOf<IID_IDirect3DDevice8>(static_cast<IDirect3DDevice8*>(this), riid,
                                                  object);
}

ULONG CDevice8::AddRef() {
    return ++refs_;
}

ULONG CDevice8::Release() {
    ULONG left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

// ---------------------------------------------------------------------------------------------
// Life, loss and reset

void CDevice8::LoseDevice() {
    if (loss_ == LossState::Operational)
        loss_ = LossState::Lost;
}

HRESULT CDevice8::TestCooperativeLevel() {
    switch (loss_) {
    case LossState::Operational:
        return D3D_OK;
    case LossState::Lost:
        // The display comes back after the first question; then the device waits for Reset.
        loss_ = LossState::NotReset;
        return D3DERR_DEVICELOST;
    case LossState::NotReset:
        return D3DERR_DEVICENOTRESET;
    }
    return D3D_OK;
}

void CDevice8::ResetStates() {
    bool depth = depthStencil_ != nullptr;
    SetDefaultStates(state_, depth,
                     (creation_.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0);
    state_.viewport = {0, 0, renderTarget_->Width(), renderTarget_->Height(), 0.0f, 1.0f};
    for (auto& texture : textures_) {
        if (texture)
            BindingRelease(texture);
        texture = nullptr;
    }
    for (auto& stream : streams_) {
        if (stream.buffer)
            BindingRelease(stream.buffer);
        stream = StreamBinding{};
    }
    if (indices_)
        BindingRelease(indices_);
    indices_ = nullptr;
    baseVertexIndex_ = 0;
    ForgetSentState();
}

HRESULT CDevice8::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS p = *params;
    HRESULT hr = CompleteParams(p, creation_.hFocusWindow);
    if (FAILED(hr))
        return hr;
    const ContextUse context = UseContext("Reset");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    // The buffers are made anew before anything else changes: a reset that runs out of memory
    // leaves the device waiting for another one.
    hr = CatchOutOfMemory([&] {
        implicitChain_->Resize(context.In(), p);
        if (p.EnableAutoDepthStencil && !autoDepth_) {
            std::unique_ptr<CSurface8> depth(new CSurface8(this, this, p.AutoDepthStencilFormat,
                                                           p.BackBufferWidth, p.BackBufferHeight,
                                                           D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL));
            depth->SetDeviceOwned();
            depth->CreateOwnStorage(context.In());
            autoDepth_ = depth.release();
        } else if (p.EnableAutoDepthStencil) {
            autoDepth_->Resize(context.In(), p.AutoDepthStencilFormat, p.BackBufferWidth,
                               p.BackBufferHeight);
        }
        return D3D_OK;
    });
    if (FAILED(hr)) {
        loss_ = LossState::NotReset;
        return hr;
    }
    SetBinding(renderTarget_, nullptr);
    SetBinding(depthStencil_, nullptr);
    SetTargets(implicitChain_->BackBuffer(), p.EnableAutoDepthStencil ? autoDepth_ : nullptr);
    ResetStates();
    inScene_ = false;
    loss_ = LossState::Operational;
    *params = p;
    return D3D_OK;
}

UINT CDevice8::GetAvailableTextureMem() {
    constexpr int64_t kVideoMemory = 512ll * 1024 * 1024;
    int64_t left = kVideoMemory - videoMemoryUsed_;
    return UINT(left > 0 ? left : 0);
}

HRESULT CDevice8::GetDirect3D(IDirect3D8** direct3d) {
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    d3d_->AddRef();
    *direct3d = d3d_;
    return D3D_OK;
}

HRESULT CDevice8::GetDeviceCaps(D3DCAPS8* caps) {
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = caps_;
    return D3D_OK;
}

void CDevice8::LimitBlendMatrices(DWORD matrices) {
    caps_.MaxVertexBlendMatrices = std::clamp<DWORD>(matrices, 1, kBlendMatrices);
}

HRESULT CDevice8::GetDisplayMode(D3DDISPLAYMODE* mode) {
    return d3d_->GetAdapterDisplayMode(creation_.AdapterOrdinal, mode);
}

HRESULT CDevice8::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = creation_;
    return D3D_OK;
}

BOOL CDevice8::ShowCursor(BOOL show) {
    BOOL old = cursorShown_;
    cursorShown_ = show != FALSE;
    return old;
}

HRESULT CDevice8::GetRasterStatus(D3DRASTER_STATUS* status) {
    if (!status)
        return D3DERR_INVALIDCALL;
    status->InVBlank = TRUE;
    status->ScanLine = 0;
    return D3D_OK;
}

void CDevice8::GetGammaRamp(D3DGAMMARAMP* ramp) {
    if (!ramp)
        return;
    for (int i = 0; i < 256; ++i)
        ramp->red[i] = ramp->green[i] = ramp->blue[i] = WORD(i * 257);
}

// ---------------------------------------------------------------------------------------------
// Swap chains

HRESULT CDevice8::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params,
                                            IDirect3DSwapChain8** swapChain) {
    if (!params || !swapChain)
        return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    D3DPRESENT_PARAMETERS p = *params;
    HRESULT hr = CompleteParams(p, creation_.hFocusWindow);
    if (FAILED(hr))
        return hr;
    const ContextUse context = UseContext("CreateAdditionalSwapChain");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    return CatchOutOfMemory([&] {
        *swapChain = new CSwapChain8(context.In(), this, p, false);
        *params = p;
        return D3D_OK;
    });
}

} // namespace d3d8gl

namespace d3d8gl::testhooks {

bool InjectDeviceLoss(IDirect3DDevice8* device) {
    auto* impl = dynamic_cast<CDevice8*>(device);
    if (!impl)
        return false;
    impl->LoseDevice();
    return true;
}

bool LimitVertexBlendMatrices(IDirect3DDevice8* device, DWORD matrices) {
    auto* impl = dynamic_cast<CDevice8*>(device);
    if (!impl)
        return false;
    impl->LimitBlendMatrices(matrices);
    return true;
}

} // namespace d3d8gl::testhooks
