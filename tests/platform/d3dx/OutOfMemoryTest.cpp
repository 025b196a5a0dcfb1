// The D3DX-style layer when memory runs out. Each call that takes memory has every allocation it
// makes fail in turn: it answers E_OUTOFMEMORY (or its own failure) instead of throwing, hands
// out nothing and leaves nothing behind (the blocks taken, the device's references), and with
// the memory it succeeds.
#include "D3DXFont.h"
#include "D3DXMesh.h"
#include "D3DXNormalMap.h"
#include "D3DXRenderToSurface.h"
#include "D3DXTexture.h"
#include "FailingAllocations.h"
#include "GdiText.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"
#include "XFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using torvane::test::FailEachAllocation;
using torvane::test::LiveAllocations;

// Deleter for COM objects. The holder takes over the reference its raw pointer came with and gives
// it back when reset or destroyed. No AddRef happens here, so wrapping a borrowed pointer would
// release it once too often.
struct Released {
    void operator()(IUnknown* object) const {
        if (object)
            object->Release();
    }
};
template <class T> using Held = std::unique_ptr<T, Released>;

// A pane of two faces skinned to two bones, with two materials.
const char* const kSkinnedPane =
    "xof 0303txt 0032\n"
    "Mesh Pane { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;2;;\n"
    " 2; 4;0,1,2,3;, 3;0,2,4;;\n"
    " MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 4;0,0,0,0;, 3;1,1,1;; }\n"
    " MeshTextureCoords { 5; 0;0;, 1;0;, 1;1;, 0;1;, 0;0;; }\n"
    " MeshMaterialList { 2; 2; 1,0;; Material { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; }\n"
    "  Material { 0;1;0;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"green.bmp\"; } } }\n"
    " SkinWeights { \"Arm\"; 2; 0, 2; 0.25, 1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
    " SkinWeights { \"Hand\"; 3; 0, 1, 4; 0.75, 1, 1; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
    "}\n";

// Shared ground for both tests. The parsed pane is ready for each, but a device exists only after
// MakeDevice; until then `device` is null, and the mesh calls are made with that null. FailEach
// and FailEachMaking carry the actual checks.
class D3DXOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        templates = xfile::TemplateRegistry::Standard();
        file = xfile::File::Read(
            {reinterpret_cast<const uint8_t*>(kSkinnedPane), std::strlen(kSkinnedPane)}, templates);
        ASSERT_TRUE(file);
        folder =
            std::filesystem::temp_directory_path() / ("d3dx_oom_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    // Release answers the references left, so whatever still holds the device shows up as a count
    // above zero. Each member is tested first because a test without MakeDevice has none of them.
    void TearDown() override {
        if (device) {
            EXPECT_EQ(device->Release(), 0u) << "objects left alive";
        }
        if (d3d)
            d3d->Release();
        if (window)
            d3d8gl::UnregisterWindow(window);
        std::filesystem::remove_all(folder);
    }

    // On failure the window and the interface may already exist; they stay in the members for
    // TearDown to give back.
    bool MakeDevice() {
        window = d3d8gl::RegisterWindow(32, 32);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!d3d)
            return false;
        D3DPRESENT_PARAMETERS params = torvane::test::WindowedParameters(window, 32, 32);
        return SUCCEEDED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device));
    }

    // A reference count cannot be read directly, so this adds one and takes it away again: Release
    // answers what remains. Without a device the answer is 0 before and after, and the comparison
    // in FailEach holds trivially.
    ULONG DeviceReferences() {
        if (!device)
            return 0;
        device->AddRef();
        return device->Release();
    }

    // Runs `call` with each of its allocations failing in turn: a struck call must answer a
    // failure and leave the blocks taken (when `counted`) and the device's references as they
    // were. The last run meets no failure and must succeed.
    void FailEach(const std::string& name, const std::function<HRESULT()>& call,
                  bool counted = true) {
        // Shared by the two lambdas below: the first stores the baselines and the answer of a run,
        // the second judges them.
        HRESULT hr = S_OK;
        int64_t blocks = 0;
        ULONG references = 0;
        bool sound = true;
        const int64_t allocations = FailEachAllocation(
            [&] {
                // Both baselines are taken afresh for each run, so what an earlier run kept is not
                // charged to this one.
                blocks = LiveAllocations();
                references = DeviceReferences();
                hr = call();
            },
            [&](int64_t nth) {
                // With `counted` false, only the answer and the device's references are judged, so
                // a call may keep blocks beyond its return.
                sound = FAILED(hr) && (!counted || LiveAllocations() == blocks) &&
                        DeviceReferences() == references;
                EXPECT_TRUE(sound)
                    << name << ", allocation " << nth << ": answered " << hr << ", blocks "
                    << blocks << " -> " << LiveAllocations() << ", device references " << references
                    << " -> " << DeviceReferences();
                return sound;
            });
        // The unsound run has been reported already, so the checks for the final run are left out.
        if (!sound)
            return;
        // Exactly S_OK is asked for, so another success code fails here too.
        EXPECT_EQ(hr, S_OK) << name << " with the memory";
        EXPECT_GT(allocations, 0) << name << " took no memory: the row tests nothing";
    }

    // A call handing out one object, released after a run that succeeded.
    template <class Object>
    void FailEachMaking(const std::string& name, const std::function<HRESULT(Object**)>& make) {
        // The object has to be there exactly when the call succeeded, so a failure that still
        // hands one out is reported. Callers name Object explicitly, because it cannot be deduced
        // from a lambda passed as a std::function.
        FailEach(name, [&] {
            Object* made = nullptr;
            HRESULT hr = make(&made);
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr)) << name;
            if (made)
                made->Release();
            return hr;
        });
    }

    // Loads the skin outside the failing runs, with null for the outputs that are not needed. If
    // loading fails, the expectation is recorded and an empty holder comes back, so the caller
    // must test it before use.
    Held<ID3DXSkinMesh> LoadSkin() {
        ID3DXSkinMesh* skin = nullptr;
        EXPECT_EQ(D3DXLoadSkinMeshFromXof(file->Objects()[0].get(), D3DXMESH_SYSTEMMEM, device,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, &skin),
                  S_OK);
        return Held<ID3DXSkinMesh>(skin);
    }

    xfile::TemplateRegistry templates;
    // Declared after `templates`, with which it is read, so it is destroyed first.
    std::unique_ptr<xfile::File> file;
    std::filesystem::path folder;
    HWND window = 0;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

TEST_F(D3DXOutOfMemory, MeshesAndSkinsAnswerOutOfMemoryAndLeaveNothing) {
    // One call with five objects to hand out: wherever it is struck, however late, all five must
    // stay null, and success must fill every one.
    FailEach("D3DXLoadSkinMeshFromXof", [&] {
        ID3DXBuffer *adjacency = nullptr, *materials = nullptr, *names = nullptr,
                    *offsets = nullptr;
        ID3DXSkinMesh* skin = nullptr;
        DWORD count = 0;
        HRESULT hr =
            D3DXLoadSkinMeshFromXof(file->Objects()[0].get(), D3DXMESH_SYSTEMMEM, nullptr,
                                    &adjacency, &materials, &count, &names, &offsets, &skin);
        EXPECT_EQ(skin != nullptr, SUCCEEDED(hr));
        for (IUnknown* made :
             std::initializer_list<IUnknown*>{adjacency, materials, names, offsets, skin}) {
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr));
            if (made)
                made->Release();
        }
        return hr;
    });
    FailEachMaking<ID3DXBuffer>("D3DXCreateBuffer",
                                [](ID3DXBuffer** out) { return D3DXCreateBuffer(64, out); });
    FailEachMaking<ID3DXMesh>("D3DXCreateMeshFVF", [](ID3DXMesh** out) {
        return D3DXCreateMeshFVF(4, 6, D3DXMESH_MANAGED, D3DFVF_XYZ | D3DFVF_NORMAL, nullptr, out);
    });
    FailEach("D3DXCreateSphere", [] {
        ID3DXMesh* sphere = nullptr;
        ID3DXBuffer* adjacency = nullptr;
        HRESULT hr = D3DXCreateSphere(nullptr, 1, 8, 4, &sphere, &adjacency);
        EXPECT_EQ(sphere != nullptr && adjacency != nullptr, SUCCEEDED(hr));
        if (sphere)
            sphere->Release();
        if (adjacency)
            adjacency->Release();
        return hr;
    });

    // The calls below share this one skin, so a struck call also has to leave it fit for the runs
    // after it.
    Held<ID3DXSkinMesh> skin = LoadSkin();
    ASSERT_TRUE(skin);
    // Vertex 0 is weighted to both bones, 0.25 and 0.75, so there is more than one influence to
    // find. Only the answer code is checked here, not the count.
    FailEach("GetMaxFaceInfluences", [&] {
        DWORD most = 0;
        return skin->GetMaxFaceInfluences(&most);
    });
    FailEach("GetMaxVertexInfluences", [&] {
        DWORD most = 0;
        return skin->GetMaxVertexInfluences(&most);
    });
    // The mesh, the combination table and the remap are made together and must be present or
    // missing together.
    FailEach("ConvertToBlendedMesh", [&] {
        ID3DXMesh* blended = nullptr;
        ID3DXBuffer *combinations = nullptr, *remap = nullptr;
        DWORD count = 0;
        HRESULT hr = skin->ConvertToBlendedMesh(D3DXMESH_SYSTEMMEM, nullptr, nullptr, &count,
                                                &combinations, nullptr, &remap, &blended);
        for (IUnknown* made : std::initializer_list<IUnknown*>{blended, combinations, remap}) {
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr));
            if (made)
                made->Release();
        }
        return hr;
    });
    // Lives outside the lambda so that the mesh from the last, successful run remains for
    // UpdateSkinnedMesh. Struck runs reset it to null.
    Held<ID3DXMesh> skinned;
    FailEach(
        "GenerateSkinnedMesh",
        [&] {
            ID3DXMesh* made = nullptr;
            HRESULT hr = skin->GenerateSkinnedMesh(D3DXMESH_SYSTEMMEM, 0, nullptr, nullptr, &made);
            EXPECT_EQ(made != nullptr, SUCCEEDED(hr));
            skinned.reset(made);
            return hr;
        },
        false);
    ASSERT_TRUE(skinned);
    // One matrix for each of the two bones: the first shifts by (1, 2, 3) through its fourth row,
    // the second is the identity.
    const D3DXMATRIX bones[2] = {D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1),
                                 D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)};
    FailEach("UpdateSkinnedMesh",
             [&] { return skin->UpdateSkinnedMesh(bones, nullptr, skinned.get()); });

    // GetOriginalMesh hands out a reference, which `mesh` takes over.
    ID3DXMesh* raw = nullptr;
    ASSERT_EQ(skin->GetOriginalMesh(&raw), S_OK);
    Held<ID3DXMesh> mesh(raw);
    FailEachMaking<ID3DXMesh>("CloneMeshFVF", [&](ID3DXMesh** out) {
        return mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, nullptr, out);
    });
    // Three entries a face, one for each edge; the quad splits into two triangles, so the pane's
    // three faces need 9. The last run of GenerateAdjacency succeeds and fills the list that
    // D3DXCleanMesh and OptimizeInplace read, so it has to come before them.
    std::vector<DWORD> adjacency(size_t(mesh->GetNumFaces()) * 3);
    FailEach("GenerateAdjacency", [&] { return mesh->GenerateAdjacency(0, adjacency.data()); });
    FailEach("D3DXComputeNormals", [&] { return D3DXComputeNormals(mesh.get(), nullptr); });
    std::vector<DWORD> out(adjacency.size());
    FailEach("D3DXCleanMesh", [&] {
        ID3DXMesh* cleaned = nullptr;
        HRESULT hr = D3DXCleanMesh(mesh.get(), adjacency.data(), &cleaned, out.data(), nullptr);
        if (cleaned)
            cleaned->Release();
        return hr;
    });
    // Reordering without the memory for it leaves every face with its corners and attribute.
    FailEach(
        "OptimizeInplace",
        [&] {
            // The runs share one mesh, and `adjacency` describes its present face order. If a
            // struck run left the faces half reordered, the next run would start from a list that
            // no longer fits.
            ID3DXBuffer* remap = nullptr;
            HRESULT hr = mesh->OptimizeInplace(D3DXMESHOPT_COMPACT | D3DXMESHOPT_ATTRSORT,
                                               adjacency.data(), nullptr, nullptr, &remap);
            EXPECT_EQ(remap != nullptr, SUCCEEDED(hr));
            if (remap)
                remap->Release();
            return hr;
        },
        false);
}

TEST_F(D3DXOutOfMemory, TexturesFontsAndTargetsAnswerOutOfMemoryAndLeaveNothing) {
    if (!MakeDevice())
        GTEST_SKIP() << "no device";
    IDirect3DTexture8* raw = nullptr;
    // Zero levels ask for the full chain, 16 down to 1, so the save and filter calls have lower
    // levels to work on.
    ASSERT_EQ(D3DXCreateTexture(device, 16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &raw),
              D3D_OK);
    Held<IDirect3DTexture8> texture(raw);
    // One path serves three writers: this BMP, then a DDS, then a BMP again. Each FailEach ends
    // with a run that succeeds, so the file is whole after the struck runs, and the loading calls
    // further down read the BMP left by D3DXSaveSurfaceToFileA. Reordering these blocks changes
    // what they load.
    const std::string picture = (folder / "picture.bmp").string();
    ASSERT_EQ(D3DXSaveTextureToFileA(picture.c_str(), D3DXIFF_BMP, texture.get(), nullptr), D3D_OK);
    FailEach("D3DXSaveTextureToFileA", [&] {
        return D3DXSaveTextureToFileA(picture.c_str(), D3DXIFF_DDS, texture.get(), nullptr);
    });
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    Held<IDirect3DSurface8> surface(level);
    FailEach("D3DXSaveSurfaceToFileA", [&] {
        return D3DXSaveSurfaceToFileA(picture.c_str(), D3DXIFF_BMP, surface.get(), nullptr,
                                      nullptr);
    });
    // 32 x 8 differs from the 16 x 16 picture on both axes, so loading has to scale it, and the
    // zero levels ask for a mip chain as well.
    FailEachMaking<IDirect3DTexture8>("D3DXCreateTextureFromFileExA", [&](IDirect3DTexture8** out) {
        return D3DXCreateTextureFromFileExA(device, picture.c_str(), 32, 8, 0, 0, D3DFMT_UNKNOWN,
                                            D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_FILTER_BOX, 0,
                                            nullptr, nullptr, out);
    });
    FailEach("D3DXGetImageInfoFromFileA", [&] {
        D3DXIMAGE_INFO info{};
        return D3DXGetImageInfoFromFileA(picture.c_str(), &info);
    });
    FailEach("D3DXFilterTexture",
             [&] { return D3DXFilterTexture(texture.get(), nullptr, 0, D3DX_FILTER_BOX); });
    // 8 x 8 pixels of two bytes, hence the pitch of 16. They are converted from 5:6:5 and
    // stretched over the 16 x 16 level.
    const std::vector<uint16_t> pixels(64, 0xF800);
    const RECT area{0, 0, 8, 8};
    FailEach("D3DXLoadSurfaceFromMemory", [&] {
        return D3DXLoadSurfaceFromMemory(surface.get(), nullptr, nullptr, pixels.data(),
                                         D3DFMT_R5G6B5, 16, nullptr, &area, D3DX_FILTER_LINEAR, 0);
    });
    // Source and target are the same surface: the whole 16 x 16 level is shrunk into its own top
    // left 8 x 8 corner.
    FailEach("D3DXLoadSurfaceFromSurface", [&] {
        return D3DXLoadSurfaceFromSurface(surface.get(), nullptr, &area, surface.get(), nullptr,
                                          nullptr, D3DX_FILTER_POINT, 0);
    });
    // The texture is both read and written; nothing after this depends on its pixels.
    FailEach("D3DXComputeNormalMap", [&] {
        return D3DXComputeNormalMap(texture.get(), texture.get(), nullptr, 0, D3DX_CHANNEL_RED, 1);
    });

    HFONT font = CreateFontA(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    ASSERT_NE(font, nullptr);
    FailEachMaking<ID3DXFont>("D3DXCreateFont",
                              [&](ID3DXFont** out) { return D3DXCreateFont(device, font, out); });
    // FailEachMaking releases what it makes, so drawing needs a font of its own.
    ID3DXFont* madeFont = nullptr;
    ASSERT_EQ(D3DXCreateFont(device, font, &madeFont), D3D_OK);
    Held<ID3DXFont> text(madeFont);
    FailEach(
        "DrawTextA",
        [&] {
            RECT where{2, 2, 30, 30};
            // DrawTextA answers the height of the text and not an HRESULT, so zero or less is
            // turned into a failure that FailEach can judge. The count of -1 means the string runs
            // to its terminator, and the newline gives it two lines.
            return text->DrawTextA("Ag\nj", -1, &where, 0, 0xFFFFFFFF) > 0 ? S_OK : E_OUTOFMEMORY;
        },
        false);
    // The font object goes before the HFONT it was created from.
    text.reset();
    DeleteObject(font);

    FailEachMaking<ID3DXRenderToSurface>(
        "D3DXCreateRenderToSurface", [&](ID3DXRenderToSurface** out) {
            // TRUE with D24S8 asks for a depth stencil buffer besides the colour target, so there
            // is more to undo when an allocation fails.
            return D3DXCreateRenderToSurface(device, 16, 16, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D24S8,
                                             out);
        });
    Held<ID3DXMesh> sphere;
    ID3DXMesh* made = nullptr;
    // Made once, outside the failing runs; the null leaves out the adjacency, which the drawing
    // here does not use.
    ASSERT_EQ(D3DXCreateSphere(device, 1, 8, 4, &made, nullptr), S_OK);
    sphere.reset(made);
    FailEach(
        "DrawSubset",
        [&] {
            // Changed: drawing copies it to device buffers again.
            BYTE* data = nullptr;
            // Nothing is written: the lock alone counts as a change, so each run has copying to do
            // and not just the first.
            sphere->LockVertexBuffer(0, &data);
            sphere->UnlockVertexBuffer();
            return sphere->DrawSubset(0);
        },
        false);
    // TearDown expects the device's last Release to answer 0, so what drawing bound to the device
    // is let go here.
    device->SetStreamSource(0, nullptr, 0); // the sphere's buffers go with it
    device->SetIndices(nullptr, 0);
}

} // namespace
