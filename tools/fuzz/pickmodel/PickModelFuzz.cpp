// The pick triangles of a model on arbitrary bytes: a file is refused whole or gives
// triangles, three corners each.
#include "EngineCore.h"
#include "QxPickModel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto model = torvane::engine::qx::ReadPickModel({data, size}, "fuzz input");
        if (model->corners.size() % 3 != 0)
            __builtin_trap();
    } catch (const torvane::engine::EngineError&) {
    }
    return 0;
}
