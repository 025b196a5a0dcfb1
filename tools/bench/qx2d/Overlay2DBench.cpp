// A heads-up frame through the library's 2D pass (2,000 textured quads and 50 lines of
// texture-font text) against plain OpenGL drawing as many quads from client arrays.
#include "Overlay.h"

#include "device/QxDevice.h"
#include "resources/Fonts.h"
#include "resources/Screen2D.h"
#include "resources/Textures.h"

#include "Image.h"
#include "LibraryDevice.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

IDirect3DDevice8* libraryDevice() {
    return bench::LibraryDevice(kOverlayWidth, kOverlayHeight);
}

// The loader takes a path, so the picture passes through a temporary bitmap, which is deleted once
// the load has returned. White 16 x 16 texels match the texture of the plain OpenGL side, and the
// caller deletes the returned texture.
int32_t whiteTexture() {
    d3dx::Image image(16, 16, 0xFFFFFFFFu);
    std::string path = (std::filesystem::temp_directory_path() / "qx2d_bench.bmp").string();
    d3dx::writeFileBytes(path, d3dx::encodeBmp(image, false));
    int32_t id = TextureFactory_LoadTextureFromFile(path.c_str(), "overlay", -1, -1, 0, 0, 0);
    std::filesystem::remove(path);
    return id;
}

// Texture, font and quad positions are made before the loop, so only the frame itself is timed:
// clear, open the 2D pass, quads, text, close the pass, present.
void BM_OverlayThroughThe2DPass(benchmark::State& state) {
    if (!libraryDevice()) {
        state.SkipWithError("no device");
        return;
    }
    int32_t texture = whiteTexture();
    int32_t font = TextureFont_Create("bench", "DejaVu Sans", 8, 0);
    std::vector<OverlayQuad> quads = overlayQuads();
    Screen2D_Init();
    for (auto _ : state) {
        Viewport_Clear(0, 0);
        Screen2D_Start();
        // Each quad spans 8 x 8 pixels and the whole texture (0 to 1), with all four corner
        // colours opaque white.
        for (OverlayQuad q : quads)
            Screen2D_DrawTexture(q.x, q.y, q.x + 8, q.y + 8, ~0u, ~0u, ~0u, ~0u, 0, 0, 1, 1,
                                 texture);
        // Lines are 9 pixels apart from y = 4, so the last one, 49, starts at 445 and stays on the
        // 480-pixel screen.
        for (int line = 0; line < kOverlayTextLines; ++line)
            TextureFont_Render(font, 4, 4.0f + line * 9, overlayLine(line), ~0u);
        Screen2D_End();
        Viewport_Present(0, -1);
    }
    TextureFont_Unload();
    TextureFactory_DeleteTexture(texture);
}
BENCHMARK(BM_OverlayThroughThe2DPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OverlayRawOpenGL(benchmark::State& state) {
    libraryDevice(); // both in the same process, the library's context alive beside ours
    RawGLOverlay overlay;
    if (!overlay.ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Kept outside the loop so that only the first frame allocates the read-back buffer; later
    // frames reuse its storage.
    std::vector<uint32_t> pixels;
    for (auto _ : state)
        overlay.drawFrame(pixels);
}
BENCHMARK(BM_OverlayRawOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
