#include "Colour.h"
#include "Paths.h"
#include "QxDevice.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

namespace qx {

int32_t UnpackColor(uint32_t colour, float& red, float& green, float& blue, float& alpha) {
    red = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    green = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    blue = static_cast<float>(colour & 0xFF) / 255.0f;
    alpha = 1.0f;
    return 1;
}

} // namespace qx

int32_t GetDllVersion(int32_t* version, int32_t* revision) {
    if (version)
        *version = 6;
    if (revision)
        *revision = 100;
    return 0;
}

int32_t GetPathDLL(char* destination) {
    if (!destination)
        return 0;
    std::snprintf(destination, 256, "%s", qx::LibraryFilePath().c_str());
    return 1;
}

namespace {

// The named module's own definition of a symbol, or null. dlsym also searches the module's
// dependencies, whose entry points are not the module's to run. The object holding the symbol
// is told by its link map, not by an address: dladdr's dli_fbase (where the object is mapped)
// and the link map's l_addr (its load bias) differ for an object not linked at address 0.
void* ownSymbol(void* module, const char* name) {
    void* symbol = dlsym(module, name);
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info;
    if (!symbol || dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP))
        return nullptr;
    return holder == own ? symbol : nullptr;
}

// Loads a component file by the system's rules for libraries and runs one of its entry points.
// 1 when it ran (whatever it answered); 0 when the file can't be loaded or lacks the entry.
int32_t RunComponentEntry(const char* file, const char* entry, const char* caller) {
    // A null name would hand back the program itself; an empty one names no file.
    if (!file || !*file) {
        AddLog("REGISTRATION : %s : no component file given", caller);
        return 0;
    }
    // A bare name goes to the library search; a path is read the way every loader reads one.
    const bool bare = !std::strpbrk(file, "/\\");
    void* module = dlopen(bare ? file : qx::ResolvePath(file).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        AddLog("REGISTRATION : %s : can't load the component => %s", caller, dlerror());
        return 0;
    }
    auto run = reinterpret_cast<int32_t (*)()>(ownSymbol(module, entry));
    if (!run) {
        AddLog("REGISTRATION : %s : the component has no %s => %s", caller, entry, file);
        dlclose(module);
        return 0;
    }
    run();
    dlclose(module);
    return 1;
}

} // namespace

int32_t CheckEngineRegistration(const char* file) {
    return RunComponentEntry(file, "DllRegisterServer", "CheckEngineRegistration");
}

int32_t DeRegistration(const char* file) {
    return RunComponentEntry(file, "DllUnregisterServer", "DeRegistration");
}

// The classic reciprocal square root with one Newton step: about 0.2 % off, no zero test.
int32_t FastNormalize(D3DXVECTOR3* vector) {
    if (!vector)
        return 0;
    float lengthSquared = vector->x * vector->x + vector->y * vector->y + vector->z * vector->z;
    int32_t bits;
    std::memcpy(&bits, &lengthSquared, sizeof bits);
    bits = 0x5F3759DF - (bits >> 1);
    float inverse;
    std::memcpy(&inverse, &bits, sizeof inverse);
    inverse = inverse * (1.5f - 0.5f * lengthSquared * inverse * inverse);
    vector->x *= inverse;
    vector->y *= inverse;
    vector->z *= inverse;
    return 0;
}

int32_t SetDebugValue(int32_t, int32_t) {
    return 1;
}

int32_t RenderAllDebug() {
    return 1;
}
