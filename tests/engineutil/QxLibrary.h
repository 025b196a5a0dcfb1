#pragma once

// libqxutil32.so loaded as the engine core loads it, its exports found by name.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace torvane::test {

class QxLibrary {
public:
    QxLibrary() : handle_(dlopen(QXUTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~QxLibrary() {
        if (handle_)
            dlclose(handle_);
    }
    QxLibrary(const QxLibrary&) = delete;
    QxLibrary& operator=(const QxLibrary&) = delete;

    bool Loaded() const { return handle_ != nullptr; }
    void* Find(const char* name) const { return dlsym(handle_, name); }

    template <typename Function> Function* Get(const char* name) const {
        auto* function = reinterpret_cast<Function*>(Find(name));
        if (!function)
            ADD_FAILURE() << "missing export " << name;
        return function;
    }

private:
    void* handle_;
};

} // namespace torvane::test
