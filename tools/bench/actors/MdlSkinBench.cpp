// An MDL skin embedded in its model (8-bit palette indices and the palette), converted and
// uploaded as a texture by the model load, against the same picture as an 8-bit colour-mapped
// TGA file read through stb_image and uploaded as a plain 32-bit texture.
#include "MDLFixtures.h"
#include "ModelFiles.h"
#include "models/MDLModels.h"
#include "models/ModelFile.h"
#include "resources/Textures.h"

#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using mdlfixtures::MdlBuilder;

std::string writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path.string();
}

// One triangle and a side x side skin (every palette index in use) as its only texture.
std::string modelWithSkin(int32_t side) {
    MdlBuilder builder;
    builder.Textures = {{side, side}};
    builder.PatternedSkins = true;
    return writeFile("bench_skin_" + std::to_string(side) + ".mdl", builder.Bytes());
}

// The same skin as an uncompressed colour-mapped TGA, rows from the top; the map's entries
// are blue, green, red.
std::string pictureOfSkin(int32_t side) {
    std::string bytes(18, '\0');
    bytes[1] = 1; // colour map present
    bytes[2] = 1; // colour-mapped image
    bytes[5] = 0, bytes[6] = 1; // 256 entries
    bytes[7] = 24;
    bytes[12] = char(side & 0xFF), bytes[13] = char(side >> 8);
    bytes[14] = char(side & 0xFF), bytes[15] = char(side >> 8);
    bytes[16] = 8;
    bytes[17] = 0x20;
    for (int c = 0; c < 256; ++c)
        for (int channel : {2, 1, 0})
            bytes += char(MdlBuilder::SkinColour(c, channel));
    for (size_t i = 0; i < size_t(side) * size_t(side); ++i)
        bytes += char(MdlBuilder::SkinIndex(i, side));
    return writeFile("bench_skin_" + std::to_string(side) + ".tga", bytes);
}

void BM_MdlEmbeddedSkin(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    const std::string path = modelWithSkin(int32_t(state.range(0)));
    for (auto _ : state) {
        int32_t model = qx::LoadMDLModel(path.c_str(), 1);
        ActorModel* m = qx::UsedMDLModel(model);
        if (!m || m->Textures.Size() != 1 || m->Textures[0]->TextureId <= 0) {
            state.SkipWithError("skin not loaded");
            break;
        }
        TextureFactory_DeleteTexture(m->Textures[0]->TextureId);
        MDL_Delete(m);
    }
}
BENCHMARK(BM_MdlEmbeddedSkin)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_StbPictureUpload(benchmark::State& state) {
    if (!bench::LibraryDeviceFor(state))
        return;
    IDirect3DDevice8* device = bench::LibraryDevice(64, 64);
    const std::string path = pictureOfSkin(int32_t(state.range(0)));
    for (auto _ : state) {
        qx::ModelFileImage file; // read as the model is
        qx::ReadModelFile(path.c_str(), file);
        int width = 0, height = 0, channels = 0;
        stbi_uc* rgba = stbi_load_from_memory(file.Data, int(file.Size), &width, &height, &channels, 4);
        std::free(file.Data);
        IDirect3DTexture8* texture = nullptr;
        D3DLOCKED_RECT locked{};
        if (!rgba ||
            FAILED(device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)) ||
            FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            state.SkipWithError("picture not uploaded");
            break;
        }
        for (int y = 0; y < height; ++y) {
            const stbi_uc* from = rgba + size_t(y) * size_t(width) * 4;
            auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < width; ++x, from += 4)
                to[x] = uint32_t(from[3]) << 24 | uint32_t(from[0]) << 16 | uint32_t(from[1]) << 8 | from[2];
        }
        texture->UnlockRect(0);
        texture->Release();
        stbi_image_free(rgba);
    }
}
BENCHMARK(BM_StbPictureUpload)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace
