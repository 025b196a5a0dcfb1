// The terrain data block reader on arbitrary bytes, at offset 0 and at an offset the first
// byte chooses; a block it accepts must encode back to the same layout.
#include "world/TerrainData.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint64_t offset : {uint64_t(0), uint64_t(size ? data[0] : 0)}) {
        qx::TerrainDataBlock block;
        if (qx::ParseTerrainData({data, size}, offset, block) != qx::TerrainDataProblem::None)
            continue;
        const size_t chunks = size_t(block.ChunksX) * size_t(block.ChunksZ);
        if (block.Spheres.size() != chunks * 4)
            __builtin_trap();
        if (block.HasVertexData()) {
            auto bytes = qx::EncodeTerrainData(block);
            qx::TerrainDataBlock again;
            if (qx::ParseTerrainData(bytes, 0, again) != qx::TerrainDataProblem::None ||
                qx::EncodeTerrainData(again) != bytes)
                __builtin_trap();
        }
    }
    return 0;
}
