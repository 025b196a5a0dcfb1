#pragma once

// libqxutil32.so, loaded from the program folder, and its exports by name.

#include "EngineCore.h"

#include <string>

namespace torvane::engine::qx {

class QxLibrary {
public:
    // Throws EngineError when the library cannot be loaded.
    explicit QxLibrary(const std::string& programFolder);
    ~QxLibrary();
    QxLibrary(const QxLibrary&) = delete;
    QxLibrary& operator=(const QxLibrary&) = delete;

    // The export, or nullptr when this library has none by that name.
    template <typename Function> Function* Find(const char* name) const {
        return reinterpret_cast<Function*>(FindSymbol(name));
    }
    // The export; throws EngineError naming it when it is missing.
    template <typename Function> Function* Get(const char* name) const {
        return reinterpret_cast<Function*>(GetSymbol(name));
    }

private:
    void* FindSymbol(const char* name) const;
    void* GetSymbol(const char* name) const;
    void* handle_ = nullptr;
};

} // namespace torvane::engine::qx
