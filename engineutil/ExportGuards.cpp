// The library's edge. Every function a family header declares with QX_EXPORT is exported under
// its name through a guard made here from the declaration alone: the guard calls the function,
// and a C++ exception that reaches it (memory running out in a container, say) goes no further.
// It writes one log line and the export answers its failure value: 0 (or null), -1 where the
// export's documented failure is -1, E_OUTOFMEMORY for an HRESULT. The export of a name is an
// indirect function whose resolver hands the dynamic linker the guard, so no signature is
// written twice; ExportList.cmake lists the names when the library is built.
#include "device/Log.h"
#include "device/QxDevice.h"
#include "models/Entities.h"
#include "resources/Materials.h"
#include "world/BspLevels.h"
#include "world/MovieCapture.h"
#include "world/TextMaps.h"

#include <cstdarg>
#include <exception>
#include <new>
#include <type_traits>

namespace {

void reportStopped(const char* name, const char* why) noexcept {
    AddLog("QXUTIL62 : %s stopped: %s", name, why);
}

// What an export answers when its function threw.
template <class Result, class... Arguments>
constexpr Result valueInitialised(Result (*)(Arguments...)) {
    return Result{};
}
template <auto Export> constexpr auto kFailure = valueInitialised(Export);
template <> constexpr int32_t kFailure<&::Scene_CreateEntity> = -1;
template <> constexpr int32_t kFailure<&::Entity_DuplicateActor> = -1;
template <> constexpr int32_t kFailure<&::Entity_GetEntityIDByName> = -1;
template <> constexpr int32_t kFailure<&::Entity_GetAnimationIndexByName> = -1;
template <> constexpr int32_t kFailure<&::Entity_SetAnimationByName> = -1;
template <> constexpr int32_t kFailure<&::Entity_IsVisible> = -1;
template <> constexpr int32_t kFailure<&::Entity_SetKeyFrame> = -1;
template <> constexpr int32_t kFailure<&::Entity_GetKeyFrame> = -1;
template <> constexpr int32_t kFailure<&::MaterialFactory_CreateMaterial> = -1;
template <> constexpr int32_t kFailure<&::MaterialFactory_CreateMaterial2> = -1;
template <> constexpr int32_t kFailure<&::MaterialFactory_DuplicateMaterial> = -1;
template <> constexpr int32_t kFailure<&::MaterialFactory_CreateQuickMaterial> = -1;
template <> constexpr int32_t kFailure<&::MaterialFactory_CreateLightMaterial> = -1;
template <> constexpr int32_t kFailure<&::BSPSystem_Create> = -1;
template <> constexpr int32_t kFailure<&::D3_FindMaterial> = -1;
template <> constexpr HRESULT kFailure<&::QXSystem_CreateDevice> = E_OUTOFMEMORY;
template <> constexpr HRESULT kFailure<&::System_OpenMovie> = E_OUTOFMEMORY;
template <> constexpr HRESULT kFailure<&::System_SaveMovieFrame> = E_OUTOFMEMORY;
template <> constexpr HRESULT kFailure<&::VideoSystem_AddFrame> = E_OUTOFMEMORY;

template <auto Export, const char* Name> struct Guard;
template <class Result, class... Arguments, Result (*Export)(Arguments...), const char* Name>
struct Guard<Export, Name> {
    static Result Call(Arguments... arguments) noexcept {
        try {
            return Export(arguments...);
        } catch (const std::bad_alloc&) {
            reportStopped(Name, "out of memory");
        } catch (const std::exception& e) {
            reportStopped(Name, e.what());
        } catch (...) {
            reportStopped(Name, "an exception");
        }
        if constexpr (!std::is_void_v<Result>)
            return kFailure<Export>;
    }
};

// AddLog takes printf's arguments, which no guard can pass on: its own passes them as a list.
template <const char* Name> struct Guard<&::AddLog, Name> {
    static int32_t Call(const char* format, ...) noexcept {
        va_list arguments;
        va_start(arguments, format);
        int32_t result = 0;
        try {
            result = qx::AddLogArguments(format, arguments);
        } catch (...) { // the log takes no memory; the rule holds all the same
        }
        va_end(arguments);
        return result;
    }
};

} // namespace

// The export `name`: an indirect function resolved, when the library is loaded, to its guard.
#define QX_GUARD(name)                                                                             \
    namespace {                                                                                    \
    constexpr char kName_##name[] = #name;                                                         \
    }                                                                                              \
    extern "C" decltype(&::name) qx_guard_of_##name() {                                            \
        return &Guard<&::name, kName_##name>::Call;                                                \
    }                                                                                              \
    namespace qx_exports {                                                                         \
    decltype(::name) name __asm__(#name)                                                           \
        __attribute__((ifunc("qx_guard_of_" #name), visibility("default")));                       \
    }

#include "QxExportList.inc"
