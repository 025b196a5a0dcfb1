#include "DeviceFixture.h"
#include "DeviceLossHook.h"

TEST_F(DeviceTest, CapsAndDisplayModeAreFixed) {
    D3DCAPS8 caps{};
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
    D3DCAPS8 fromD3D{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &fromD3D), D3D_OK);
    EXPECT_EQ(fromD3D.MaxTextureWidth, caps.MaxTextureWidth);

    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_GT(mode.Width, 0u);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                     D3DFMT_DXT3),
              D3D_OK);
    EXPECT_EQ(
        d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_P8),
        D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                          D3DFMT_D16),
              D3D_OK);
    EXPECT_EQ(Direct3DCreate8(12345), nullptr);
}

TEST_F(DeviceTest, DefaultStatesAreDirect3D8s) {
    struct Expect {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    for (Expect e : {Expect{D3DRS_ZENABLE, D3DZB_TRUE},
                     {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                     {D3DRS_CULLMODE, D3DCULL_CCW},
                     {D3DRS_LIGHTING, TRUE},
                     {D3DRS_COLORVERTEX, TRUE},
                     {D3DRS_SRCBLEND, D3DBLEND_ONE},
                     {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                     {D3DRS_ZWRITEENABLE, TRUE},
                     {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
                     {D3DRS_FILLMODE, D3DFILL_SOLID},
                     {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
                     {D3DRS_STENCILMASK, 0xFFFFFFFFu},
                     {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
                     {D3DRS_AMBIENT, 0u},
                     {D3DRS_FOGEND, 0x3F800000u},
                     {D3DRS_SOFTWAREVERTEXPROCESSING, TRUE}}) {
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(e.state, &value), D3D_OK);
        EXPECT_EQ(value, e.value) << "render state " << e.state;
    }
    DWORD value = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_SELECTARG1));
    for (DWORD stage = 1; stage < 8; ++stage) {
        device->GetTextureStageState(stage, D3DTSS_COLOROP, &value);
        EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
        device->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &value);
        EXPECT_EQ(value, stage);
    }
    D3DVIEWPORT8 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, UINT(kWidth));
    EXPECT_EQ(vp.Height, UINT(kHeight));
}

TEST_F(DeviceTest, StatesReadBackWhatWasSetAndResetRestoresDefaults) {
    ASSERT_EQ(device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD), D3D_OK);
    DWORD value = 0;
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_GREATER));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_ADD));
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(400), 1), D3DERR_INVALIDCALL);

    ASSERT_EQ(device->Reset(&params), D3D_OK);
    device->GetRenderState(D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
}

TEST_F(DeviceTest, SceneCannotNestOrEndUnbegun) {
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ResourcesHoldTheDeviceUntilReleased) {
    UINT memoryBefore = device->GetAvailableTextureMem();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    EXPECT_LT(device->GetAvailableTextureMem(), memoryBefore);
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    // The level lends its count from the texture.
    EXPECT_EQ(texture->AddRef(), 3u);
    texture->Release();
    level->Release();

    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, D3DFVF_XYZ, D3DPOOL_MANAGED, &buffer), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);

    // Device: the caller's reference, the texture's and the buffer's.
    EXPECT_EQ(device->AddRef(), 4u);
    EXPECT_EQ(device->Release(), 3u);
    EXPECT_EQ(buffer->Release(), 0u);
    // The bound stage keeps the texture alive, and the texture the device.
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(device->AddRef(), 3u);
    device->Release();
    device->SetTexture(0, nullptr);

    EXPECT_EQ(device->GetAvailableTextureMem(), memoryBefore);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->AddRef(), 3u);
    device->Release();
    back->Release();
}

TEST_F(DeviceTest, LostDeviceReportsLostThenNotResetUntilReset) {
    ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_TRUE(d3d8gl::testhooks::InjectDeviceLoss(device));
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
}

TEST_F(DeviceTest, ClearStaysInsideTheViewportAndRects) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF0000FF,
                  1.0f, 0);
    D3DVIEWPORT8 vp{8, 4, 16, 12, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    D3DRECT rect{20, 10, 40, 40}; // only its overlap with the viewport
    device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);

    std::vector<uint32_t> frame = PresentFrame();
    EXPECT_TRUE(ColorNear(At(frame, 0, 0), 0x0000FF));
    EXPECT_TRUE(ColorNear(At(frame, 8, 4), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 19, 9), 0x00FF00));
    EXPECT_TRUE(ColorNear(At(frame, 20, 10), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 23, 15), 0xFF0000));
    EXPECT_TRUE(ColorNear(At(frame, 24, 15), 0x0000FF));
    EXPECT_TRUE(ColorNear(At(frame, 23, 16), 0x0000FF));

    D3DVIEWPORT8 outside{60, 0, 16, 16, 0.0f, 1.0f};
    EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, PresentHandsTheSinkTheTopRowFirst) {
    std::vector<uint32_t> received;
    int calls = 0;
    d3d8gl::SetFrameSink(window, [&](HWND from, const d3d8gl::FrameView& frame) {
        EXPECT_EQ(from, window);
        received.assign(frame.pixels, frame.pixels + frame.width * frame.height);
        ++calls;
    });
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    D3DVIEWPORT8 top{0, 0, UINT(kWidth), UINT(kHeight / 2), 0.0f, 1.0f};
    device->SetViewport(&top);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    ASSERT_EQ(calls, 1);
    ASSERT_EQ(received.size(), size_t(kWidth * kHeight));
    EXPECT_TRUE(ColorNear(received[0], 0xFF0000));
    EXPECT_TRUE(ColorNear(received[size_t(kHeight / 2 - 1) * kWidth + 5], 0xFF0000));
    EXPECT_TRUE(ColorNear(received[size_t(kHeight / 2) * kWidth + 5], 0x0000FF));
    EXPECT_TRUE(ColorNear(received.back(), 0x0000FF));

    // The front buffer is that frame, placed where the window lies on the screen.
    d3d8gl::SetWindowPosition(window, 10, 20);
    int screenWidth = 0;
    std::vector<uint32_t> screen = FrontBuffer(screenWidth);
    ASSERT_FALSE(screen.empty());
    auto pixel = [&](int x, int y) { return screen[size_t(y) * screenWidth + x]; };
    EXPECT_TRUE(ColorNear(pixel(10, 20), 0xFF0000));
    EXPECT_TRUE(ColorNear(pixel(10, 20 + kHeight - 1), 0x0000FF));
    EXPECT_TRUE(ColorNear(pixel(9, 20), 0x000000));
}

// A sink may keep a frame's storage instead of copying its pixels: the frames after it go to
// other storage, the kept one stays as it was, and the last frame is always the newest.
TEST_F(DeviceTest, AFrameTheSinkKeepsStaysAsItWas) {
    std::vector<std::shared_ptr<const std::vector<uint32_t>>> kept;
    d3d8gl::SetFrameSink(window, [&](HWND, const d3d8gl::FrameView& frame) {
        ASSERT_TRUE(frame.storage);
        EXPECT_EQ(frame.pixels, frame.storage->data());
        kept.push_back(frame.storage);
        if (kept.size() > 2)
            kept.erase(kept.begin()); // a window holds the newest frame, a screenshot one more
    });
    const D3DCOLOR colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (size_t i = 0; i < std::size(colours); ++i) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colours[i], 1.0f, 0);
        ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
        std::vector<uint32_t> last;
        int w = 0, h = 0;
        ASSERT_TRUE(d3d8gl::GetLastFrame(window, last, w, h));
        EXPECT_TRUE(ColorNear(last[5], colours[i]));
        EXPECT_TRUE(ColorNear(kept.back()->at(5), colours[i]));
        if (i > 0) {
            EXPECT_TRUE(ColorNear(kept.front()->at(5), colours[i - 1])) << i;
        }
    }
    d3d8gl::SetFrameSink(window, {});
}

// In full screen the frame fills the screen, stretched as a window stretches it, also where its
// size differs from the display mode's.
TEST_F(DeviceTest, FullScreenFrontBufferIsTheFrameStretchedOverTheScreen) {
    ASSERT_EQ(device->Release(), 0u);
    params.Windowed = FALSE;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    D3DVIEWPORT8 topLeft{0, 0, UINT(kWidth / 2), UINT(kHeight / 2), 0.0f, 1.0f};
    device->SetViewport(&topLeft);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    PresentFrame();

    int screenWidth = 0;
    std::vector<uint32_t> screen = FrontBuffer(screenWidth);
    ASSERT_FALSE(screen.empty());
    const int screenHeight = int(screen.size()) / screenWidth;
    ASSERT_NE(screenWidth, kWidth);
    auto pixel = [&](int x, int y) { return screen[size_t(y) * screenWidth + x]; };
    EXPECT_TRUE(ColorNear(pixel(0, 0), 0xFF0000));
    EXPECT_TRUE(ColorNear(pixel(screenWidth / 2 - 1, screenHeight / 2 - 1), 0xFF0000));
    EXPECT_TRUE(ColorNear(pixel(screenWidth / 2, 0), 0x0000FF));
    EXPECT_TRUE(ColorNear(pixel(0, screenHeight / 2), 0x0000FF));
    EXPECT_TRUE(ColorNear(pixel(screenWidth - 1, screenHeight - 1), 0x0000FF));
}

TEST_F(DeviceTest, AdditionalSwapChainPresentsToItsOwnWindow) {
    HWND second = d3d8gl::RegisterWindow(32, 16);
    D3DPRESENT_PARAMETERS p = torvane::test::WindowedParameters(second, 0, 0); // size from the window
    p.EnableAutoDepthStencil = FALSE;
    IDirect3DSwapChain8* chain = nullptr;
    ASSERT_EQ(device->CreateAdditionalSwapChain(&p, &chain), D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, 32u);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

    IDirect3DSurface8* mainBack = nullptr;
    device->GetRenderTarget(&mainBack);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(chain->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(mainBack, nullptr), D3D_OK);
    mainBack->Release();

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(second, pixels, w, h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_TRUE(ColorNear(pixels[0], 0x00FF00));
    std::vector<uint32_t> first = PresentFrame();
    EXPECT_TRUE(ColorNear(At(first, 3, 3), 0x0000FF));

    // The screen shows both windows, the one opened later over the other; a hidden one not.
    d3d8gl::SetWindowPosition(second, 40, 30);
    int screenWidth = 0;
    std::vector<uint32_t> screen = FrontBuffer(screenWidth);
    ASSERT_FALSE(screen.empty());
    auto pixel = [&](int x, int y) { return screen[size_t(y) * screenWidth + x]; };
    EXPECT_TRUE(ColorNear(pixel(39, 29), 0x0000FF));
    EXPECT_TRUE(ColorNear(pixel(40, 30), 0x00FF00));
    EXPECT_TRUE(ColorNear(pixel(71, 45), 0x00FF00));
    EXPECT_TRUE(ColorNear(pixel(70, 20), 0x000000));
    d3d8gl::SetWindowVisible(second, false);
    screen = FrontBuffer(screenWidth);
    EXPECT_TRUE(ColorNear(pixel(40, 30), 0x0000FF));
    EXPECT_TRUE(ColorNear(pixel(71, 45), 0x000000));

    back->Release();
    EXPECT_EQ(chain->Release(), 0u);
    d3d8gl::UnregisterWindow(second);
}

TEST_F(DeviceTest, SurfacesCopyAndLockInTheirFormat) {
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device->CreateImageSurface(4, 4, D3DFMT_R5G6B5, &image), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(image->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 8);
    auto* row = static_cast<uint16_t*>(locked.pBits);
    row[0] = 0xF800; // red
    ASSERT_EQ(image->UnlockRect(), D3D_OK);
    EXPECT_EQ(image->UnlockRect(), D3DERR_INVALIDCALL);

    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    texture->GetSurfaceLevel(0, &level);
    RECT source{0, 0, 1, 1};
    POINT at{2, 3};
    ASSERT_EQ(device->CopyRects(image, &source, 1, level, &at), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint16_t*>(locked.pBits)[3 * 4 + 2], 0xF800);
    texture->UnlockRect(0);
    RECT tooBig{0, 0, 4, 4};
    EXPECT_EQ(device->CopyRects(image, &tooBig, 1, level, &at), D3DERR_INVALIDCALL);

    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Width, 4u);
    level->Release();
    texture->Release();
    image->Release();

    IDirect3DSurface8* huge = nullptr;
    EXPECT_EQ(device->CreateImageSurface(100000, 100000, D3DFMT_A8R8G8B8, &huge),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(huge, nullptr);
    IDirect3DVertexBuffer8* buffer = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(0xF0000000u, 0, 0, D3DPOOL_MANAGED, &buffer),
              D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DTexture8* tooWide = nullptr;
    EXPECT_EQ(device->CreateTexture(8192 * 2, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tooWide),
              D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ResetTakesTheNewSizeAndClearChecksTheDepthFormat) {
    d3d8gl::ResizeWindow(window, 40, 30);
    D3DPRESENT_PARAMETERS p = torvane::test::WindowedParameters(window, 0, 0);
    p.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(p.BackBufferWidth, 40u);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 40u);
    EXPECT_EQ(desc.Height, 30u);
    D3DVIEWPORT8 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 40u);

    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->SetRenderTarget(nullptr, nullptr), D3D_OK); // keeps the target, no depth
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface8* depth = nullptr;
    EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
}

TEST_F(DeviceTest, TwoDevicesKeepTheirOwnContexts) {
    HWND otherWindow = d3d8gl::RegisterWindow(16, 16);
    D3DPRESENT_PARAMETERS p = torvane::test::WindowedParameters(otherWindow, 16, 16);
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, otherWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                &p, &other),
              D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(other->Present(nullptr, nullptr, 0, nullptr), D3D_OK);
    std::vector<uint32_t> mine = PresentFrame();
    EXPECT_TRUE(ColorNear(At(mine, 5, 5), 0xFF0000));
    std::vector<uint32_t> theirs;
    int w = 0, h = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(otherWindow, theirs, w, h));
    EXPECT_TRUE(ColorNear(theirs[0], 0x00FF00));
    EXPECT_EQ(other->Release(), 0u);
    d3d8gl::UnregisterWindow(otherWindow);
}

TEST_F(DeviceTest, CubeFacesAreRenderTargetsOfTheirOwn) {
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                        D3DPOOL_DEFAULT, &cube),
              D3D_OK);
    IDirect3DSurface8* back = nullptr;
    device->GetRenderTarget(&back);
    for (DWORD face = 0; face < 6; ++face) {
        IDirect3DSurface8* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(surface, nullptr), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | (face * 40), 1.0f, 0);
        surface->Release();
    }
    device->SetRenderTarget(back, nullptr);
    back->Release();
    for (DWORD face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY),
                  D3D_OK);
        EXPECT_EQ(static_cast<uint32_t*>(locked.pBits)[9] & 0xFF, face * 40) << "face " << face;
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    EXPECT_EQ(cube->Release(), 0u);
}
