// The DirectX-File-style reader on arbitrary bytes: every object it gives back holds data
// of its template's packing and children it can walk.
#include "XFile.h"

#include <cstddef>
#include <cstdint>

namespace {

size_t walk(const xfile::DataObject& o, int depth) {
    if (depth > xfile::kMaxDepth + 1)
        __builtin_trap();
    size_t bytes = o.GetData().size();
    for (const auto& child : o.Children())
        if (child.Object)
            bytes += walk(*child.Object, depth + 1);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    xfile::TemplateRegistry templates = xfile::TemplateRegistry::Standard();
    auto file = xfile::File::Read({data, size}, templates);
    if (file)
        for (const auto& o : file->Objects())
            walk(*o, 0);
    return 0;
}
