// A version-30 level of arbitrary bytes: loaded, its entities parsed, and the camera's leaf
// and visible faces found in every model (no device: the buffers fail, the reading and the
// walks are what is fuzzed).
#include "world/BspLevels.h"

#include "device/QxDevice.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int quiet = DebugManager_Enable(0, 0); // no log file beside the run
    (void)quiet;
    char path[] = "/tmp/fuzz-bsp-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0)
        return 0;
    if (write(file, data, size) == ssize_t(size)) {
        const int32_t index = BSPSystem_Create();
        BSPSystem_Load(index, path, 0, 0, "/nonexistent-fuzz-textures/", 0);
        BSPSystem_ParseEntity(index);
        BSPLevel& level = qx::BSPLevels().Records[index];
        for (const D3DXVECTOR3& camera : {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(64, 48, 0)}) {
            qx::FlagVisibleFaces(level, camera);
            level.UseVisibility = !level.UseVisibility;
        }
        BSPSystem_DestroyAll();
    }
    close(file);
    unlink(path);
    return 0;
}
