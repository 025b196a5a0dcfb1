#include "DeviceFixture.h"

namespace {

// A top-down bitmap whose pixel is 0x00RRCC (row, column).
HBITMAP MakeBitmap(int32_t width, int32_t height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            pixels[row * width + column] = static_cast<uint32_t>(row << 8 | column);
    return bitmap;
}

uint32_t TexturePixel(IDirect3DTexture8* texture, int x, int y) {
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    uint32_t pixel =
        reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(locked.pBits) +
                                          static_cast<std::ptrdiff_t>(y) * locked.Pitch)[x];
    texture->UnlockRect(0);
    return pixel & 0x00FFFFFFu;
}

using DibTextureTest = qxtest::DeviceFixture;

TEST_F(DibTextureTest, ANewTextureTakesTheBitmapsPixelSizeAndRowsBottomUp) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    HBITMAP bitmap = MakeBitmap(5, 3);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(CreateTextureFromDIB(0, 0, nullptr, bitmap, &texture), 1);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC level{};
    texture->GetLevelDesc(0, &level);
    EXPECT_EQ(level.Width, 5u);
    EXPECT_EQ(level.Height, 3u);
    // The rows arrive as a bottom-up bitmap: the picture's last row first.
    EXPECT_EQ(TexturePixel(texture, 0, 0), 0x0200u);
    EXPECT_EQ(TexturePixel(texture, 4, 2), 0x0004u);
    texture->Release();
    DeleteObject(bitmap);
}

TEST_F(DibTextureTest, AGivenTextureIsFilledNoFurtherThanItsEdges) {
    ASSERT_EQ(CreateDevice(), D3D_OK);
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(engineDevice->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    HBITMAP bitmap = MakeBitmap(64, 64);
    IDirect3DTexture8* given = texture;
    EXPECT_EQ(CreateTextureFromDIB(64, 64, nullptr, bitmap, &given), 1);
    EXPECT_EQ(given, texture);
    EXPECT_EQ(TexturePixel(texture, 3, 0), 0x3F03u);
    EXPECT_EQ(TexturePixel(texture, 3, 3), 0x3C03u);
    texture->Release();
    DeleteObject(bitmap);
}

TEST_F(DibTextureTest, ANullBitmapIsRefused) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(CreateTextureFromDIB(4, 4, nullptr, nullptr, &texture), 0);
    EXPECT_TRUE(Logged("BITMAP : The bitmap pointer is NULL"));
    HBITMAP bitmap = MakeBitmap(2, 2);
    EXPECT_EQ(CreateTextureFromDIB(0, 0, nullptr, bitmap, &texture), 0); // no device yet
    EXPECT_EQ(texture, nullptr);
    DeleteObject(bitmap);
}

} // namespace
