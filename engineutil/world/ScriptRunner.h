#pragma once

// The compiled-script runner (ScriptRunner.cpp): a CodeScript file is checked whole, then run
// at once by a small interpreter whose window commands open, clear and present a device of
// its own. Its window is one of the Direct3D-8-style layer's windows, shown as a window of
// its own where a display is there.
#include "device/Export.h"

#include <cstdint>

// 1 when the script ran, 0 when it was refused (missing file, foreign magic, bad content).
QX_EXPORT int32_t LoadScript(const char* path);

namespace qx {

// Commands a run may execute before it is stopped; 0 means no limit (scripts may loop for
// ever). Tests set a budget.
void SetScriptStepBudget(int64_t steps);

enum class ScriptWindowKind { None, Headless, OnDisplay };
// What the last window command of any run made.
ScriptWindowKind LastScriptWindowKind();

} // namespace qx
