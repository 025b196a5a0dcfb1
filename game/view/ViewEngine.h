#pragma once

// Where the view gets its engine from: the real core over libqxutil32.so in the
// program folder, unless a test puts a recording engine in its place.

#include "EngineCore.h"

#include <functional>
#include <memory>

namespace torvane {

using EngineMaker = std::function<std::shared_ptr<engine::EngineFactory>()>;

// An empty maker restores the real core.
void SetEngineMaker(EngineMaker maker);
// Throws engine::EngineError when no engine can be made.
std::shared_ptr<engine::EngineFactory> MakeEngine();

} // namespace torvane
