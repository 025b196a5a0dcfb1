// A caller that draws with GLX on the device's thread. While its GLX context is current the
// device's EGL context cannot be made current: every call that needs it is refused with a line
// and leaves the GLX context as it was. Released, the device works again and leaves its own
// context current, which GLX then refuses to replace until EGL lets go of the thread.
#include "CallerContext.h"

#include "DeviceFixture.h"
#include "LayerMessages.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> theLines;

void KeepLine(const char* line) {
    theLines.emplace_back(line);
}

int theXError = 0;

int KeepXError(Display*, XErrorEvent* event) {
    theXError = event->error_code;
    return 0;
}

// A GLX context on an 8 x 8 pbuffer cleared to its own colour, with a viewport of its own.
class GlxCaller {
public:
    GlxCaller() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name || !(x_ = XOpenDisplay(nullptr)))
            return;
        const int configAttributes[] = {GLX_DRAWABLE_TYPE,
                                        GLX_PBUFFER_BIT,
                                        GLX_RENDER_TYPE,
                                        GLX_RGBA_BIT,
                                        GLX_RED_SIZE,
                                        8,
                                        None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(x_, DefaultScreen(x_), configAttributes, &count);
        if (!configs || count == 0)
            return;
        const int size[] = {GLX_PBUFFER_WIDTH, 8, GLX_PBUFFER_HEIGHT, 8, None};
        pbuffer_ = glXCreatePbuffer(x_, configs[0], size);
        context_ = glXCreateNewContext(x_, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        // A device made before left its EGL context current: EGL lets go of the thread first.
        eglReleaseThread();
        if (!context_ || !MakeCurrent())
            return;
        using torvane::test::kCallersClear, torvane::test::kCallersViewport;
        glClearColor(kCallersClear[0], kCallersClear[1], kCallersClear[2], kCallersClear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(kCallersViewport[0], kCallersViewport[1], kCallersViewport[2],
                   kCallersViewport[3]);
        made_ = true;
    }

    ~GlxCaller() {
        if (!x_)
            return;
        if (glXGetCurrentContext() == context_)
            Release();
        if (context_)
            glXDestroyContext(x_, context_);
        if (pbuffer_)
            glXDestroyPbuffer(x_, pbuffer_);
        XCloseDisplay(x_);
    }

    bool Made() const { return made_; }

    // False, with the X error kept, when GLX refuses.
    bool MakeCurrent() {
        theXError = 0;
        XErrorHandler previous = XSetErrorHandler(KeepXError);
        bool made = glXMakeContextCurrent(x_, pbuffer_, pbuffer_, context_);
        XSync(x_, False);
        XSetErrorHandler(previous);
        return made && theXError == 0;
    }
    void Release() { glXMakeContextCurrent(x_, None, None, nullptr); }

    // Current, its viewport, clear colour and pixels as it left them, and no object made in it.
    void ExpectUntouched() {
        ASSERT_EQ(glXGetCurrentContext(), context_);
        EXPECT_EQ(torvane::test::ObjectsBesides(0, 0, 0, 0), "");
        torvane::test::ExpectCallersDrawing();
    }

private:
    Display* x_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    GLXContext context_ = nullptr;
    bool made_ = false;
};

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

class GlxCallerTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        theLines.clear();
        d3d8gl::SetMessageSink(KeepLine);
    }
    void TearDown() override {
        d3d8gl::SetMessageSink(nullptr);
        DeviceTest::TearDown();
    }

    // Whether one line was reported, naming the call.
    static bool OneLineNaming(const char* call) {
        bool named = theLines.size() == 1 && theLines[0].find(call) != std::string::npos;
        theLines.clear();
        return named;
    }
};

} // namespace

TEST_F(GlxCallerTest, CallsAreRefusedWithALineAndTheGlxContextUntouched) {
    GlxCaller caller;
    if (!caller.Made())
        GTEST_SKIP() << "no X display with GLX";
    IDirect3DTexture8* texture = nullptr;
    IDirect3DDevice8* second = nullptr;
    D3DPRESENT_PARAMETERS secondParams = params;
    ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFF0000},
                            {16, 0, 0.5f, 1, 0xFFFF0000},
                            {0, 16, 0.5f, 1, 0xFFFF0000},
                            {16, 16, 0.5f, 1, 0xFFFF0000}};
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);

    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3DERR_NOTAVAILABLE);
    EXPECT_TRUE(OneLineNaming("Clear"));
    EXPECT_EQ(device->BeginScene(), D3D_OK); // touches no GL
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)),
              D3DERR_NOTAVAILABLE);
    EXPECT_TRUE(OneLineNaming("Draw"));
    // Buffers made while the GLX context is current get no GL copy there when their draw is
    // refused, however often it is tried.
    const Vertex triangle[3] = {
        {-1, -1, 0.5f, 0xFFFF0000}, {1, -1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}};
    const uint16_t order[3] = {0, 1, 2};
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    for (int round = 0; round < 100; ++round) {
        IDirect3DVertexBuffer8* vertices = nullptr;
        IDirect3DIndexBuffer8* indices = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(sizeof triangle, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE,
                                             D3DPOOL_MANAGED, &vertices),
                  D3D_OK);
        ASSERT_EQ(
            device->CreateIndexBuffer(sizeof order, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices),
            D3D_OK);
        FillBuffer(vertices, triangle, sizeof triangle);
        FillBuffer(indices, order, sizeof order);
        device->SetStreamSource(0, vertices, sizeof(Vertex));
        device->SetIndices(indices, 0);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_NOTAVAILABLE);
        EXPECT_TRUE(OneLineNaming("Draw"));
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1),
                  D3DERR_NOTAVAILABLE);
        EXPECT_TRUE(OneLineNaming("Draw"));
        device->SetStreamSource(0, nullptr, 0);
        device->SetIndices(nullptr, 0);
        vertices->Release();
        indices->Release();
    }
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_NOTAVAILABLE);
    EXPECT_TRUE(OneLineNaming("Present"));
    EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(OneLineNaming("CreateTexture"));
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &secondParams, &second),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(second, nullptr);
    EXPECT_TRUE(OneLineNaming("CreateDevice"));
    caller.ExpectUntouched();

    // Released, the caller's GLX context lets the device draw again.
    caller.Release();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> frame = PresentFrame();
    EXPECT_TRUE(ColorNear(At(frame, 8, 8), 0x0000FF));
    EXPECT_TRUE(theLines.empty());
}

// What a program drawing with GLX on the device's thread does: the device's context stays
// current after its calls, so GLX refuses (BadAccess) until EGL releases the thread.
TEST_F(GlxCallerTest, GlxTakesTheThreadBackOnceEglReleasesIt) {
    GlxCaller caller;
    if (!caller.Made())
        GTEST_SKIP() << "no X display with GLX";
    caller.Release();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_FALSE(caller.MakeCurrent());
    EXPECT_EQ(theXError, BadAccess);
    ASSERT_TRUE(eglReleaseThread());
    EXPECT_TRUE(caller.MakeCurrent());
    caller.ExpectUntouched();
    caller.Release();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
}

// A scene drawn while a caller's EGL context was current waits in the device's lent context to
// be flushed, which EndScene does. With a GLX context current by then it is refused with a line
// like any call that needs the device's context, and the scene's drawing is kept: it goes out
// with the device's next call.
TEST_F(GlxCallerTest, AnEndSceneThatMustFlushIsRefusedWhileGlxIsCurrent) {
    GlxCaller caller;
    if (!caller.Made())
        GTEST_SKIP() << "no X display with GLX";
    caller.Release();
    torvane::test::CallerContext eglCaller(torvane::test::Caller::OwnObjects);
    ASSERT_TRUE(eglCaller.Made());
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    ASSERT_TRUE(eglReleaseThread());
    ASSERT_TRUE(caller.MakeCurrent());
    EXPECT_EQ(device->EndScene(), D3DERR_NOTAVAILABLE);
    EXPECT_TRUE(OneLineNaming("EndScene"));
    caller.ExpectUntouched();
    caller.Release();
    std::vector<uint32_t> frame = PresentFrame();
    EXPECT_TRUE(ColorNear(At(frame, 8, 8), 0x00FF00));
    EXPECT_TRUE(theLines.empty());
}
