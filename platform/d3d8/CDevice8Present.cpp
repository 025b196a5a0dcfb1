#include "CDevice8.h"

#include "OutOfMemory.h"
#include "WindowRegistryInternal.h"

#include <GL/glext.h>

#include <algorithm>

namespace d3d8gl {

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

} // namespace d3d8gl
