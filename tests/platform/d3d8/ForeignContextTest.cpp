// Other code on the thread (a second window, another library, a caller's tool) makes its own GL
// context current between the device's calls: the device draws on into its own frames, leaves
// the other context's state as it was and hands it back current. A context that shares objects
// with the device's is another context all the same; one of OpenGL ES or of the core profile,
// one drawing into a pbuffer, one with a debug callback or an error pending is left as it was,
// and holds no object of the device's. With no context current the device's stays current.
#include "CallerContext.h"

#include "CSurface8.h"
#include "DeviceFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using torvane::test::Caller;
using torvane::test::CallerContext;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

struct TexturedScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

// A rectangle of pretransformed vertices over the pixels x1..x2, y1..y2.
void DrawScreenRect(IDirect3DDevice8* device, float x1, float y1, float x2, float y2,
                    D3DCOLOR color) {
    ScreenVertex quad[4] = {{x1, y1, 0.5f, 1.0f, color},
                            {x2, y1, 0.5f, 1.0f, color},
                            {x1, y2, 0.5f, 1.0f, color},
                            {x2, y2, 0.5f, 1.0f, color}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), D3D_OK);
}

} // namespace

class ForeignContextTest : public DeviceTest, public ::testing::WithParamInterface<Caller> {
protected:
    // The device's context as any code on the thread can find it: current after one of the
    // device's calls when no other was.
    EGLContext DevicesContext() {
        eglReleaseThread();
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        return eglGetCurrentContext();
    }

    EGLContext ShareWith() {
        if (GetParam() != Caller::SharedObjects)
            return EGL_NO_CONTEXT;
        EGLContext devices = DevicesContext();
        EXPECT_NE(devices, EGL_NO_CONTEXT);
        return devices;
    }

    void DrawRect(float x1, float y1, float x2, float y2, D3DCOLOR color) {
        DrawScreenRect(device, x1, y1, x2, y2, color);
    }

    // A quad over the pixels x1..x2, y1..y2 as two triangles of untransformed vertices (the
    // transforms are the identity), in a vertex buffer of its own: drawn from GL's copy of it.
    IDirect3DVertexBuffer8* QuadBuffer(float x1, float y1, float x2, float y2, D3DCOLOR color) {
        auto nx = [](float x) { return x / (kWidth / 2.0f) - 1.0f; };
        auto ny = [](float y) { return 1.0f - y / (kHeight / 2.0f); };
        const Vertex quad[6] = {{nx(x1), ny(y1), 0.5f, color}, {nx(x2), ny(y1), 0.5f, color},
                                {nx(x1), ny(y2), 0.5f, color}, {nx(x2), ny(y1), 0.5f, color},
                                {nx(x2), ny(y2), 0.5f, color}, {nx(x1), ny(y2), 0.5f, color}};
        IDirect3DVertexBuffer8* buffer = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                             D3DPOOL_MANAGED, &buffer),
                  D3D_OK);
        FillBuffer(buffer, quad, sizeof quad);
        return buffer;
    }

    void DrawQuad(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices = nullptr) {
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->SetStreamSource(0, vertices, sizeof(Vertex));
        if (indices) {
            device->SetIndices(indices, 0);
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 6, 0, 2), D3D_OK);
            device->SetIndices(nullptr, 0);
        } else {
            EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        }
        device->SetStreamSource(0, nullptr, 0);
    }

    IDirect3DIndexBuffer8* QuadIndices() {
        const uint16_t order[6] = {0, 1, 2, 3, 4, 5};
        IDirect3DIndexBuffer8* indices = nullptr;
        EXPECT_EQ(
            device->CreateIndexBuffer(sizeof order, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
            D3D_OK);
        FillBuffer(indices, order, sizeof order);
        return indices;
    }

    // A texture of one colour, made in whatever context is current.
    IDirect3DTexture8* SolidTexture(D3DCOLOR colour) {
        IDirect3DTexture8* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = colour;
        texture->UnlockRect(0);
        return texture;
    }
};

TEST_P(ForeignContextTest, FramesStayRightAndTheOtherContextUntouched) {
    CallerContext foreign(GetParam(), ShareWith());
    ASSERT_TRUE(foreign.Made());
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    // Right after the device was made: resources and the first frame.
    IDirect3DTexture8* green = SolidTexture(0xFF00FF00u); // made while the other is current
    IDirect3DVertexBuffer8* yellow = QuadBuffer(48, 0, 64, 16, 0xFFFFFF00);
    foreign.ExpectUntouched();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        // The other context is made current between frames, and is current again after each
        // of the device's calls.
        foreign.MakeCurrent();
        ASSERT_EQ(
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0),
            D3D_OK);
        foreign.ExpectUntouched();
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        DrawRect(0, 0, 16, 16, 0xFFFF0000);
        foreign.ExpectUntouched();
        device->SetTexture(0, green);
        DrawRect(32, 0, 48, 16, 0xFFFFFFFF);
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        DrawRect(16, 32, 32, 48, 0x80FFFFFF);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        foreign.ExpectUntouched();
        // From buffers: one made before the first frame, one made for this frame (first drawn
        // here, indexed).
        DrawQuad(yellow);
        foreign.ExpectUntouched();
        IDirect3DVertexBuffer8* magenta = QuadBuffer(48, 32, 64, 48, 0xFFFF00FF);
        IDirect3DIndexBuffer8* indices = QuadIndices();
        DrawQuad(magenta, indices);
        foreign.ExpectUntouched();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        std::vector<uint32_t> picture = PresentFrame();
        EXPECT_TRUE(ColorNear(At(picture, 8, 8), 0xFF0000));
        EXPECT_TRUE(ColorNear(At(picture, 40, 8), 0x00FF00));
        EXPECT_TRUE(ColorNear(At(picture, 8, 40), 0x0000FF));
        EXPECT_TRUE(ColorNear(At(picture, 24, 40), 0x8080FF));
        EXPECT_TRUE(ColorNear(At(picture, 56, 8), 0xFFFF00));
        EXPECT_TRUE(ColorNear(At(picture, 56, 40), 0xFF00FF));
        foreign.ExpectUntouched();
        magenta->Release();
        indices->Release();
        foreign.ExpectUntouched();
    }
    green->Release();
    yellow->Release();
    foreign.ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Contexts, ForeignContextTest,
                         ::testing::ValuesIn(torvane::test::EveryCaller()),
                         [](const ::testing::TestParamInfo<Caller>& info) {
                             return std::string(torvane::test::CallerName(info.param));
                         });

// Two devices drawn in turn switch contexts once per turn: a device's context is not handed back
// after the other device's call, as a caller's context is.
TEST_F(DeviceTest, DevicesInTurnLeaveTheirOwnContextCurrent) {
    HWND otherWindow = d3d8gl::RegisterWindow(kWidth, kHeight);
    D3DPRESENT_PARAMETERS otherParams =
        torvane::test::WindowedParameters(otherWindow, kWidth, kHeight);
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, otherWindow,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &otherParams, &other),
              D3D_OK);
    auto clear = [](IDirect3DDevice8* d) {
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        return eglGetCurrentContext();
    };
    EGLContext first = clear(device);
    EGLContext second = clear(other);
    EXPECT_NE(second, first);
    EXPECT_EQ(clear(device), first);
    other->Release();
    d3d8gl::UnregisterWindow(otherWindow);
}

// A scene whose draws move between the device's contexts, as a caller's context is made current
// and let go between them, comes out in the order drawn and with the state each draw was given:
// what a draw sent in one context is sent again in the other.
TEST_F(ForeignContextTest, DrawsMovedBetweenTheDevicesContextsKeepTheirOrderAndState) {
    CallerContext callers(Caller::OwnObjects);
    ASSERT_TRUE(callers.Made());
    eglReleaseThread();
    IDirect3DTexture8* red = SolidTexture(0xFFFF0000u);
    IDirect3DTexture8* azure = SolidTexture(0xFF0080FFu);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    auto draw = [&](float x1, float y1, float x2, float y2, D3DCOLOR colour) {
        TexturedScreenVertex quad[4] = {{x1, y1, 0.5f, 1.0f, colour, 0, 0},
                                        {x2, y1, 0.5f, 1.0f, colour, 1, 0},
                                        {x1, y2, 0.5f, 1.0f, colour, 0, 1},
                                        {x2, y2, 0.5f, 1.0f, colour, 1, 1}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
    };
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetTexture(0, red);
    draw(0, 0, 32, 32, 0xFFFFFFFFu); // red, in the kept context
    callers.MakeCurrent();
    device->SetTexture(0, azure);
    draw(16, 8, 48, 40, 0xFFFFFFFFu); // azure, in the lent one
    callers.ExpectUntouched();
    eglReleaseThread();
    draw(32, 16, 64, 48, 0xFFFF00FFu); // the azure texture under magenta: blue, kept again
    ASSERT_EQ(device->EndScene(), D3D_OK);
    std::vector<uint32_t> picture = PresentFrame();
    EXPECT_TRUE(ColorNear(At(picture, 8, 4), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(picture, 24, 20), 0x0080FF)); // the second over the first
    EXPECT_TRUE(ColorNear(At(picture, 40, 30), 0x0000FF)); // the third over the second
    EXPECT_TRUE(ColorNear(At(picture, 56, 44), 0x0000FF));
    device->SetTexture(0, nullptr);
    red->Release();
    azure->Release();
}

namespace {

// Reads a texel of a texture in the current context, through a framebuffer of its own on it.
uint32_t TexelOf(GLuint texture, int x, int y) {
    GLint callersFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &callersFramebuffer);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_FRAMEBUFFER, reader);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(callersFramebuffer));
    glDeleteFramebuffers(1, &reader);
    return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
}

// How the thread stands when the device's calls of a round begin.
enum class Start {
    SharingCaller,  // the sharing caller's context is current
    OtherDevice,    // another device's, which that device's call left current
    UnsharedCaller, // a caller's context that shares no objects with the device's
    SinceCreation,  // the device's, as CreateDevice left it with none current before
    NoContext,      // none: the caller let go of its context (eglReleaseThread)
};

const char* StartName(Start start) {
    static const char* const names[] = {"the sharing caller's context", "another device's context",
                                        "an unshared caller's context",
                                        "the device's context since its creation", "no context"};
    return names[int(start)];
}

// An 8 x 8 render-target texture of a device, and the device's own targets to go back to.
class TargetTexture {
public:
    explicit TargetTexture(IDirect3DDevice8* device) : device_(device) {
        EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                        D3DPOOL_DEFAULT, &texture_),
                  D3D_OK);
        texture_->GetSurfaceLevel(0, &level_);
        device->GetRenderTarget(&back_);
        device->GetDepthStencilSurface(&depth_);
    }
    ~TargetTexture() {
        back_->Release();
        if (depth_)
            depth_->Release();
        level_->Release();
        texture_->Release();
    }
    TargetTexture(const TargetTexture&) = delete;
    TargetTexture& operator=(const TargetTexture&) = delete;

    GLuint Name() const { return static_cast<d3d8gl::CSurface8*>(level_)->GLTexture(); }

    // A clear outside a scene and, with drawn, a scene that draws the left half in that colour.
    void Draw(uint32_t cleared, const uint32_t* drawn) {
        ASSERT_EQ(device_->SetRenderTarget(level_, nullptr), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | cleared, 1.0f, 0),
                  D3D_OK);
        if (drawn) {
            ASSERT_EQ(device_->BeginScene(), D3D_OK);
            DrawScreenRect(device_, 0, 0, 4, 8, 0xFF000000u | *drawn);
            ASSERT_EQ(device_->EndScene(), D3D_OK);
        }
        ASSERT_EQ(device_->SetRenderTarget(back_, depth_), D3D_OK);
    }

private:
    IDirect3DDevice8* device_;
    IDirect3DTexture8* texture_ = nullptr;
    IDirect3DSurface8 *level_ = nullptr, *back_ = nullptr, *depth_ = nullptr;
};

} // namespace

// A caller whose context shares objects with the device's sees what a scene drew once EndScene
// has returned, and what a call outside a scene wrote once it has returned, round after round,
// whatever was current during the calls: its own context (the device's work goes before it is
// current again), no context, another device's or the device's own since its creation (the
// device's context stays current, and the caller makes its own current when it likes), or a
// context of the caller's that shares nothing.
TEST_F(ForeignContextTest, ASharingCallerSeesWhatTheCallsDrewEveryRound) {
    EGLContext devices = DevicesContext();
    ASSERT_NE(devices, EGL_NO_CONTEXT);
    CallerContext foreign(Caller::SharedObjects, devices);
    CallerContext unshared(Caller::OwnObjects);
    ASSERT_TRUE(foreign.Made() && unshared.Made());
    HWND otherWindow = d3d8gl::RegisterWindow(kWidth, kHeight);
    D3DPRESENT_PARAMETERS otherParams =
        torvane::test::WindowedParameters(otherWindow, kWidth, kHeight);
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, otherWindow,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &otherParams, &other),
              D3D_OK);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    auto target = std::make_unique<TargetTexture>(device);
    uint32_t rounds = 0;
    for (Start start : {Start::SharingCaller, Start::OtherDevice, Start::UnsharedCaller,
                        Start::SinceCreation, Start::NoContext}) {
        for (uint32_t round = 0; round < 6; ++round, ++rounds) {
            SCOPED_TRACE(std::string(StartName(start)) + " current, round " +
                         std::to_string(round));
            // Odd rounds only clear, outside a scene.
            const uint32_t cleared = 0x0000FFu | (rounds * 8) << 16;
            const uint32_t drawn = round % 2 == 0 ? 0x00FF00u | (rounds * 8) : cleared;
            // For the rows since creation: a device of its own each round, a caller's context
            // made beside it and a target of that device.
            IDirect3DDevice8* made = nullptr;
            std::unique_ptr<CallerContext> sharing;
            std::unique_ptr<TargetTexture> fresh;
            switch (start) {
            case Start::SharingCaller:
                foreign.MakeCurrent();
                break;
            case Start::OtherDevice:
                eglReleaseThread();
                ASSERT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
                break;
            case Start::UnsharedCaller:
                unshared.MakeCurrent();
                break;
            case Start::SinceCreation: {
                eglReleaseThread();
                D3DPRESENT_PARAMETERS madeParams = params;
                ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_SOFTWARE_VERTEXPROCESSING, &madeParams,
                                            &made),
                          D3D_OK);
                sharing =
                    std::make_unique<CallerContext>(Caller::SharedObjects, eglGetCurrentContext(),
                                                    torvane::test::Afterwards::AsBefore);
                ASSERT_TRUE(sharing->Made());
                made->SetRenderState(D3DRS_LIGHTING, FALSE);
                fresh = std::make_unique<TargetTexture>(made);
                break;
            }
            case Start::NoContext:
                eglReleaseThread();
                break;
            }
            TargetTexture& drawnInto = fresh ? *fresh : *target;
            drawnInto.Draw(cleared, round % 2 == 0 ? &drawn : nullptr);
            if (start == Start::UnsharedCaller)
                unshared.ExpectUntouched();

            CallerContext& reader = sharing ? *sharing : foreign;
            reader.MakeCurrent();
            EXPECT_TRUE(ColorNear(TexelOf(drawnInto.Name(), 2, 4), drawn, 1));
            EXPECT_TRUE(ColorNear(TexelOf(drawnInto.Name(), 6, 4), cleared, 1));
            reader.ExpectUntouched();
            if (made) {
                fresh.reset();
                sharing.reset();
                EXPECT_EQ(made->Release(), 0u);
            }
        }
    }
    target.reset();
    other->Release();
    d3d8gl::UnregisterWindow(otherWindow);
    foreign.ExpectUntouched();
}

// Making a device hands the thread's bound EGL API back with the caller's context: a caller of
// OpenGL ES makes its next context with ES, whether its own was current or none was.
TEST_F(DeviceTest, MakingADeviceKeepsTheCallersBoundApi) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    const EGLint es2[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
    for (bool esCurrent : {true, false}) {
        SCOPED_TRACE(esCurrent ? "an ES context current" : "no context current");
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
        EGLContext callers = EGL_NO_CONTEXT;
        if (esCurrent) {
            callers = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es2);
            ASSERT_NE(callers, EGL_NO_CONTEXT);
            ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, callers));
        }
        IDirect3DDevice8* other = nullptr;
        D3DPRESENT_PARAMETERS otherParams = params;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &otherParams, &other),
                  D3D_OK);
        EXPECT_EQ(eglQueryAPI(), EGL_OPENGL_ES_API);
        if (esCurrent) {
            EXPECT_EQ(eglGetCurrentContext(), callers);
        }
        EGLContext next = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, es2);
        EGLint clientType = 0;
        eglQueryContext(display, next, EGL_CONTEXT_CLIENT_TYPE, &clientType);
        EXPECT_EQ(clientType, EGL_OPENGL_ES_API);
        eglDestroyContext(display, next);
        other->Release();
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (callers != EGL_NO_CONTEXT)
            eglDestroyContext(display, callers);
    }
}
