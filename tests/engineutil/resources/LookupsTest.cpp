// Lookups by name in the resource families and the viewports, each scenario checked against a
// scan (LookupScenarios.h): textures by name, by file and by both, materials (whose free
// records keep their names), lights, texture fonts and viewports.
#include "resources/Fonts.h"
#include "resources/Lights.h"
#include "resources/Materials.h"
#include "resources/Textures.h"

#include "LibraryFixture.h"
#include "LookupScenarios.h"
#include "WindowRegistry.h"

#include <vector>

namespace {

using lookups::Family;

int32_t noneAsMinusOne(int32_t id) {
    return id > 0 ? id : -1;
}

// A texture as the loaders that fill a record themselves make one.
int32_t makeTexture(const std::string& name, const std::string& file) {
    const int32_t id = TextureFactory_GetNewTextureId();
    if (id < 1)
        return -1;
    TextureSlot& slot = qx::TheTextures.Textures.Records[id];
    qx::CopyText(slot.Name, name.c_str());
    qx::CopyText(slot.FileName, file.c_str());
    slot.Used = 1;
    return id;
}

struct Case {
    const char* Name;
    bool NeedsDevice;
    void (*Reset)();
    Family (*Make)(std::vector<HWND>& windows);
};

const Case kCases[] = {
    {"TexturesByName", false, [] { TextureFactory_Initialize(); },
     [](std::vector<HWND>&) {
         return Family{"textures by name",
                       true,
                       false,
                       1,
                       [](const std::string& n) { return makeTexture(n, "pic.bmp"); },
                       [](int32_t id) { TextureFactory_DeleteTexture(id); },
                       [](int32_t id, const std::string& n) {
                           return TextureFactory_SetTextureName(id, n.c_str()) == 1;
                       },
                       [](const std::string& n) {
                           return noneAsMinusOne(TextureFactory_GetTextureIDByName(n.c_str()));
                       }};
     }},
    {"TexturesByFile", false, [] { TextureFactory_Initialize(); },
     [](std::vector<HWND>&) {
         return Family{"textures by file",
                       true,
                       false,
                       1,
                       [](const std::string& n) { return makeTexture("texture", n); },
                       [](int32_t id) { TextureFactory_DeleteTexture(id); },
                       nullptr,
                       [](const std::string& n) {
                           return noneAsMinusOne(TextureFactory_GetTextureIDByFilename(n.c_str()));
                       }};
     }},
    // One picture under many names: the lookup by name and file walks the records of a name.
    {"TexturesByNameAndFile", false, [] { TextureFactory_Initialize(); },
     [](std::vector<HWND>&) {
         return Family{"textures by name and file",
                       true,
                       false,
                       1,
                       [](const std::string& n) { return makeTexture(n, "pic.bmp"); },
                       [](int32_t id) { TextureFactory_DeleteTexture(id); },
                       [](int32_t id, const std::string& n) {
                           return TextureFactory_SetTextureName(id, n.c_str()) == 1;
                       },
                       [](const std::string& n) {
                           return noneAsMinusOne(
                               TextureFactory_IsAlreadyLoaded(n.c_str(), "PIC.bmp"));
                       }};
     }},
    {"Materials", false, [] { MaterialFactory_Initialize(); },
     [](std::vector<HWND>&) {
         return Family{
             "materials",
             true,
             true,
             1,
             [](const std::string& n) { return MaterialFactory_CreateMaterial(n.c_str()); },
             [](int32_t id) { MaterialFactory_DeleteMaterial(id); },
             [](int32_t id, const std::string& n) {
                 return MaterialFactory_SetName(id, n.c_str()) == 1;
             },
             [](const std::string& n) {
                 return noneAsMinusOne(MaterialFactory_GetMaterialFromName(n.c_str()));
             }};
     }},
    {"Lights", true, [] { LightFactory_Unload(); },
     [](std::vector<HWND>&) {
         return Family{
             "lights",
             true,
             false,
             1,
             [](const std::string& n) { return LightFactory_CreateLight(nullptr, n.c_str(), 1); },
             [](int32_t id) { LightFactory_DeleteLight(id); },
             [](int32_t id, const std::string& n) {
                 return LightFactory_SetLightName(id, n.c_str()) == 1;
             },
             [](const std::string& n) {
                 return noneAsMinusOne(LightFactory_GetLightIDByName(n.c_str()));
             }};
     }},
    // Font 0 is both the first font and the answer for none.
    {"TextureFonts", true, [] { TextureFont_Unload(); },
     [](std::vector<HWND>&) {
         return Family{"texture fonts",
                       true,
                       false,
                       0,
                       [](const std::string& n) {
                           return TextureFont_Create(n.c_str(), "DejaVu Sans", 8, 0);
                       },
                       nullptr,
                       nullptr,
                       [](const std::string& n) {
                           const int32_t id = TextureFont_GetFontFromName(n.c_str());
                           const FontSlot* first = qx::TheFonts.Fonts.InUse(0);
                           return id == 0 && !(first && strcasecmp(first->Name, n.c_str()) == 0)
                                      ? -1
                                      : id;
                       }};
     }},
    // Viewport 0 is the device's own, named Viewport0.
    {"Viewports", true,
     [] {
         Viewport_UnloadAll();
         Viewport_Initialize();
     },
     [](std::vector<HWND>& windows) {
         return Family{
             "viewports",
             true,
             false,
             1,
             [&windows](const std::string& n) {
                 windows.push_back(d3d8gl::RegisterWindow(16, 16));
                 return Viewport_Create(windows.back(), 0, n.c_str());
             },
             [](int32_t id) { Viewport_Destroy(id); },
             [](int32_t id, const std::string& n) { return Viewport_SetName(id, n.c_str()) == 1; },
             [](const std::string& n) {
                 return noneAsMinusOne(Viewport_GetViewportByName(n.c_str()));
             }};
     }},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

class Lookups : public LibraryTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        ReleaseAll();
        for (HWND w : windows)
            d3d8gl::UnregisterWindow(w);
        LibraryTest::TearDown();
    }
    std::vector<HWND> windows;
};

TEST_P(Lookups, AnswerAsAScanOfTheTable) {
    if (GetParam().NeedsDevice)
        REQUIRE_DEVICE();
    const Family family = GetParam().Make(windows);
    for (const lookups::Scenario& scenario : lookups::Scenarios()) {
        GetParam().Reset();
        lookups::Run(family, scenario);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, Lookups, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
