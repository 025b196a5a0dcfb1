#include "CDevice8.h"

#include "CBuffer8.h"
#include "CDirect3D8.h"
#include "CTexture8.h"
#include "ComObject.h"
#include "DeviceLossHook.h"
#include "Formats.h"
#include "OutOfMemory.h"
#include "WindowRegistryInternal.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

namespace d3d8gl {
namespace {

// Bounds on what one creation may ask for, far above what the game needs.
constexpr UINT kMaxBufferBytes = 256u * 1024u * 1024u;
constexpr UINT kMaxTargetSize = 8192;
constexpr UINT kMaxImageSize = 16384;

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
    if (p.BackBufferWidth > kMaxTargetSize || p.BackBufferHeight > kMaxTargetSize)
        return D3DERR_OUTOFVIDEOMEMORY;
    return D3D_OK;
}

void SetBinding(CSurface8*& slot, CSurface8* surface) {
    if (surface)
        CDevice8::BindingAddRef(surface);
    if (slot)
        CDevice8::BindingRelease(slot);
    slot = surface;
}

// A texture that is a render target must have a target format and live in the default pool.
bool TargetUsageFits(DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    return !(usage & D3DUSAGE_RENDERTARGET) ||
           (IsRenderTargetFormat(format) && pool == D3DPOOL_DEFAULT);
}

// A level count of 0 asks for the full chain; more levels than that are refused.
bool ResolveLevels(UINT width, UINT height, UINT& levels) {
    UINT full = FullChainLength(width, height);
    if (levels == 0)
        levels = full;
    return levels <= full;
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
// Swap chains and presentation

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

HWND CDevice8::ChainWindow(CSwapChain8* chain, HWND destWindowOverride) const {
    if (destWindowOverride)
        return destWindowOverride;
    if (chain->Params().hDeviceWindow)
        return chain->Params().hDeviceWindow;
    return creation_.hFocusWindow;
}

HRESULT CDevice8::Present(const RECT*, const RECT*, HWND destWindowOverride, const RGNDATA*) {
    return PresentChain(implicitChain_, destWindowOverride);
}

HRESULT CDevice8::PresentChain(CSwapChain8* chain, HWND destWindowOverride) {
    if (loss_ != LossState::Operational)
        return D3DERR_DEVICELOST;
    const ContextUse context = UseContext("Present");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    CSurface8* back = chain->BackBuffer();
    int w = int(back->Width()), h = int(back->Height());
    HWND window = ChainWindow(chain, destWindowOverride);
    WindowRecord* record = FindWindowRecord(window);
    size_t pixels = size_t(w) * h;
    std::vector<uint32_t>* frame = nullptr;
    if (HRESULT hr = CatchOutOfMemory([&] {
            frame = record ? &NextFrameBuffer(*record) : &chain->SpareFrame();
            if (frame->size() < pixels)
                frame->resize(pixels);
            return D3D_OK;
        });
        FAILED(hr))
        return hr;
    // Targets are drawn top row first, so the read-back needs no flip.
    ReadColorTarget(back, frame->data());
    // The read-back waited for this frame only; what else was drawn (into textures a caller's
    // context may share) goes now, before the frame is handed on: whoever shows it may make
    // another context current.
    gl_->Flush();
    if (record) {
        record->frameWidth = w;
        record->frameHeight = h;
        DeliverFrame(window, *record);
    }
    return D3D_OK;
}

// A read-back into memory waits for the drawing it reads, so it needs no flush.
bool CDevice8::ReadColorTarget(CSurface8* surface, uint32_t* pixels) {
    const ContextUse context = UseContext("LockRect");
    if (!context)
        return false;
    if (surface == renderTarget_ && !(dirty_ & kDirtyTarget)) {
        // The target drawn into is read where it is attached already.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawFbo_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, GLsizei(surface->Width()), GLsizei(surface->Height()), GL_BGRA,
                     GL_UNSIGNED_BYTE, pixels);
        return true;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    // Re-attaching makes GL check the framebuffer again; the same target stays attached.
    if (readAttached_.texture != surface->GLTexture() ||
        readAttached_.target != surface->GLTarget() || readAttached_.level != surface->GLLevel()) {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface->GLTarget(),
                               surface->GLTexture(), surface->GLLevel());
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        readAttached_ = {surface->GLTexture(), surface->GLTarget(), surface->GLLevel()};
    }
    glReadPixels(0, 0, GLsizei(surface->Width()), GLsizei(surface->Height()), GL_BGRA,
                 GL_UNSIGNED_BYTE, pixels);
    return true;
}

void CDevice8::ForgetGLTexture(GLuint texture) {
    if (readAttached_.texture == texture)
        readAttached_ = AttachedLevel{};
    // GL unbinds a deleted texture from every unit, and its name may come back for another.
    for (int stage = 0; stage < kMaxStages; ++stage)
        if (sent_.stages[stage].binding.texture == texture) {
            sent_.stages[stage].binding = TextureBinding{~0u, 0};
            stageDirty_[stage] = true;
            dirty_ |= kDirtyStages;
        }
}

bool CDevice8::WriteColorTarget(CSurface8* surface, const uint32_t* pixels) {
    const ContextUse context = UseContext("UnlockRect");
    if (!context)
        return false;
    GLenum bindTarget = surface->GLTarget() == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
    glBindTexture(bindTarget, surface->GLTexture());
    glTexSubImage2D(surface->GLTarget(), surface->GLLevel(), 0, 0, GLsizei(surface->Width()),
                    GLsizei(surface->Height()), GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    dirty_ |= kDirtyTextures;
    return true;
}

HRESULT CDevice8::GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                IDirect3DSurface8** surface) {
    if (backBuffer >= std::max(1u, implicitChain_->Params().BackBufferCount))
        return D3DERR_INVALIDCALL;
    return implicitChain_->GetBackBuffer(0, type, surface);
}

HRESULT CDevice8::GetFrontBuffer(IDirect3DSurface8* destSurface) {
    auto* dest = static_cast<CSurface8*>(destSurface);
    if (!dest || dest->Format() != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    const D3DPRESENT_PARAMETERS& p = implicitChain_->Params();
    WindowRecord* record = FindWindowRecord(ChainWindow(implicitChain_, 0));
    int dw = int(dest->Width()), dh = int(dest->Height());
    return CatchOutOfMemory([&] {
        std::vector<uint32_t> image(size_t(dw) * dh, 0xFF000000u);
        if (p.Windowed && record) {
            // A windowed device's front buffer is the screen, with every window shown on it.
            PaintScreen(image, dw, dh);
        } else {
            const std::vector<uint32_t>& frame =
                record ? *record->frame : implicitChain_->SpareFrame();
            int fw = record ? record->frameWidth : int(p.BackBufferWidth);
            int fh = record ? record->frameHeight : int(p.BackBufferHeight);
            // In full screen the frame fills the screen, whatever size it was presented at.
            if (frame.size() >= size_t(fw) * fh)
                PaintFrame(frame.data(), fw, fh, ScreenArea{0, 0, dw, dh}, image, dw, dh);
        }
        return dest->WriteArgb(image.data()) ? D3D_OK : D3DERR_NOTAVAILABLE;
    });
}

// ---------------------------------------------------------------------------------------------
// Resources

void CDevice8::ClearGLErrors(const InContext&) {
    while (glGetError() != GL_NO_ERROR) {
    }
}

bool CDevice8::OutOfVideoMemory(const InContext&) {
    bool outOfMemory = false;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        outOfMemory = outOfMemory || error == GL_OUT_OF_MEMORY;
    return outOfMemory;
}

template <class Interface, class Make>
HRESULT CDevice8::HandOutCreated(const char* call, Interface** out, Make make) {
    const ContextUse context = UseContext(call);
    if (!context)
        return D3DERR_NOTAVAILABLE;
    ClearGLErrors(context.In());
    decltype(make(context.In())) created = nullptr;
    if (HRESULT hr = CatchOutOfMemory([&] { return created = make(context.In()), D3D_OK; });
        FAILED(hr))
        return hr;
    if (OutOfVideoMemory(context.In())) {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = created;
    return D3D_OK;
}

HRESULT CDevice8::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture8** texture) {
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > caps_.MaxTextureWidth ||
        height > caps_.MaxTextureHeight || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if (!TargetUsageFits(usage, format, pool) || !ResolveLevels(width, height, levels))
        return D3DERR_INVALIDCALL;
    return HandOutCreated("CreateTexture", texture, [&](const InContext& in) {
        return new CTexture8(in, this, width, height, levels, usage, format, pool);
    });
}

HRESULT CDevice8::CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                      IDirect3DVolumeTexture8** volumeTexture) {
    if (volumeTexture)
        *volumeTexture = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT CDevice8::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) {
    if (!cubeTexture)
        return D3DERR_INVALIDCALL;
    *cubeTexture = nullptr;
    if (edgeLength == 0 || edgeLength > caps_.MaxTextureWidth || !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    if (!TargetUsageFits(usage, format, pool) || !ResolveLevels(edgeLength, edgeLength, levels))
        return D3DERR_INVALIDCALL;
    return HandOutCreated("CreateCubeTexture", cubeTexture, [&](const InContext& in) {
        return new CCubeTexture8(in, this, edgeLength, levels, usage, format, pool);
    });
}

HRESULT CDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** vertexBuffer) {
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    return CatchOutOfMemory([&] {
        *vertexBuffer = new CVertexBuffer8(this, length, usage, fvf, pool);
        return D3D_OK;
    });
}

HRESULT CDevice8::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** indexBuffer) {
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes)
        return D3DERR_OUTOFVIDEOMEMORY;
    return CatchOutOfMemory([&] {
        *indexBuffer = new CIndexBuffer8(this, length, usage, format, pool);
        return D3D_OK;
    });
}

HRESULT CDevice8::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                     D3DMULTISAMPLE_TYPE multiSample, BOOL,
                                     IDirect3DSurface8** surface) {
    return CreateOwnSurface(width, height, format, multiSample, D3DUSAGE_RENDERTARGET,
                            IsRenderTargetFormat(format), surface);
}

HRESULT CDevice8::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample,
                                            IDirect3DSurface8** surface) {
    return CreateOwnSurface(width, height, format, multiSample, D3DUSAGE_DEPTHSTENCIL,
                            IsDepthFormat(format), surface);
}

HRESULT CDevice8::CreateOwnSurface(UINT width, UINT height, D3DFORMAT format,
                                   D3DMULTISAMPLE_TYPE multiSample, DWORD usage, bool formatFits,
                                   IDirect3DSurface8** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxTargetSize || height > kMaxTargetSize ||
        !formatFits)
        return D3DERR_INVALIDCALL;
    if (multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    return HandOutCreated(
        usage == D3DUSAGE_RENDERTARGET ? "CreateRenderTarget" : "CreateDepthStencilSurface",
        surface, [&](const InContext& in) {
            Owned<CSurface8> created(
                new CSurface8(this, nullptr, format, width, height, D3DPOOL_DEFAULT, usage));
            created->CreateOwnStorage(in);
            return created.release();
        });
}

HRESULT CDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                     IDirect3DSurface8** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (width == 0 || height == 0 || width > kMaxImageSize || height > kMaxImageSize ||
        !IsTextureFormat(format))
        return D3DERR_INVALIDCALL;
    return CatchOutOfMemory([&] {
        *surface = new CSurface8(this, nullptr, format, width, height, D3DPOOL_SYSTEMMEM, 0);
        return D3D_OK;
    });
}

HRESULT CDevice8::CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects,
                            UINT rectCount, IDirect3DSurface8* destinationSurface,
                            const POINT* destPoints) {
    auto* src = static_cast<CSurface8*>(sourceSurface);
    auto* dst = static_cast<CSurface8*>(destinationSurface);
    if (!src || !dst || src == dst || src->Format() != dst->Format() || src->IsDepthStencil() ||
        dst->IsDepthStencil())
        return D3DERR_INVALIDCALL;
    D3DFORMAT format = src->Format();
    bool compressed = IsCompressed(format);
    UINT unit = compressed ? 4 : 1;
    UINT pixelBytes =
        compressed ? DescribeFormat(format).blockBytes : DescribeFormat(format).bytesPerPixel;
    RECT whole{0, 0, LONG(src->Width()), LONG(src->Height())};
    UINT count = sourceRects ? rectCount : 1;
    // Check every rectangle before anything is copied.
    for (UINT i = 0; i < count; ++i) {
        RECT r = sourceRects ? sourceRects[i] : whole;
        POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
        LONG w = r.right - r.left, h = r.bottom - r.top;
        if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > LONG(src->Width()) ||
            r.bottom > LONG(src->Height()) || at.x < 0 || at.y < 0 ||
            at.x + w > LONG(dst->Width()) || at.y + h > LONG(dst->Height()))
            return D3DERR_INVALIDCALL;
        if (compressed && ((r.left | r.top | at.x | at.y) & 3))
            return D3DERR_INVALIDCALL;
    }
    // Copies between surfaces in memory alone need no context; others are refused whole.
    std::optional<ContextUse> context;
    if (src->GLTexture() || dst->GLTexture()) {
        context.emplace(*gl_, "CopyRects", inScene_);
        if (!*context)
            return D3DERR_NOTAVAILABLE;
    }
    return CatchOutOfMemory([&] {
        src->ReadBack();
        dst->ReadBack();
        UINT srcPitch = src->Pitch(), dstPitch = dst->Pitch();
        for (UINT i = 0; i < count; ++i) {
            RECT r = sourceRects ? sourceRects[i] : whole;
            POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
            UINT columns = (UINT(r.right - r.left) + unit - 1) / unit;
            UINT rows = (UINT(r.bottom - r.top) + unit - 1) / unit;
            for (UINT row = 0; row < rows; ++row) {
                const uint8_t* from = src->Bits().data() + size_t(r.top / unit + row) * srcPitch +
                                      size_t(r.left / unit) * pixelBytes;
                uint8_t* to = dst->Bits().data() + size_t(at.y / unit + row) * dstPitch +
                              size_t(at.x / unit) * pixelBytes;
                std::memcpy(to, from, size_t(columns) * pixelBytes);
            }
        }
        dst->Upload(0, RowCount(format, dst->Height()));
        return D3D_OK;
    });
}

HRESULT CDevice8::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
    if (!source || !destination || source->GetType() != D3DRTYPE_TEXTURE ||
        destination->GetType() != D3DRTYPE_TEXTURE)
        return D3DERR_INVALIDCALL;
    auto* src = static_cast<CTexture8*>(source);
    auto* dst = static_cast<CTexture8*>(destination);
    DWORD levels = std::min(src->GetLevelCount(), dst->GetLevelCount());
    for (DWORD level = 0; level < levels; ++level) {
        HRESULT hr = CopyRects(src->Level(level), nullptr, 0, dst->Level(level), nullptr);
        if (FAILED(hr))
            return hr;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
// Targets, scene, clear

void CDevice8::SetTargets(CSurface8* color, CSurface8* depth) {
    SetBinding(renderTarget_, color);
    SetBinding(depthStencil_, depth);
    targetAlpha_ = DescribeFormat(color->Format()).alpha;
    dirty_ |= kDirtyTarget;
    ForgetRenderGroups(kColorWriteGroup); // the alpha write mask follows the target
}

// The layer's context draws only into its one framebuffer object, so it stays bound.
void CDevice8::BindDrawTarget(const InContext&) {
    if (!(dirty_ & kDirtyTarget))
        return;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, renderTarget_->GLTarget(),
                           renderTarget_->GLTexture(), renderTarget_->GLLevel());
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depthStencil_) {
        GLenum attachment = DescribeFormat(depthStencil_->Format()).stencil
                                ? GL_DEPTH_STENCIL_ATTACHMENT
                                : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER,
                                  depthStencil_->GLRenderbuffer());
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    dirty_ &= ~unsigned(kDirtyTarget);
}

HRESULT CDevice8::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* newZStencil) {
    auto* color = renderTarget ? static_cast<CSurface8*>(renderTarget) : renderTarget_;
    auto* depth = static_cast<CSurface8*>(newZStencil);
    if (!color->IsColorTarget() || (depth && !depth->IsDepthStencil()))
        return D3DERR_INVALIDCALL;
    if (depth && (depth->Width() < color->Width() || depth->Height() < color->Height()))
        return D3DERR_INVALIDCALL;
    SetTargets(color, depth);
    state_.viewport = {0, 0, color->Width(), color->Height(), 0.0f, 1.0f};
    dirty_ |= kDirtyViewport | kDirtyTransforms;
    return D3D_OK;
}

HRESULT CDevice8::GetRenderTarget(IDirect3DSurface8** renderTarget) {
    if (!renderTarget)
        return D3DERR_INVALIDCALL;
    renderTarget_->AddRef();
    *renderTarget = renderTarget_;
    return D3D_OK;
}

HRESULT CDevice8::GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) {
    if (!zStencilSurface)
        return D3DERR_INVALIDCALL;
    *zStencilSurface = depthStencil_;
    if (!depthStencil_)
        return D3DERR_NOTFOUND;
    depthStencil_->AddRef();
    return D3D_OK;
}

HRESULT CDevice8::BeginScene() {
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT CDevice8::EndScene() {
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    // The scene drawn in the lent context goes now, taken over if need be: whoever makes a
    // context current next may share the device's objects.
    if (gl_->LentWorkWaiting()) {
        const ContextUse context = UseContext("EndScene"); // flushes at its end
        if (!context)
            return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT CDevice8::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                        DWORD stencil) {
    if ((flags & D3DCLEAR_ZBUFFER) && !depthStencil_)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) &&
        (!depthStencil_ || !DescribeFormat(depthStencil_->Format()).stencil))
        return D3DERR_INVALIDCALL;
    if (count > 0 && !rects)
        return D3DERR_INVALIDCALL;
    const ContextUse context = UseContext("Clear");
    if (!context)
        return D3DERR_NOTAVAILABLE;
    BindDrawTarget(context.In());
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        mask |= GL_COLOR_BUFFER_BIT;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        float alpha = targetAlpha_ ? float(color >> 24) / 255.0f : 1.0f;
        glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                     float(color & 255) / 255.0f, alpha);
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        mask |= GL_DEPTH_BUFFER_BIT;
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
    }
    if (flags & D3DCLEAR_STENCIL) {
        mask |= GL_STENCIL_BUFFER_BIT;
        glStencilMask(0xFFFFFFFFu);
        glClearStencil(GLint(stencil));
    }
    if (mask == 0)
        return D3D_OK;
    const D3DVIEWPORT8& vp = state_.viewport;
    LONG vx1 = LONG(vp.X), vy1 = LONG(vp.Y), vx2 = LONG(vp.X + vp.Width),
         vy2 = LONG(vp.Y + vp.Height);
    DWORD areas = count > 0 ? count : 1;
    for (DWORD i = 0; i < areas; ++i) {
        LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
        if (count > 0) {
            x1 = std::max(x1, rects[i].x1);
            y1 = std::max(y1, rects[i].y1);
            x2 = std::min(x2, rects[i].x2);
            y2 = std::min(y2, rects[i].y2);
        }
        if (x2 <= x1 || y2 <= y1)
            continue;
        // A clear of the whole target goes without the scissor test, which GL clears fastest.
        bool whole = x1 == 0 && y1 == 0 && x2 == LONG(renderTarget_->Width()) &&
                     y2 == LONG(renderTarget_->Height());
        if (whole) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x1, y1, x2 - x1, y2 - y1);
        }
        glClear(mask);
    }
    glEnable(GL_SCISSOR_TEST);
    // The masks and the scissor box belong to the render states and the viewport again.
    ForgetRenderGroups(kColorWriteGroup | kDepthGroup | kStencilGroup);
    dirty_ |= kDirtyViewport;
    return D3D_OK;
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
