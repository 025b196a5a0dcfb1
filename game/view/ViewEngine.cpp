/*
 * Makes the view's engine with the maker set by SetEngineMaker, or with the Qx library from the
 * program folder when none is set.
 */
#include "ViewEngine.h"

#include "ProgramFolder.h"

namespace torvane {

namespace {
EngineMaker& Maker() {
    static EngineMaker maker;
    return maker;
}
} // namespace

void SetEngineMaker(EngineMaker maker) { Maker() = std::move(maker); }

std::shared_ptr<engine::EngineFactory> MakeEngine() {
    if (Maker()) return Maker()();
    return engine::MakeQxEngineFactory(ProgramFolder().string());
}

} // namespace torvane
