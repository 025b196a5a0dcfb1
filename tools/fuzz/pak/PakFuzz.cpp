// A PAK package of arbitrary bytes: opened, and every entry its directory gives extracted to a
// file of the run's, then asked for through Archive_TestPakFile as a level asks for its
// textures and, when that gives a file, loaded as a level texture on the headless device.
#include "world/PakArchives.h"

#include "device/Paths.h"
#include "device/QxDevice.h"
#include "resources/Textures.h"

#include "ByteReader.h"
#include "HeadlessDevice.h"
#include "Image.h"
#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t kLevelKey = 0xFF0000FFu;

struct Entry {
    std::string Name;
    uint64_t Range; // offset and length
};

// The entries the input's directory gives, read here without the library's reader.
std::vector<Entry> directoryEntries(const uint8_t* data, size_t size) {
    d3dx::ByteReader header({data, size});
    header.seek(4);
    const uint32_t start = header.u32(), length = header.u32();
    std::vector<Entry> entries;
    d3dx::ByteReader directory({data, size});
    for (uint32_t at = 0; header.ok() && at + 64 <= length && directory.seek(start + uint64_t(at));
         at += 64) {
        const auto name = directory.bytes(56);
        const uint64_t offset = directory.u32();
        const uint64_t range = offset << 32 | directory.u32();
        if (!directory.ok())
            break;
        entries.push_back({std::string(reinterpret_cast<const char*>(name.data()),
                                       strnlen(reinterpret_cast<const char*>(name.data()), 55)),
                           range});
    }
    return entries;
}

// The picture's size from its first bytes, without decoding it; false when they do not tell.
bool pictureSize(const char* path, uint64_t& width, uint64_t& height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> start(4096);
    in.read(reinterpret_cast<char*>(start.data()), std::streamsize(start.size()));
    start.resize(size_t(in.gcount()));
    d3dx::ByteReader bmp(start);
    if (bmp.u8() == 'B' && bmp.u8() == 'M') { // the reader decodes a bitmap to probe it
        bmp.seek(14);
        const bool core = bmp.u32() == 12;
        width = core ? bmp.u16() : uint32_t(std::abs(bmp.i32()));
        height = core ? bmp.u16() : uint32_t(std::abs(bmp.i32()));
        return bmp.ok();
    }
    uint32_t w = 0, h = 0;
    d3dx::ImageFileFormat format;
    if (!d3dx::probeImage(start, w, h, format))
        return false;
    width = w, height = h;
    return true;
}

// A picture the level would make a texture of; one the picture family would build more than a
// load may of (fuzz::kLoadBudget) is left to the picture targets.
void loadAsLevelTexture(const char* path) {
    uint64_t width = 0, height = 0;
    if (!pictureSize(path, width, height) || width * height * 8 > fuzz::kLoadBudget)
        return;
    qx::TextureFileProblems problems;
    const int32_t id = qx::LoadPackagedPicture(path, kLevelKey, problems);
    if (id && !(qx::UsedTexture(id) && qx::UsedTexture(id)->Texture))
        __builtin_trap(); // an id answered for a texture not made
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The device's own textures; whatever an input adds goes again after it.
    static const int32_t records = (fuzz::HeadlessDevice(), TextureFactory_GetCount());
    const std::string package = fuzz::WriteScratchInput(data, size);
    if (package.empty())
        return 0;
    Archive_OpenPak(package.c_str());
    const std::string out = (fuzz::ScratchFolder() / "extracted").string();
    std::unordered_set<uint64_t> extracted;
    for (const Entry& entry : directoryEntries(data, size)) {
        // Each stored range to a file of the run's once: a caller's every extraction writes.
        std::string name = entry.Name;
        if (extracted.insert(entry.Range).second)
            Archive_ExtractFileTo(name.data(), out.c_str(), 1);
        char path[256];
        std::snprintf(path, sizeof path, "%s", entry.Name.c_str());
        if (Archive_TestPakFile(path) && qx::FileExists(path))
            loadAsLevelTexture(path);
    }
    Archive_RemoveTempFiles();
    Archive_CloseAll();
    for (int32_t id = records; id < TextureFactory_GetCount(); ++id)
        TextureFactory_DeleteTexture(id);
    return 0;
}
