// The layer when memory runs out. Each call that takes memory has every allocation it makes fail
// in turn: it answers E_OUTOFMEMORY (or its own failure) instead of throwing, hands out nothing
// and leaves nothing behind (the device's references, its video memory and the blocks taken are
// as before), and the device goes on working; with the memory the call succeeds.
#include "DeviceFixture.h"
#include "FailingAllocations.h"

#include <functional>
#include <string>

namespace {

using torvane::test::FailEachAllocation;
using torvane::test::LiveAllocations;

constexpr DWORD kVersion = 0xFFFE0101;
constexpr DWORD kEnd = 0x0000FFFF;
constexpr DWORD kMov = 1;
enum : DWORD { kInput = 1, kConst = 2, kRastOut = 4, kAttrOut = 5 };

DWORD Dst(DWORD type, DWORD number) {
    return 0x80000000u | (type << 28) | (0xFu << 16) | number;
}
DWORD Src(DWORD type, DWORD number) {
    return 0x80000000u | (type << 28) | (0xE4u << 16) | number;
}

// clang-format off
std::vector<DWORD> PassThrough() {
    return {kVersion,
            kMov, Dst(kRastOut, 0), Src(kInput, 0),
            kMov, Dst(kAttrOut, 0), Src(kConst, 4),
            kEnd};
}
// clang-format on

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
};

struct BlendedVertex {
    float x, y, z, weight;
    D3DCOLOR diffuse;
};

class LayerOutOfMemory : public DeviceTest {
protected:
    ULONG DeviceReferences() {
        device->AddRef();
        return device->Release();
    }

    // What a call leaves when it runs out of memory: nothing of its own.
    struct Traces {
        ULONG references;
        UINT videoMemory;
        int64_t blocks;
    };
    Traces Now() {
        return {DeviceReferences(), device->GetAvailableTextureMem(), LiveAllocations()};
    }

    // What a struck call must leave as it found it: the device's references always, its video
    // memory and the blocks taken unless the call replaces what was there before (a block the
    // call frees was not counted, one it takes instead is).
    enum Untouched { kReferences = 1, kVideoMemory = 2, kBlocks = 4, kAll = 7 };

    // Runs `call` with each of its allocations failing in turn: a struck call must answer a
    // failure and leave `untouched` as it was. The last run meets no failure and must succeed.
    void FailEach(const std::string& name, const std::function<HRESULT()>& call,
                  int untouched = kAll) {
        HRESULT hr = S_OK;
        Traces before{};
        bool sound = true;
        const int64_t allocations = FailEachAllocation(
            [&] {
                before = Now();
                hr = call();
            },
            [&](int64_t nth) {
                const Traces after = Now();
                sound = FAILED(hr) && after.references == before.references &&
                        (!(untouched & kVideoMemory) || after.videoMemory == before.videoMemory) &&
                        (!(untouched & kBlocks) || after.blocks == before.blocks);
                EXPECT_TRUE(sound)
                    << name << ", allocation " << nth << ": answered " << hr
                    << ", device references " << before.references << " -> " << after.references
                    << ", video memory " << before.videoMemory << " -> " << after.videoMemory
                    << ", blocks " << before.blocks << " -> " << after.blocks;
                return sound;
            });
        if (!sound)
            return;
        EXPECT_EQ(hr, D3D_OK) << name << " with the memory";
        EXPECT_GT(allocations, 0) << name << " took no memory: the row tests nothing";
    }

    // A creation: what it hands out is released after a run that succeeded.
    template <class Object>
    void FailEachCreation(const std::string& name, const std::function<HRESULT(Object**)>& create) {
        FailEach(name, [&] {
            Object* made = nullptr;
            HRESULT hr = create(&made);
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr)) << name;
            if (made)
                made->Release();
            return hr;
        });
    }
};

TEST_F(LayerOutOfMemory, CreationsAnswerOutOfMemoryAndLeaveNothing) {
    FailEachCreation<IDirect3DTexture8>("CreateTexture", [&](IDirect3DTexture8** out) {
        return device->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, out);
    });
    FailEachCreation<IDirect3DTexture8>(
        "CreateTexture (render target)", [&](IDirect3DTexture8** out) {
            return device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                         D3DPOOL_DEFAULT, out);
        });
    FailEachCreation<IDirect3DCubeTexture8>("CreateCubeTexture", [&](IDirect3DCubeTexture8** out) {
        return device->CreateCubeTexture(16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, out);
    });
    FailEachCreation<IDirect3DVertexBuffer8>(
        "CreateVertexBuffer", [&](IDirect3DVertexBuffer8** out) {
            return device->CreateVertexBuffer(4096, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, out);
        });
    FailEachCreation<IDirect3DIndexBuffer8>("CreateIndexBuffer", [&](IDirect3DIndexBuffer8** out) {
        return device->CreateIndexBuffer(600, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         out);
    });
    FailEachCreation<IDirect3DSurface8>("CreateRenderTarget", [&](IDirect3DSurface8** out) {
        return device->CreateRenderTarget(32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, out);
    });
    FailEachCreation<IDirect3DSurface8>("CreateDepthStencilSurface", [&](IDirect3DSurface8** out) {
        return device->CreateDepthStencilSurface(32, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, out);
    });
    FailEachCreation<IDirect3DSurface8>("CreateImageSurface", [&](IDirect3DSurface8** out) {
        return device->CreateImageSurface(32, 16, D3DFMT_R5G6B5, out);
    });
    FailEachCreation<IDirect3DSwapChain8>("CreateAdditionalSwapChain",
                                          [&](IDirect3DSwapChain8** out) {
                                              D3DPRESENT_PARAMETERS p = params;
                                              return device->CreateAdditionalSwapChain(&p, out);
                                          });
}

TEST_F(LayerOutOfMemory, ShadersAndStateBlocksAnswerOutOfMemoryAndLeaveNothing) {
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const std::vector<DWORD> function = PassThrough();
    FailEach("CreateVertexShader", [&] {
        DWORD handle = 0;
        HRESULT hr = device->CreateVertexShader(declaration, function.data(), &handle, 0);
        EXPECT_EQ(handle != 0, SUCCEEDED(hr));
        if (handle)
            device->DeleteVertexShader(handle);
        return hr;
    });
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction = {0, 0, 1};
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK); // a light every block below copies
    FailEach("CreateStateBlock", [&] {
        DWORD token = 0;
        HRESULT hr = device->CreateStateBlock(D3DSBT_ALL, &token);
        if (SUCCEEDED(hr))
            device->DeleteStateBlock(token);
        return hr;
    });
    FailEach("BeginStateBlock", [&] {
        HRESULT hr = device->BeginStateBlock();
        if (FAILED(hr))
            return hr; // nothing is recorded
        DWORD token = 0;
        hr = device->EndStateBlock(&token);
        if (FAILED(hr)) { // ended without the memory: the recording goes on
            EXPECT_EQ(device->EndStateBlock(&token), D3D_OK);
        }
        device->DeleteStateBlock(token);
        return hr;
    });
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    FailEach("EndStateBlock", [&] {
        DWORD token = 0;
        HRESULT hr = device->EndStateBlock(&token);
        if (SUCCEEDED(hr))
            device->DeleteStateBlock(token);
        return hr;
    });
    DWORD block = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_VERTEXSTATE, &block), D3D_OK);
    FailEach(
        "CaptureStateBlock", [&] { return device->CaptureStateBlock(block); },
        kReferences | kVideoMemory);
    FailEach(
        "ApplyStateBlock", [&] { return device->ApplyStateBlock(block); },
        kReferences | kVideoMemory);
    device->DeleteStateBlock(block);
    // A light not set before: a call without the memory for it leaves none.
    DWORD index = 7;
    FailEach(
        "SetLight",
        [&] {
            HRESULT hr = device->SetLight(index, &light);
            D3DLIGHT8 got{};
            EXPECT_EQ(SUCCEEDED(device->GetLight(index, &got)), SUCCEEDED(hr));
            return hr;
        },
        kReferences | kVideoMemory);
    index = 9;
    FailEach(
        "LightEnable",
        [&] {
            HRESULT hr = device->LightEnable(index, TRUE);
            BOOL on = FALSE;
            EXPECT_EQ(SUCCEEDED(device->GetLightEnable(index, &on)), SUCCEEDED(hr));
            return hr;
        },
        kReferences | kVideoMemory);
}

// Draws whose vertices the layer moves to scratch arrays (screen vertices, specular fog,
// blended vertices), reading back, copying and presenting: without the memory nothing is drawn,
// and with it the picture is right.
TEST_F(LayerOutOfMemory, DrawsCopiesAndPresentsAnswerOutOfMemory) {
    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFF00FF00, 0xFF000000},
                                  {float(kWidth), 0, 0.5f, 1, 0xFF00FF00, 0xFF000000},
                                  {0, float(kHeight), 0.5f, 1, 0xFF00FF00, 0xFF000000},
                                  {float(kWidth), float(kHeight), 0.5f, 1, 0xFF00FF00, 0xFF000000}};
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    // The window's first frame takes its buffer.
    FailEach(
        "Present", [&] { return device->Present(nullptr, nullptr, 0, nullptr); },
        kReferences | kVideoMemory);
    device->BeginScene();
    FailEach(
        "DrawPrimitiveUP",
        [&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
            return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
        },
        kReferences | kVideoMemory);
    device->EndScene();
    EXPECT_NE(At(PresentFrame(), kWidth / 2, kHeight / 2) & 0xFFFFFF, 0x0000FFu) << "not drawn";

    // Vertices blended by two world matrices are moved on the CPU.
    const BlendedVertex triangle[3] = {{-1, -1, 0.5f, 0.5f, 0xFFFFFFFF},
                                       {-1, 3, 0.5f, 0.5f, 0xFFFFFFFF},
                                       {3, -1, 0.5f, 0.5f, 0xFFFFFFFF}};
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    device->SetVertexShader(D3DFVF_XYZB1 | D3DFVF_DIFFUSE);
    device->BeginScene();
    FailEach(
        "DrawPrimitiveUP (blended)",
        [&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
            return device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(BlendedVertex));
        },
        kReferences | kVideoMemory);
    device->EndScene();
    EXPECT_EQ(At(PresentFrame(), kWidth / 2, kHeight / 2) & 0xFFFFFF, 0xFFFFFFu);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface8* copy = nullptr;
    ASSERT_EQ(device->CreateImageSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, &copy), D3D_OK);
    FailEach("CopyRects", [&] { return device->CopyRects(back, nullptr, 0, copy, nullptr); });
    FailEach("LockRect (render target)", [&] {
        D3DLOCKED_RECT locked{};
        HRESULT hr = back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        if (SUCCEEDED(hr))
            back->UnlockRect();
        return hr;
    });
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    FailEach("UnlockRect (render target)", [&] {
        HRESULT hr = back->UnlockRect();
        if (FAILED(hr)) { // still locked, to be unlocked again
            EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
        }
        return hr;
    });
    back->Release();
    IDirect3DSurface8* screen = nullptr;
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(&mode);
    ASSERT_EQ(device->CreateImageSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, &screen),
              D3D_OK);
    FailEach("GetFrontBuffer", [&] { return device->GetFrontBuffer(screen); });
    screen->Release();
    copy->Release();
}

// A reset that runs out of memory keeps the device's buffers as they were and waits for another;
// one with the memory takes the new size.
TEST_F(LayerOutOfMemory, ResetWaitsForAnotherWhenMemoryRunsOut) {
    D3DPRESENT_PARAMETERS larger = params;
    larger.BackBufferWidth = kWidth * 2;
    larger.BackBufferHeight = kHeight * 2;
    larger.EnableAutoDepthStencil = TRUE;
    larger.AutoDepthStencilFormat = D3DFMT_D24S8;
    FailEach(
        "Reset",
        [&] {
            D3DPRESENT_PARAMETERS p = larger;
            HRESULT hr = device->Reset(&p);
            if (FAILED(hr)) {
                EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
                EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
            }
            return hr;
        },
        kReferences); // the back buffer may go without storage until the next reset
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, UINT(kWidth * 2));
}

// The layer's own entry points: the Direct3D object, a device, a window and its last frame.
TEST_F(LayerOutOfMemory, EntryPointsAnswerTheirFailure) {
    FailEach("Direct3DCreate8", [] {
        IDirect3D8* made = Direct3DCreate8(D3D_SDK_VERSION);
        if (!made)
            return E_OUTOFMEMORY;
        made->Release();
        return D3D_OK;
    });
    FailEach(
        "CreateDevice",
        [&] {
            d3d->AddRef();
            const ULONG references = d3d->Release(); // a device holds one while it lives
            D3DPRESENT_PARAMETERS p = params;
            IDirect3DDevice8* made = nullptr;
            HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &made);
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr));
            if (made) {
                EXPECT_EQ(made->Release(), 0u);
            }
            d3d->AddRef();
            EXPECT_EQ(d3d->Release(), references);
            return hr;
        },
        kReferences | kVideoMemory); // the layer's list of contexts keeps its room
    FailEach("RegisterWindow", [] {
        HWND made = d3d8gl::RegisterWindow(8, 8);
        if (!made)
            return E_OUTOFMEMORY;
        d3d8gl::UnregisterWindow(made);
        return D3D_OK;
    });
    PresentFrame();
    FailEach(
        "GetLastFrame",
        [&] {
            std::vector<uint32_t> pixels;
            int w = 0, h = 0;
            return d3d8gl::GetLastFrame(window, pixels, w, h) ? D3D_OK : E_OUTOFMEMORY;
        },
        kReferences | kVideoMemory);
}

} // namespace
