/*
 * Exercises the D3DX-style texture helpers against a real device: size and level rules, loading
 * from memory and disk, surface copies, mip filtering and DDS output. The fixture opens a window,
 * an interface and a device for each test and gives it a temporary folder for its files. Pixels
 * are checked by saving a surface as a BMP there and decoding it again, so a comparison also
 * passes through the BMP writer and the image decoder. Where the device lacks mip maps or cube
 * textures, the checks that need them are left out.
 */
#include "D3DXTexture.h"
#include "Image.h"
#include "WindowRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace d3dx;

namespace {

class D3DXTextures : public ::testing::Test {
protected:
    // When no device can be made, the skip keeps the test body from running, but TearDown still
    // runs, which is why it tests both pointers before releasing them. The process id in the
    // folder name keeps test programs running side by side apart.
    void SetUp() override {
        window = d3d8gl::RegisterWindow(32, 32);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = params.BackBufferHeight = 32;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = window;
        params.Windowed = TRUE;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                     &params, &device)))
            GTEST_SKIP() << "no device";
        folder = std::filesystem::temp_directory_path() / ("d3dx_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        d3d8gl::UnregisterWindow(window);
        std::filesystem::remove_all(folder);
    }
    // GetSurfaceLevel hands over a reference, so the surface is released once it is saved. The
    // file name is the same on each call; the picture is decoded into memory before returning, so
    // a later call may overwrite it.
    Image levelOf(IDirect3DTexture8* texture, UINT level) {
        IDirect3DSurface8* surface = nullptr;
        texture->GetSurfaceLevel(level, &surface);
        std::string file = (folder / "level.bmp").string();
        EXPECT_EQ(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_BMP, surface, nullptr, nullptr),
                  D3D_OK);
        surface->Release();
        Bytes bytes;
        Image image;
        readFileBytes(file, bytes);
        decodeImage(bytes, image);
        return image;
    }

    HWND window = 0;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    std::filesystem::path folder;
};

} // namespace

TEST_F(D3DXTextures, RequirementsRoundSizesAndCountLevels) {
    // Zero height and zero levels ask for defaults: the height becomes 256 and the levels a full
    // chain, 256, 128, 64 and so on down to 1, nine in all.
    UINT width = 100, height = 0, levels = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    ASSERT_EQ(
        D3DXCheckTextureRequirements(device, &width, &height, &levels, 0, &format, D3DPOOL_MANAGED),
        D3D_OK);
    EXPECT_EQ(format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(height, 256u);
    UINT pow2Width = 100, pow2Height = 60;
    D3DXCheckTextureRequirements(device, &pow2Width, &pow2Height, nullptr, 0, nullptr,
                                 D3DPOOL_MANAGED);
    D3DCAPS8 caps{};
    device->GetDeviceCaps(&caps);
    // 100 rounds up to 128, the next power of two, but only a device that demands such sizes has
    // to round, so the check depends on its capabilities.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        EXPECT_EQ(pow2Width, 128u);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) {
        EXPECT_EQ(levels, 9u); // 256 down to 1 on the larger side
    }
    D3DFORMAT palette = D3DFMT_P8;
    UINT w = 16, h = 16;
    ASSERT_EQ(D3DXCheckTextureRequirements(device, &w, &h, nullptr, 0, &palette, D3DPOOL_MANAGED),
              D3D_OK);
    EXPECT_NE(palette, D3DFMT_P8); // a format this layer can fill
}

TEST_F(D3DXTextures, FromFileWithKeyMipsAndScaling) {
    // The magenta corner is the colour key. It is written without alpha and must read back opaque,
    // or it would not equal the key 0xFFFF00FF in all four channels.
    Image image(8, 4, 0xFF00FF00u);
    image.at(0, 0) = 0xFFFF00FFu;
    Bytes bmp = encodeBmp(image, false);
    IDirect3DTexture8* texture = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  device, bmp.data(), UINT(bmp.size()), D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                  D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_DEFAULT, 0xFFFF00FFu,
                  &info, nullptr, &texture),
              D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 8u);
    Image top = levelOf(texture, 0);
    ASSERT_EQ(top.width, 8u);
    EXPECT_EQ(top.at(0, 0), 0u); // keyed to transparent black
    EXPECT_EQ(top.at(5, 2), 0xFF00FF00u);
    if (texture->GetLevelCount() > 1) {
        // Level 1 is 4 x 2, and its texel (3, 1) covers columns 6-7 and rows 2-3 of the top level,
        // all green. The keyed corner at (0, 0) is too far away to blend into it.
        Image second = levelOf(texture, 1);
        EXPECT_EQ(second.width, 4u);
        EXPECT_EQ(second.at(3, 1), 0xFF00FF00u);
    }
    texture->Release();

    // The same 8 x 4 file stretched to 16 x 16, with a single level and a key of 0, which switches
    // keying off.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  device, bmp.data(), UINT(bmp.size()), 16, 16, 1, 0, D3DFMT_R5G6B5,
                  D3DPOOL_MANAGED, D3DX_FILTER_LINEAR, D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3D_OK);
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    texture->Release();

    // The signature of a BMP, but far too short for its header. `texture` still holds the address
    // of the texture released above, so the null check proves that a failed load clears the output
    // pointer.
    Bytes junk = {'B', 'M', 1, 2, 3};
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, junk.data(), UINT(junk.size()), 0, 0, 0,
                                                  0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(D3DXCreateTextureFromFileExA(device, "/nonexistent/x.bmp", 0, 0, 0, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                           nullptr, &texture),
              D3DERR_NOTFOUND);
}

TEST_F(D3DXTextures, SurfacesFromMemoryAndFromEachOther) {
    IDirect3DTexture8 *a = nullptr, *b = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a), D3D_OK);
    ASSERT_EQ(D3DXCreateTexture(device, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &b), D3D_OK);
    IDirect3DSurface8 *sa = nullptr, *sb = nullptr;
    a->GetSurfaceLevel(0, &sa);
    b->GetSurfaceLevel(0, &sb);
    uint32_t memory[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}; // 2 x 2
    RECT source{0, 0, 2, 2};
    // A pitch of 8 is two pixels of four bytes. With no target rectangle the 2 x 2 source fills
    // the 4 x 4 surface, each pixel becoming a 2 x 2 block: red top left, green top right, and at
    // the bottom left the blue that matches the key and turns to transparent black.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(sa, nullptr, nullptr, memory, D3DFMT_A8R8G8B8, 8, nullptr,
                                        &source, D3DX_FILTER_POINT, 0xFF0000FFu),
              D3D_OK);
    // Same size as the source, so D3DX_FILTER_NONE copies texel for texel: (x, y) lands at (x + 4,
    // y + 4). The texels checked below, (4, 4), (7, 4) and (4, 7), come from (0, 0), (3, 0) and
    // (0, 3).
    RECT corner{4, 4, 8, 8};
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(sb, nullptr, &corner, sa, nullptr, nullptr, D3DX_FILTER_NONE, 0),
        D3D_OK);
    sa->Release();
    sb->Release();
    Image picture = levelOf(b, 0);
    EXPECT_EQ(picture.at(4, 4), 0xFFFF0000u);
    EXPECT_EQ(picture.at(7, 4), 0xFF00FF00u);
    // Alpha is masked off because X8R8G8B8 stores none.
    EXPECT_EQ(picture.at(4, 7) & 0xFFFFFF, 0u); // the keyed blue came over as black
    RECT outside{6, 6, 10, 10};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(sb, nullptr, &outside, memory, D3DFMT_A8R8G8B8, 8, nullptr,
                                        &source, D3DX_FILTER_POINT, 0),
              D3DERR_INVALIDCALL);

    std::string dds = (folder / "b.dds").string();
    ASSERT_EQ(D3DXSaveTextureToFileA(dds.c_str(), D3DXIFF_DDS, b, nullptr), D3D_OK);
    Bytes bytes;
    Image fromDds;
    ASSERT_TRUE(readFileBytes(dds, bytes));
    ASSERT_TRUE(decodeImage(bytes, fromDds));
    EXPECT_EQ(fromDds.at(4, 4), 0xFFFF0000u);
    a->Release();
    b->Release();
}

TEST_F(D3DXTextures, FilterTextureRebuildsTheLowerLevels) {
    IDirect3DTexture8* texture = nullptr;
    // Zero levels ask for the full chain, 4, 2 and 1. Only level 0 is filled below, so the grey
    // expected in level 1 has to come from D3DXFilterTexture.
    ASSERT_EQ(D3DXCreateTexture(device, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    if (texture->GetLevelCount() < 2)
        GTEST_SKIP() << "no mip maps";
    IDirect3DSurface8* top = nullptr;
    texture->GetSurfaceLevel(0, &top);
    uint32_t grey[16];
    std::fill(std::begin(grey), std::end(grey), 0xFF808080u);
    RECT all{0, 0, 4, 4};
    D3DXLoadSurfaceFromMemory(top, nullptr, nullptr, grey, D3DFMT_A8R8G8B8, 16, nullptr, &all,
                              D3DX_FILTER_NONE, 0);
    top->Release();
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    EXPECT_EQ(levelOf(texture, 1).at(1, 1), 0xFF808080u);
    // Source level 9 lies beyond the chain, so the call is refused.
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 9, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    texture->Release();
    char text[64];
    D3DXGetErrorStringA(D3DERR_DEVICELOST, text, sizeof text);
    EXPECT_STREQ(text, "D3DERR_DEVICELOST");
}

TEST_F(D3DXTextures, CubeTexturesSaveAllSixFaces) {
    IDirect3DCubeTexture8* cube = nullptr;
    if (FAILED(device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube)))
        GTEST_SKIP() << "no cube textures";
    uint32_t red[16];
    std::fill(std::begin(red), std::end(red), 0xFFFF0000u);
    RECT all{0, 0, 4, 4};
    IDirect3DSurface8* face = nullptr;
    cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &face);
    D3DXLoadSurfaceFromMemory(face, nullptr, nullptr, red, D3DFMT_A8R8G8B8, 16, nullptr, &all,
                              D3DX_FILTER_NONE, 0);
    face->Release();
    std::string file = (folder / "cube.dds").string();
    ASSERT_EQ(D3DXSaveTextureToFileA(file.c_str(), D3DXIFF_DDS, cube, nullptr), D3D_OK);
    cube->Release();
    Bytes bytes;
    ASSERT_TRUE(readFileBytes(file, bytes));
    // The DDS magic and header take 128 bytes; six faces of 16 texels at 4 bytes add 384, which
    // makes 512.
    EXPECT_EQ(bytes.size(), 128u + 6 * 16 * 4);
    Image first;
    // The decoder returns the first picture in the file, the positive X face, which is the one
    // filled with red.
    ASSERT_TRUE(decodeImage(bytes, first));
    EXPECT_EQ(first.at(3, 3), 0xFFFF0000u);
}
