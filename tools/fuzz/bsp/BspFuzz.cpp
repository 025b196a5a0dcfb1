// A version-30 level of arbitrary bytes, on the headless device: loaded with a WAD package
// beside it (its buffers, lightmap pages, textures and entities made), then drawn a few frames
// from a few cameras, with and without its visible sets, and destroyed with the textures it
// made.
#include "device/QxDevice.h"
#include "resources/Textures.h"
#include "world/BspLevels.h"
#include "world/WadPackages.h"

#include "BspCamera.h"
#include "HeadlessDevice.h"
#include "PackageWriters.h"
#include "ScratchFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The test room's two textures, in a package written once for the run.
void openTexturePackage() {
    static const bool opened = [] {
        const std::string path = (fuzz::ScratchFolder() / "room.wad").string();
        const std::vector<uint32_t> palette = {0x808080, 0x404040, 0xC0A080};
        std::ofstream(path, std::ios::binary) << packagetest::wad(
            {{"BRICK", 0x43, packagetest::mipTexture("BRICK", 16, 16, palette)},
             {"FLOOR", 0x43, packagetest::mipTexture("FLOOR", 16, 16, palette)}});
        return WAD_Load(path.c_str()) >= 0;
    }();
    (void)opened;
}

void drawFromAFewCameras(int32_t index) {
    const BSPLevel& level = qx::BSPLevels().Records[index];
    // The room's player start, inside its closet, and the centre of the level's first model.
    std::vector<D3DXVECTOR3> places = {{-64, 0, 48}, {232, 0, 48}};
    if (level.ModelCount > 0) {
        const D3DXVECTOR3 centre = level.Models[0].Centre;
        places.push_back({centre.x, centre.y, centre.z});
    }
    for (const D3DXVECTOR3& place : places) {
        bsptest::LookFrom(place.x, place.y, place.z, 1, 0, -0.25f, 4000);
        for (const int32_t useVisibility : {1, 0}) {
            BSPSystem_SetParameters(index, useVisibility, 1, 0);
            fuzz::DrawFrame([index] { BSPSystem_RenderBSP(index); });
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HeadlessDevice();
    openTexturePackage();
    const std::string path = fuzz::WriteScratchInput(data, size, ".bsp");
    if (path.empty())
        return 0;
    const int32_t index = BSPSystem_Create();
    if (BSPSystem_Load(index, path.c_str(), 0, 0, nullptr, 0)) {
        drawFromAFewCameras(index);
        const BSPLevel& level = qx::BSPLevels().Records[index];
        std::vector<int32_t> textures;
        for (int32_t i = 0; i < level.TextureCount; ++i)
            if (level.Textures[i].Id > 0)
                textures.push_back(level.Textures[i].Id);
        std::sort(textures.begin(), textures.end());
        textures.erase(std::unique(textures.begin(), textures.end()), textures.end());
        BSPSystem_Destroy(index);
        for (int32_t id : textures) // so that the texture table does not grow run after run
            TextureFactory_DeleteTexture(id);
    }
    BSPSystem_DestroyAll();
    return 0;
}
