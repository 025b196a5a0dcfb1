// Computed textures: the default bump map made with the device, bump textures from height
// pictures, normalisation cube maps and alpha from the blue channel.
#include "resources/GeneratedTextures.h"
#include "resources/Textures.h"

#include "LibraryFixture.h"

#include "Image.h"

namespace {

class GeneratedTextures : public LibraryTest {
protected:
    // A height picture whose red rises from left to right.
    std::string WriteHeights() {
        d3dx::Image image(8, 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                image.at(x, y) = 0xFF000000u | (x * 32) << 16;
        auto bytes = d3dx::encodeBmp(image, false);
        folder.write("heights.bmp", std::string(bytes.begin(), bytes.end()));
        return (folder / "heights.bmp").string();
    }

    uint32_t Texel(IDirect3DTexture8* texture, int x, int y) {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t value = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                     y * locked.Pitch)[x];
        texture->UnlockRect(0);
        return value;
    }
};

} // namespace

TEST_F(GeneratedTextures, DeviceCreationMakesTheDefaultBumpMapAsIdOne) {
    REQUIRE_DEVICE();
    ASSERT_EQ(qx::DefaultBumpTexture, 1);
    const TextureSlot& slot = qx::TheTextures.Textures.Records[1];
    EXPECT_STREQ(slot.Name, "Default EMBM texture");
    EXPECT_EQ(slot.Format, D3DFMT_V8U8);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(slot.Texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    auto* texel = static_cast<int8_t*>(locked.pBits) + 128 * locked.Pitch + 128 * 2;
    EXPECT_EQ(texel[0], 64);
    EXPECT_EQ(texel[1], 0);
    slot.Texture->UnlockRect(0);

    // The caller's first texture comes after it.
    std::string file = WriteHeights();
    EXPECT_EQ(TextureFactory_LoadTextureFromFile(file.c_str(), "first", -1, -1, 0, 0, 0), 2);
}

TEST_F(GeneratedTextures, BumpTextureWithAndWithoutANormalMap) {
    REQUIRE_DEVICE();
    std::string file = WriteHeights();
    int32_t made = TextureFactory_LoadBumpTexture(file.c_str(), nullptr, 1, 1.0f);
    ASSERT_GE(made, 2);
    const TextureSlot* slot = &qx::TheTextures.Textures.Records[made];
    EXPECT_EQ(slot->Name, "BumpTexture" + std::to_string(made));
    ASSERT_NE(slot->NormalMap, nullptr);
    ASSERT_NE(slot->Texture, nullptr);
    // Height rising to the right tilts the normal towards -x: red below the middle.
    uint32_t normal = Texel(slot->NormalMap, 4, 4);
    EXPECT_LT(normal >> 16 & 0xFF, 120u);
    EXPECT_GT(normal & 0xFF, 200u);
    EXPECT_EQ(TextureFactory_ChangeBumpmapAmplitude(made, 0.0f), 1);

    int32_t given = TextureFactory_LoadBumpTexture(file.c_str(), "ready", 0, 1.0f);
    slot = &qx::TheTextures.Textures.Records[given];
    EXPECT_EQ(slot->Texture, nullptr);
    EXPECT_NE(slot->NormalMap, nullptr);
    EXPECT_EQ(TextureFactory_ChangeBumpmapAmplitude(given, 2.0f), 0);
    EXPECT_TRUE(Logged("TextureFactory_ChangeBumpmapAmplitude : the selected texture " +
                       std::to_string(given) + " isn't a bumpmapping texture."));
}

TEST_F(GeneratedTextures, LoadersRefuseWithoutDot3AndKeepAFailedRecord) {
    REQUIRE_DEVICE();
    int32_t count = TextureFactory_GetCount();
    qx::TheDevice.DeviceCaps.TextureOpCaps &= ~D3DTEXOPCAPS_DOTPRODUCT3;
    EXPECT_EQ(TextureFactory_LoadBumpTexture("any.bmp", "x", 1, 1.0f), 0);
    EXPECT_EQ(TextureFactory_LoadDistorsionBumpMap("any.bmp", "x"), 0);
    EXPECT_TRUE(Logged("doesn't support the DOT3 bumpmapping, so it's useless to load the "
                       "bumpmap 'any.bmp'"));
    EXPECT_EQ(TextureFactory_LoadBumpTexture(nullptr, "x", 1, 1.0f), 0);
    EXPECT_FALSE(Logged("bumpmap ''"));
    EXPECT_EQ(TextureFactory_GetCount(), count);

    qx::TheDevice.DeviceCaps.TextureOpCaps |= D3DTEXOPCAPS_DOTPRODUCT3;
    EXPECT_EQ(TextureFactory_LoadDistorsionBumpMap(nullptr, "x"), 0);
    EXPECT_EQ(TextureFactory_LoadDistorsionBumpMap("missing.bmp", "x"), 0);
    EXPECT_TRUE(Logged("TextureFactory_LoadDirstorneBumpTexture : couldn't load the texture "
                       "'missing.bmp', file not found."));
    EXPECT_EQ(qx::TheTextures.Textures.Records[count].Used, 1);
}

TEST_F(GeneratedTextures, NormalisationCubeMapTexels) {
    REQUIRE_DEVICE();
    struct Case {
        int size;
        uint32_t face0Texel00;
    };
    // Size 2: direction (1, 1, 1) normalised; size 1: the face's centre, (1, 0, 0).
    for (Case c : {Case{2, 0xC8C8C8u}, Case{1, 0xFE7F7Fu}}) {
        IDirect3DCubeTexture8* cube = nullptr;
        ASSERT_EQ(TextureFactory_CreateNormalizationCubeMap(c.size, 1, &cube), 0);
        IDirect3DSurface8* face = nullptr;
        cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &face);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(face->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits) & 0xFFFFFFu, c.face0Texel00) << c.size;
        face->UnlockRect();
        face->Release();
        cube->Release();
    }
    IDirect3DCubeTexture8* mipped = nullptr;
    ASSERT_EQ(TextureFactory_CreateNormalizationCubeMap(8, 0, &mipped), 0);
    EXPECT_EQ(mipped->GetLevelCount(), 4u);
    mipped->Release();
}

TEST_F(GeneratedTextures, FixAlphaTakesTheBlueByte) {
    REQUIRE_DEVICE();
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(qx::CurrentDevice()->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                 &texture),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    *static_cast<uint32_t*>(locked.pBits) = 0x11223344u;
    texture->UnlockRect(0);
    EXPECT_EQ(TextureFactory_FixAlpha(&texture), 0);
    EXPECT_EQ(Texel(texture, 0, 0), 0x44223344u);
    texture->Release();

    IDirect3DTexture8* opaque = nullptr;
    qx::CurrentDevice()->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &opaque);
    EXPECT_EQ(TextureFactory_FixAlpha(&opaque), E_FAIL);
    opaque->Release();
}
