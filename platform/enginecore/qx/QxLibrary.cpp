#include "QxLibrary.h"

#include <dlfcn.h>
#include <filesystem>

namespace torvane::engine::qx {

QxLibrary::QxLibrary(const std::string& programFolder) {
    const std::string path = (std::filesystem::path(programFolder) / "libqxutil32.so").string();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        throw EngineError("cannot load " + path + ": " + (reason ? reason : "unknown reason"));
    }
}

QxLibrary::~QxLibrary() {
    if (handle_) dlclose(handle_);
}

void* QxLibrary::FindSymbol(const char* name) const { return dlsym(handle_, name); }

void* QxLibrary::GetSymbol(const char* name) const {
    void* symbol = dlsym(handle_, name);
    if (!symbol) throw EngineError(std::string("the engine library has no ") + name);
    return symbol;
}

} // namespace torvane::engine::qx
