// The library's calls made while a GL context of the caller's is current (or none is): every
// kind of call an engine core makes draws what it should, and the caller's context is current
// again after it with its state, pixels and objects as it left them.
#include "CallerContext.h"

#include "models/ActorShaders.h"
#include "models/Entities.h"
#include "models/MD2Models.h"

#include "MD2Fixtures.h"
#include "MDLFixtures.h"
#include "XFixtures.h"
#include "resources/LibraryFixture.h"
#include "resources/RenderSurfaces.h"
#include "resources/Screen2D.h"
#include "resources/Textures.h"

#include "D3DXMath.h"
#include "Image.h"
#include "WindowRegistry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using torvane::test::Caller;
using torvane::test::CallerContext;

constexpr int kSize = 64;
// Carries no alpha byte because Shown masks alpha off before pixels are compared;
// Viewport_SetBackground gets it with full alpha added.
constexpr uint32_t kBackground = 0x0000FFu;

// Compares red, green and blue apart, each within 3 steps, and ignores the top byte: 0xFCFF03
// passes for 0xFFFF00, but 0xFBFF00 is 4 off in red and fails.
bool Near(uint32_t actual, uint32_t expected) {
    for (int shift : {16, 8, 0})
        if (std::abs(int((actual >> shift) & 255) - int((expected >> shift) & 255)) > 3)
            return false;
    return true;
}

class CallersContext : public LibraryTest, public ::testing::WithParamInterface<Caller> {
protected:
    // Runs one kind of call with the caller's context current (or none), then looks at it.
    template <class Call> void Step(const char* name, Call call) {
        SCOPED_TRACE(name);
        caller->MakeCurrent();
        // A fatal assertion inside the lambda leaves only the lambda, so the context is still
        // checked below and the later steps still run.
        call();
        caller->ExpectUntouched();
    }

    // The eye must not lie on the line of the up vector, or the look-at matrix degenerates; the
    // view from straight above therefore passes Z as up.
    void Camera(D3DXVECTOR3 eye, D3DXVECTOR3 up = {0, 1, 0}) {
        D3DXMATRIX view, projection;
        D3DXVECTOR3 at{0, 0, 0};
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        const float distance = D3DXVec3Length(&eye);
        // Both planes scale with the distance so that the origin stays between them: an eye at 4
        // gives 1 and 16, one at 300 gives 75 and 1200.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3, 1, distance / 4, distance * 4);
        qx::CurrentDevice()->SetTransform(D3DTS_VIEW, &view);
        qx::CurrentDevice()->SetTransform(D3DTS_PROJECTION, &projection);
        D3DMATERIAL8 white{};
        white.Diffuse = white.Ambient = {1, 1, 1, 1};
        qx::CurrentDevice()->SetMaterial(&white);
        qx::CurrentDevice()->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    }

    // The entity drawn alone in a frame of its own.
    std::vector<uint32_t> FrameOf(int32_t entity) {
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(Viewport_Clear(0, 0), 1);
        EXPECT_EQ(Scene_RenderEntity(entity, nullptr, nullptr), 1);
        return Shown();
    }

    std::vector<uint32_t> Shown() {
        Viewport_Present(0, HWND(0xFFFFFFFF));
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        d3d8gl::GetLastFrame(window, pixels, width, height);
        EXPECT_EQ(pixels.size(), size_t(kSize) * kSize);
        // Keeps At within bounds after a size mismatch has been reported. Added pixels are zero,
        // which is black and so differs from the background.
        pixels.resize(size_t(kSize) * kSize);
        for (uint32_t& p : pixels)
            p &= 0xFFFFFF;
        return pixels;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        return pixels[size_t(y) * kSize + x];
    }

    static int Covered(const std::vector<uint32_t>& pixels) {
        int covered = 0;
        for (uint32_t p : pixels)
            covered += p != kBackground;
        return covered;
    }

    std::string Write(const char* name, const std::string& bytes) {
        folder.write(name, bytes);
        return (folder / name).string();
    }

    // 2 x 1 texels, red on the left and green on the right.
    std::string RedGreenBitmap() {
        d3dx::Image image(2, 1, 0xFFFF0000u);
        image.at(1, 0) = 0xFF00FF00u;
        auto bytes = d3dx::encodeBmp(image, false);
        // BMP data contains zero bytes, so the string is built from a range; a C string would end
        // at the first of them.
        return Write("tex.bmp", std::string(bytes.begin(), bytes.end()));
    }

    std::unique_ptr<CallerContext> caller;
};

// The steps share one device and run in order: the 2D step draws the texture and surface made
// before it, the reset step redraws the quad, and release has to come last.
TEST_P(CallersContext, EveryKindOfCallDrawsRightAndLeavesTheCallersContext) {
    // A context that shares the device's objects can only be made once the device is there.
    const bool sharing = GetParam() == Caller::SharedObjects;
    caller = std::make_unique<CallerContext>(sharing ? Caller::None : GetParam());
    ASSERT_TRUE(caller->Made());
    caller->MakeCurrent();
    // Stays outside Step because GTEST_SKIP inside a lambda would leave only the lambda, and the
    // test would go on without a device.
    if (!CreateDevice(kSize, kSize))
        GTEST_SKIP() << "no Direct3D-8-style device on this machine";
    caller->ExpectUntouched();
    if (sharing) {
        // Device creation must come before this: the context to share with is read here, when the
        // argument is evaluated. The new caller is built before the assignment destroys the old
        // one.
        caller = std::make_unique<CallerContext>(Caller::SharedObjects, eglGetCurrentContext());
        ASSERT_TRUE(caller->Made());
    }
    // Comes before the models are loaded, since the MD2 step expects its entity on the vertex
    // shader path.
    Step("actor shaders", [] { EXPECT_EQ(InitMD2(), 1); });
    Viewport_SetBackground(0, 0xFF000000u | kBackground);

    int32_t texture = 0, surface = 0;
    Step("texture from a file", [&] {
        texture =
            TextureFactory_LoadTextureFromFile(RedGreenBitmap().c_str(), "tex", -1, -1, 0, 0, 0);
        EXPECT_GT(texture, 0);
    });
    Step("render surface", [&] {
        surface = TextureFactory_CreateRenderSurface(8, 8, 0);
        ASSERT_GT(surface, 0);
        D3DVIEWPORT8 viewport{0, 0, 8, 8, 0.0f, 1.0f};
        ASSERT_EQ(TextureFactory_StartRender(surface, &viewport, D3DCUBEMAP_FACE_POSITIVE_X), 1);
        // Fills the surface with yellow, which the 2D step later looks for at (8, 8), so the
        // contents must survive the switches of context in between.
        qx::CurrentDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFF00u, 1, 0);
        EXPECT_EQ(TextureFactory_EndRender(surface), 1);
    });
    Step("2D", [&] {
        ASSERT_EQ(Viewport_Clear(0, 0), 1);
        Screen2D_Start();
        Screen2D_DrawTexture(0, 0, 16, 16, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1, surface);
        // Two texels stretched over x 16 to 48 meet at 32; the probes at 20 and 44 keep away from
        // that border, where filtering could mix red and green.
        Screen2D_DrawTexture(16, 0, 48, 16, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1, texture);
        Screen2D_DrawFilledBox(48, 0, 64, 16, 0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu, 0xFFFF00FFu);
        Screen2D_End();
        std::vector<uint32_t> shown = Shown();
        EXPECT_TRUE(Near(At(shown, 8, 8), 0xFFFF00)) << std::hex << At(shown, 8, 8);
        EXPECT_TRUE(Near(At(shown, 20, 8), 0xFF0000)) << std::hex << At(shown, 20, 8);
        EXPECT_TRUE(Near(At(shown, 44, 8), 0x00FF00)) << std::hex << At(shown, 44, 8);
        EXPECT_TRUE(Near(At(shown, 56, 8), 0xFF00FF)) << std::hex << At(shown, 56, 8);
        EXPECT_EQ(At(shown, 32, 40), kBackground);
    });

    int32_t quad = -1;
    // Captures quad by reference, so it can be written before the entity exists and used again
    // after the device reset.
    auto expectQuad = [&] {
        Camera({0, 0, -4});
        std::vector<uint32_t> shown = FrameOf(quad);
        EXPECT_GT(At(shown, 24, 32) >> 16 & 255, 150u) << std::hex << At(shown, 24, 32);
        EXPECT_GT(At(shown, 40, 32) >> 8 & 255, 150u) << std::hex << At(shown, 40, 32);
        EXPECT_EQ(At(shown, 2, 2), kBackground);
    };
    Step("X entity", [&] {
        // The X file refers to its texture by name, so tex.bmp has to be in the folder before the
        // entity is created.
        RedGreenBitmap();
        quad = Scene_CreateEntity(Write("quad.x", xfixtures::TexturedQuad("tex.bmp")).c_str(),
                                  "quad", 1);
        ASSERT_GE(quad, 0) << Log();
        expectQuad();
    });
    Step("MD2 entity", [&] {
        md2fixtures::Md2Builder file; // one large triangle upright before the camera
        file.Vertices = {{0, 128, 128}, {255, 128, 128}, {128, 128, 255}};
        const int32_t id = Scene_CreateEntity(Write("big.md2", file.Bytes()).c_str(), "md2", 1);
        ASSERT_GE(id, 0) << Log();
        // Drawn through the vertex shader: the draw's other path.
        EXPECT_EQ(qx::TheMD2Models.Records[qx::TheEntities.Records[id].MD2Model].SoftwareVertices,
                  nullptr);
        Entity_EnableFrustumCulling(id, 0);
        Entity_SetPosition(id, 0, 0, 0);
        Camera({0, 0, -300});
        std::vector<uint32_t> shown = FrameOf(id);
        EXPECT_NE(At(shown, 32, 26), kBackground);
        EXPECT_EQ(At(shown, 2, 60), kBackground);
    });
    Step("MDL entity", [&] {
        mdlfixtures::MdlBuilder file; // one small triangle lying flat, seen from above
        const int32_t id = Scene_CreateEntity(Write("flat.mdl", file.Bytes()).c_str(), "mdl", 1);
        ASSERT_GE(id, 0) << Log();
        Entity_EnableFrustumCulling(id, 0);
        Entity_SetPosition(id, 0, 0, 0);
        Camera({0, 4, 0}, {0, 0, 1});
        EXPECT_GT(Covered(FrameOf(id)), 20);
    });
    Step("screen shot", [&] {
        const std::string shot = (folder / "shot.bmp").string();
        // Zero means success here, unlike the calls around it that return 1.
        EXPECT_EQ(QXUtils_ScreenShot(shot.c_str()), 0);
        // 64 * 64 pixels of three bytes make 12288; the file must be larger because the headers
        // come on top.
        EXPECT_GT(std::filesystem::file_size(shot), size_t(kSize) * kSize * 3);
    });
    Step("device reset", [&] {
        D3DPRESENT_PARAMETERS parameters = torvane::test::WindowedParameters(window, kSize, kSize);
        EXPECT_EQ(Viewport_ResetDevice(&parameters), 1);
        expectQuad();
    });
    Step("release", [] {
        EXPECT_EQ(ReleaseAll(), 1);
        ShutDownDevice();
    });
}

INSTANTIATE_TEST_SUITE_P(Contexts, CallersContext,
                         ::testing::ValuesIn(torvane::test::EveryCaller()),
                         [](const ::testing::TestParamInfo<Caller>& info) {
                             return std::string(torvane::test::CallerName(info.param));
                         });

} // namespace
