// Plays the engine core: loads libqxutil32.so, makes the device through the exports, clears
// viewports on several windows and reads the frames back from the windows' sinks.
#include "D3D8.h"
#include "WindowRegistry.h"
#include "WindowedParameters.h"

#include "FailingAllocations.h"
#include "QxLibrary.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using torvane::test::QxLibrary;

// What a window's sink last received: size and the middle pixel.
struct ShownFrame {
    int width = 0;
    int height = 0;
    uint32_t middle = 0;
    int frames = 0;
};

TEST(LibraryExportsTest, OnlyTheFlatExportsAreVisible) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (const char* name : {"StartLog",
                             "AddLog",
                             "QXSystem_CreateDevice",
                             "SetDevice",
                             "ShutDownDevice",
                             "Viewport_Clear",
                             "Viewport_Present",
                             "QXUtils_ScreenShot",
                             "GetDllVersion",
                             "TextureFactory_StartRender",
                             "TextureFactory_WriteFrameRate",
                             "TextureFont_Render",
                             "NormalFont_Create",
                             "Screen2D_End",
                             "TextureFactory_CreateBumpMap",
                             "Terrain_Generate",
                             "Terrain_GetHeight",
                             "Terrain_RayPickingAll",
                             "AStar_FindPath",
                             "Terrain_LoadFromHeightData",
                             "CheckEngineRegistration",
                             "DeRegistration"})
        EXPECT_NE(library.Find(name), nullptr) << name;
    for (const char* name : {"ResizeBlock", "_ZN2qx11ResizeBlockEPPvmm", "_ZN2qx10FileExistsEPKc",
                             "_ZN2qx7TheLogE", "_ZN2qx12TheViewportsE", "OutputDebugStringA",
                             "CreateDIBSection", "_Z17OutputDebugStringAPKc"})
        EXPECT_EQ(library.Find(name), nullptr) << name;
}

// The functions a shared library exports, from its dynamic symbol table: name and ELF type.
std::map<std::string, unsigned> ExportedFunctions(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, unsigned> functions;
    if (image.size() < sizeof(Elf64_Ehdr))
        return functions;
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, image.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr names = section(symbols.sh_link);
        for (size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + symbols.sh_offset + k * sizeof symbol,
                        sizeof symbol);
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF ||
                ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT ||
                (type != STT_FUNC && type != STT_GNU_IFUNC))
                continue;
            functions[image.data() + names.sh_offset + symbol.st_name] = type;
        }
    }
    return functions;
}

// The names the family headers declare with QX_EXPORT.
std::set<std::string> DeclaredExports() {
    std::set<std::string> names;
    const std::regex declaration(R"(^QX_EXPORT [^(]*?\b([A-Za-z_]\w*)\s*\()");
    for (const char* family : {"device", "resources", "models", "world"})
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path(TORVANE_SOURCE_DIR) / "engineutil" / family)) {
            if (entry.path().extension() != ".h")
                continue;
            std::ifstream header(entry.path());
            std::smatch found;
            for (std::string line; std::getline(header, line);)
                if (std::regex_search(line, found, declaration))
                    names.insert(found[1]);
        }
    return names;
}

// Every function the library exports is one a family header declares, and reaches it through
// the guard that stops exceptions at the edge (an indirect function resolved to the guard);
// every declared one is exported.
TEST(LibraryExportsTest, EveryExportGoesThroughTheGuard) {
    const std::map<std::string, unsigned> exported = ExportedFunctions(QXUTIL_LIBRARY);
    const std::set<std::string> declared = DeclaredExports();
    ASSERT_GT(declared.size(), 400u);
    for (const auto& [name, type] : exported) {
        EXPECT_EQ(type, unsigned(STT_GNU_IFUNC)) << name << " is exported without the guard";
        EXPECT_TRUE(declared.count(name)) << name << " is exported but declared nowhere";
    }
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    for (const std::string& name : declared) {
        EXPECT_TRUE(exported.count(name)) << name << " is declared but not exported";
        EXPECT_NE(library.Find(name.c_str()), nullptr) << name;
    }
}

// An exception that reaches an export's edge (here memory running out in a text map's and a
// material's containers, which these exports do not catch) stops there: one line in the log and
// the export's failure value, 0 for D3_Load, -1 for D3_FindMaterial; with the memory they work.
TEST(LibraryExportsTest, AnExceptionStopsAtTheEdgeWithOneLineAndTheFailureValue) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    torvane::test::TempProgramFolder folder;
    library.Get<int32_t(const char*)>("StartLog")((folder / "engine.log").string().c_str());
    std::ifstream seed(std::filesystem::path(TORVANE_SOURCE_DIR) / "tests/data/textmap/seed.proc");
    folder.write("map.proc", std::string((std::istreambuf_iterator<char>(seed)),
                                         std::istreambuf_iterator<char>()));
    const std::string map = (folder / "map.proc").string(), directory = folder.path().string();
    auto load = library.Get<int32_t(const char*, const char*)>("D3_Load");
    auto findMaterial = library.Get<int32_t(const char*, const char*)>("D3_FindMaterial");
    const struct {
        const char* Name;
        std::function<int32_t()> Call;
        int32_t Failure;
    } exports[] = {
        {"D3_Load", [&] { return load(map.c_str(), directory.c_str()); }, 0},
        {"D3_FindMaterial",
         [&] {
             return findMaterial("textures/a material named past any short string",
                                 directory.c_str());
         },
         -1},
    };
    for (const auto& e : exports) {
        const std::string line = std::string("QXUTIL62 : ") + e.Name + " stopped: out of memory";
        auto lines = [&] {
            const std::string log = folder.read("engine.log");
            size_t count = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++count;
            return count;
        };
        int32_t result = 0;
        size_t seen = lines(), stopped = 0;
        const int64_t allocations =
            torvane::test::FailEachAllocation([&] { result = e.Call(); },
                                              [&](int64_t nth) {
                                                  // A failure the export's own code copes with
                                                  // leaves it working, and no line.
                                                  const bool atTheEdge = result == e.Failure;
                                                  EXPECT_EQ(lines(), seen + (atTheEdge ? 1 : 0))
                                                      << e.Name << ", allocation " << nth;
                                                  stopped += atTheEdge;
                                                  seen = lines();
                                                  return !::testing::Test::HasFailure();
                                              });
        EXPECT_NE(result, e.Failure) << e.Name << " with the memory";
        EXPECT_GT(allocations, 0) << e.Name;
        EXPECT_GT(stopped, 0u) << e.Name << ": no exception reached the edge";
    }
}

TEST(LibraryExportsTest, TheEngineCoreDrawsFramesThroughTheExports) {
    QxLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d)
        GTEST_SKIP() << "no OpenGL context for the Direct3D-8-style layer";

    torvane::test::TempProgramFolder folder;
    std::string logPath = (folder / "engine.log").string();
    library.Get<int32_t(const char*)>("StartLog")(logPath.c_str());
    library.Get<int32_t()>("StartErrorHandler")();

    std::map<HWND, ShownFrame> shown;
    auto sink = [&shown](HWND window, const d3d8gl::FrameView& frame) {
        ShownFrame& record = shown[window];
        record.width = frame.width;
        record.height = frame.height;
        record.middle = frame.pixels[(frame.height / 2) * frame.width + frame.width / 2] & 0xFFFFFF;
        ++record.frames;
    };
    HWND mainWindow = d3d8gl::RegisterWindow(802, 585);
    HWND toolWindow = d3d8gl::RegisterWindow(256, 128);
    d3d8gl::SetFrameSink(mainWindow, sink);
    d3d8gl::SetFrameSink(toolWindow, sink);

    D3DPRESENT_PARAMETERS parameters = torvane::test::WindowedParameters(mainWindow, 802, 585);
    IDirect3DDevice8* device = nullptr;
    auto createDevice =
        library.Get<HRESULT(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                            IDirect3DDevice8**, IDirect3D8**)>("QXSystem_CreateDevice");
    ASSERT_EQ(createDevice(0, D3DDEVTYPE_HAL, mainWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                           &parameters, &device, &direct3d),
              D3D_OK);

    auto create = library.Get<int32_t(HWND, int32_t, const char*)>("Viewport_Create");
    auto setBackground = library.Get<int32_t(int32_t, D3DCOLOR)>("Viewport_SetBackground");
    auto clear = library.Get<int32_t(int32_t, int32_t)>("Viewport_Clear");
    auto present = library.Get<int32_t(int32_t, HWND)>("Viewport_Present");
    int32_t tool = create(toolWindow, 0, "Tool");
    ASSERT_EQ(tool, 1);
    setBackground(0, 0xFFC08040);
    setBackground(tool, 0xFF4080C0);
    for (int frame = 0; frame < 3; ++frame) {
        for (int32_t index : {0, tool}) {
            EXPECT_EQ(clear(index, 0), 1);
            EXPECT_EQ(present(index, static_cast<HWND>(-1)), 0);
        }
    }
    EXPECT_EQ(shown[mainWindow].frames, 3);
    EXPECT_EQ(shown[mainWindow].width, 802);
    EXPECT_EQ(shown[mainWindow].height, 585);
    EXPECT_EQ(shown[mainWindow].middle, 0xC08040u);
    EXPECT_EQ(shown[toolWindow].frames, 3);
    EXPECT_EQ(shown[toolWindow].width, 256);
    EXPECT_EQ(shown[toolWindow].middle, 0x4080C0u);

    EXPECT_EQ(library.Get<int32_t()>("ReleaseAll")(), 1);
    device->Release();
    EXPECT_EQ(library.Get<int32_t()>("ShutDownDevice")(), 0);
    library.Get<int32_t()>("EndErrorHandler")();
    direct3d->Release();

    std::string log = folder.read("engine.log");
    EXPECT_NE(log.find("| VIEWPORT MANAGER : Main viewport initialized (802x585)\n"),
              std::string::npos);
    EXPECT_NE(log.find("| QUENYX 3D : Successfully unloaded !\n"), std::string::npos);
}

} // namespace
