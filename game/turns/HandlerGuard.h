#pragma once

// Event handlers of the in-game windows run under a guard: a failure is logged
// and the window stays usable, instead of an exception leaving the event loop.

#include <QtGlobal>
#include <exception>

namespace torvane::turns {

template <class Step> void Guarded(const char* handler, Step&& step) {
    try {
        step();
    } catch (const std::exception& failure) {
        qWarning("%s: %s", handler, failure.what());
    } catch (...) {
        qWarning("%s: unknown failure", handler);
    }
}

} // namespace torvane::turns
