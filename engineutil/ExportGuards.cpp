// The library's edge. Every function a family header declares with QX_EXPORT is exported under
// its name through a guard made here from the declaration alone: the guard calls the function,
// and a C++ exception that reaches it (memory running out in a container, say) goes no further.
// It writes one log line and the export answers its failure value, from the export's row in
// ExportResults.inc. The forced unwind of a thread being cancelled is no such exception: it
// passes on, so the thread ends as it would without the library. The export of a name is an
// indirect function whose resolver hands the dynamic linker the guard, so no signature is
// written twice; ExportList.cmake lists the names when the library is built.
#include "ExportResults.h"
#include "QxExportHeaders.h"
#include "device/Log.h"

#include <cxxabi.h>

#include <cstdarg>
#include <exception>
#include <new>
#include <type_traits>

#include "ExportResults.inc"

namespace {

// Not noexcept: the log's file is a cancellation point, and a cancellation met there unwinds on.
void reportStopped(const char* name, const char* why) {
    AddLog("QXUTIL62 : %s stopped: %s", name, why);
}

template <auto Export, const char* Name> struct Guard;
template <class Result, class... Arguments, Result (*Export)(Arguments...), const char* Name>
struct Guard<Export, Name> {
    static_assert(qx::kHasResults<Export>, "an export needs its row in ExportResults.inc");
    using Row = qx::ExportResults<Export>;
    static constexpr bool kCannotFail = Row::kAnswers == qx::Answers::Anything;
    static_assert(std::is_same_v<decltype(Row::kFailure), const qx::NoFailure> ==
                      (kCannotFail || std::is_void_v<Result>),
                  "a failure value for each export with a result it can fail to give");

    // An export that answers whatever it is given or computes has no answer left for a
    // failure: it promises not to throw.
    static Result Call(Arguments... arguments) noexcept(kCannotFail) {
        if constexpr (kCannotFail) {
            return Export(arguments...);
        } else {
            try {
                return Export(arguments...);
            } catch (abi::__forced_unwind&) {
                throw;
            } catch (const std::bad_alloc&) {
                reportStopped(Name, "out of memory");
            } catch (const std::exception& e) {
                reportStopped(Name, e.what());
            } catch (...) {
                reportStopped(Name, "an exception");
            }
            if constexpr (!std::is_void_v<Result>)
                return static_cast<Result>(Row::kFailure);
        }
    }
};

// AddLog takes printf's arguments, which no guard can pass on: its own passes them as a list.
template <const char* Name> struct Guard<&::AddLog, Name> {
    static int32_t Call(const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        int32_t result = qx::ExportResults<&::AddLog>::kFailure;
        try {
            result = qx::AddLogArguments(format, arguments);
        } catch (abi::__forced_unwind&) { // the log file's open and write are cancellation points
            va_end(arguments);
            throw;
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
