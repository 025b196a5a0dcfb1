// A version-30 level of arbitrary bytes: loaded, its entities parsed, and the camera's leaf
// and visible faces found in every model (no device: the buffers fail, the reading and the
// walks are what is fuzzed).
#include "world/BspLevels.h"

#include "device/QxDevice.h"

#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    const std::string path = fuzz::WriteScratchInput(data, size);
    if (path.empty())
        return 0;
    const int32_t index = BSPSystem_Create();
    BSPSystem_Load(index, path.c_str(), 0, 0, "/nonexistent-fuzz-textures/", 0);
    BSPSystem_ParseEntity(index);
    BSPLevel& level = qx::BSPLevels().Records[index];
    for (const D3DXVECTOR3& camera : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(64, 48, 0)}) {
        qx::FlagVisibleFaces(level, camera);
        level.UseVisibility = !level.UseVisibility;
    }
    BSPSystem_DestroyAll();
    return 0;
}
