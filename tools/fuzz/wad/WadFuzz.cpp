// A WAD3 package of arbitrary bytes: opened, and the texture of every name its directory gives
// read and uploaded on the headless device, as a level asks for its textures. Every texture a
// load answers holds a texture; a name that gives none leaves no record.
#include "world/WadPackages.h"

#include "device/QxDevice.h"
#include "resources/Textures.h"

#include "ByteReader.h"
#include "HeadlessDevice.h"
#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The names the input's directory gives, read here without the library's reader.
std::vector<std::string> directoryNames(const uint8_t* data, size_t size) {
    d3dx::ByteReader header({data, size});
    header.seek(4);
    const uint32_t count = header.u32(), offset = header.u32();
    std::vector<std::string> names;
    d3dx::ByteReader directory({data, size});
    for (uint32_t i = 0; header.ok() && i < count && directory.seek(offset + 32 * uint64_t(i) + 16);
         ++i) {
        const auto name = directory.bytes(16);
        if (!directory.ok())
            break;
        names.emplace_back(reinterpret_cast<const char*>(name.data()),
                           strnlen(reinterpret_cast<const char*>(name.data()), 15));
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The device's own textures; whatever an input adds goes again after it.
    static const int32_t records = (fuzz::HeadlessDevice(), TextureFactory_GetCount());
    const std::string path = fuzz::WriteScratchInput(data, size);
    if (path.empty())
        return 0;
    WAD_Load(path.c_str());
    for (const std::string& name : directoryNames(data, size)) {
        const int32_t id = WAD_LoadTextureFromWAD(name.c_str(), D3DFMT_A8R8G8B8);
        if (id && !(qx::UsedTexture(id) && qx::UsedTexture(id)->Texture))
            __builtin_trap(); // an id answered for a texture not made
    }
    for (int32_t id = records; id < TextureFactory_GetCount(); ++id)
        if (qx::UsedTexture(id) && !qx::UsedTexture(id)->Texture)
            __builtin_trap(); // a record left without its texture
    WAD_CloseAll();
    for (int32_t id = records; id < TextureFactory_GetCount(); ++id)
        TextureFactory_DeleteTexture(id);
    return 0;
}
