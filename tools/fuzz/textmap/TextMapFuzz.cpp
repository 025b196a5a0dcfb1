// A text map with its .mtr materials and pictures, all from one input, loaded on the headless
// device and drawn from a few cameras; then a material looked up by name and one made anew.
//
// The input is the map text, then any number of files, each after a line "@@" and its name
// (relative to the map's folder):
//     model { "_area0" 1 { "wall" 3 3 ( ... ) ... }
//     @@materials/walls.mtr
//     wall { diffusemap textures/wall.tga }
//     @@textures/wall.tga
//     <picture bytes>
// An input that gives no .mtr file is also the material text itself, so that plain bytes reach
// the material reading too.
#include "world/TextMaps.h"

#include "device/DeviceState.h"
#include "device/QxDevice.h"
#include "models/Culling.h"
#include "resources/Textures.h"

#include "HeadlessDevice.h"
#include "ScratchFiles.h"

#include "D3DXMath.h"
#include "Image.h"

#include <strings.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFileMark = "\n@@";
constexpr size_t kMostFiles = 16;
// Pictures the device would make larger than this are not written: their cost is the picture
// readers' (fuzz_images), not the text map's.
constexpr uint64_t kMostPixels = uint64_t(1) << 20;

struct File {
    std::string Name;
    std::string_view Bytes;
};

bool endsWith(const std::string& name, const char* ending) {
    const size_t length = std::char_traits<char>::length(ending);
    return name.size() >= length && strcasecmp(name.c_str() + name.size() - length, ending) == 0;
}

// A name that stays inside the map's folder: plain characters, no "..", no leading "/".
bool safeName(const std::string& name) {
    if (name.empty() || name.size() > 96 || name.front() == '/' || name.find("..") != name.npos)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' &&
            c != '/')
            return false;
    return true;
}

bool pictureFits(const File& file) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.Bytes.data());
    if (endsWith(file.Name, "pcx")) {
        if (file.Bytes.size() < 12)
            return true;
        const auto side = [&](size_t low, size_t high) { // as the reader takes it: 16 bits signed
            const auto at = [&](size_t i) {
                return int32_t(int16_t(bytes[i] | bytes[i + 1] << 8));
            };
            return uint64_t(std::abs(at(high) - at(low)) + 1);
        };
        return side(4, 8) * side(6, 10) <= kMostPixels;
    }
    uint32_t width = 0, height = 0;
    d3dx::ImageFileFormat format;
    return !d3dx::probeImage({bytes, file.Bytes.size()}, width, height, format) ||
           uint64_t(width) * height <= kMostPixels;
}

// The map text, and the files after it.
std::string_view split(std::string_view input, std::vector<File>& files) {
    size_t mark = input.find(kFileMark);
    const std::string_view map = input.substr(0, mark);
    while (mark != std::string_view::npos && files.size() < kMostFiles) {
        const size_t nameStart = mark + kFileMark.size();
        const size_t nameEnd = std::min(input.find('\n', nameStart), input.size());
        mark = input.find(kFileMark, nameEnd);
        const size_t end = std::min(mark, input.size());
        files.push_back(
            {std::string(input.substr(nameStart, nameEnd - nameStart)),
             input.substr(std::min(nameEnd + 1, end), end - std::min(nameEnd + 1, end))});
    }
    return map;
}

void write(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes the map and its files into a fresh folder; the map's path.
std::string writeMap(const std::filesystem::path& folder, std::string_view input) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder / "materials", ignored);
    std::vector<File> files;
    const std::string_view map = split(input, files);
    bool materials = false;
    for (const File& file : files) {
        if (!safeName(file.Name) || !pictureFits(file))
            continue;
        materials = materials || endsWith(file.Name, ".mtr");
        write(folder / file.Name, file.Bytes);
    }
    if (!materials)
        write(folder / "materials" / "map.mtr", map);
    write(folder / "area.proc", map);
    return (folder / "area.proc").string();
}

// Every surface of every model that the frustum lets through, drawn as the engine core draws
// them, from near, from afar and from behind.
void drawFromCameras() {
    IDirect3DDevice8* device = qx::CurrentDevice();
    if (!device)
        return;
    const D3DXVECTOR3 eyes[] = {{0, 0, -4}, {300, 200, -900}, {0, 0, 50}};
    for (const D3DXVECTOR3& eye : eyes) {
        D3DXMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        const D3DXVECTOR3 at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.0f, 0.5f, 2000.0f);
        ComputeClipPlanes(nullptr, &view, &projection);
        fuzz::DrawFrame([&] {
            device->SetTransform(D3DTS_WORLD, &world);
            device->SetTransform(D3DTS_VIEW, &view);
            device->SetTransform(D3DTS_PROJECTION, &projection);
            device->SetVertexShader(kD3VertexFvf);
            D3_RenderAll();
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HeadlessDevice();
    if (fuzz::ScratchFolder().empty())
        return 0;
    const std::filesystem::path folder = fuzz::ScratchFolder() / "textmap";
    const std::string map = writeMap(folder, {reinterpret_cast<const char*>(data), size});
    const std::string directory = folder.string() + "/";
    if (D3_Load(map.c_str(), directory.c_str()) == 1) {
        drawFromCameras();
        if (!qx::TheTextMaps.Materials.empty())
            D3_FindMaterial(qx::TheTextMaps.Materials.front().Name.c_str(), directory.c_str());
        D3_FindMaterial("fuzz/a material of its own", directory.c_str());
    }
    qx::ReleaseTextMaps();
    TextureFactory_UnloadAll();
    return 0;
}
