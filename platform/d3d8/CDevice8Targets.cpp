#include "CDevice8.h"

#include "Formats.h"

#include <GL/glext.h>

#include <algorithm>

namespace d3d8gl {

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
