#include "device/Colour.h"
#include "device/Paths.h"
#include "device/QxDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(FastNormalizeTest, IsWithinAFifthOfAPercent) {
    D3DXVECTOR3 vector(3.0f, 0.0f, 4.0f);
    EXPECT_EQ(FastNormalize(&vector), 0);
    EXPECT_NEAR(vector.x, 0.6f, 0.6f * 0.002f);
    EXPECT_EQ(vector.y, 0.0f);
    EXPECT_NEAR(vector.z, 0.8f, 0.8f * 0.002f);
}

TEST(UnpackColorTest, SplitsRedGreenBlueAndIgnoresAlpha) {
    float red, green, blue, alpha;
    EXPECT_EQ(qx::UnpackColor(0x80FF8000u, red, green, blue, alpha), 1);
    EXPECT_FLOAT_EQ(red, 1.0f);
    EXPECT_FLOAT_EQ(green, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(blue, 0.0f);
    EXPECT_FLOAT_EQ(alpha, 1.0f);
}

TEST(FrameExportsTest, VersionPathAndRegistration) {
    int32_t version = 0, revision = 0;
    EXPECT_EQ(GetDllVersion(&version, &revision), 0);
    EXPECT_EQ(version, 6);
    EXPECT_EQ(revision, 100);

    char path[256];
    EXPECT_EQ(GetPathDLL(path), 1);
    EXPECT_EQ(path, qx::LibraryFilePath().substr(0, 255));
    EXPECT_EQ(path[0], '/');

    EXPECT_EQ(CheckEngineRegistration("/usr/lib/x86_64-linux-gnu/libc.so.6"), 0);
    EXPECT_EQ(DeRegistration("quenyx3d.dll"), 0);
    EXPECT_EQ(SetDebugValue(1, 2), 1);
    EXPECT_EQ(RenderAllDebug(), 1);
}

// Each call loads the component file, runs the one entry point it names and unloads the file
// again; a file that can't be loaded or lacks the entry point (even when a library it links
// has it) gives 0 and runs nothing.
TEST(ComponentRegistrationTest, RunsTheNamedEntryPointOfTheFile) {
    std::string windowsPath = COMPONENT_WITH_ENTRIES;
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    const std::string notALibrary = std::string(TORVANE_SOURCE_DIR) + "/CMakeLists.txt";
    struct Case {
        const char* What;
        int32_t (*Call)(const char*);
        const char* File;
        int32_t Result;
        const char* Ran;
    };
    const Case cases[] = {
        {"register (its failure code still counts as run)", CheckEngineRegistration,
         COMPONENT_WITH_ENTRIES, 1, "DllRegisterServer"},
        {"unregister", DeRegistration, COMPONENT_WITH_ENTRIES, 1, "DllUnregisterServer"},
        {"path written the Windows way", CheckEngineRegistration, windowsPath.c_str(), 1,
         "DllRegisterServer"},
        {"register without the entry point", CheckEngineRegistration, COMPONENT_WITHOUT_ENTRIES, 0,
         ""},
        {"unregister without the entry point", DeRegistration, COMPONENT_WITHOUT_ENTRIES, 0, ""},
        {"register: only a dependency has the entry point", CheckEngineRegistration,
         COMPONENT_LINKING_ENTRIES, 0, ""},
        {"unregister: only a dependency has the entry point", DeRegistration,
         COMPONENT_LINKING_ENTRIES, 0, ""},
        {"missing file", CheckEngineRegistration, "/nonexistent/component.so", 0, ""},
        {"not a library", DeRegistration, notALibrary.c_str(), 0, ""},
        {"no file named", CheckEngineRegistration, nullptr, 0, ""},
        {"empty name", DeRegistration, "", 0, ""},
    };
    for (const Case& c : cases) {
        unsetenv("QX_COMPONENT_RAN");
        EXPECT_EQ(c.Call(c.File), c.Result) << c.What;
        const char* ran = std::getenv("QX_COMPONENT_RAN");
        EXPECT_STREQ(ran ? ran : "", c.Ran) << c.What;
        for (const char* file :
             {COMPONENT_WITH_ENTRIES, COMPONENT_WITHOUT_ENTRIES, COMPONENT_LINKING_ENTRIES})
            EXPECT_EQ(dlopen(file, RTLD_NOW | RTLD_NOLOAD), nullptr)
                << c.What << ": still loaded " << file;
    }
}

} // namespace
