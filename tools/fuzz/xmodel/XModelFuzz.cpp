// The X model loader on arbitrary bytes, on the headless device: frames, meshes blended or
// skinned in software, bones bound to frames, animations bound to frames by name; then an
// entity of what it accepts, every animation set played and drawn, and the model freed.
#include "device/QxDevice.h"
#include "models/Entities.h"
#include "models/XModels.h"

#include "HeadlessDevice.h"
#include "ScratchFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void playEveryAnimation(int32_t id) {
    Entity_EnableFrustumCulling(id, 0);
    for (int32_t set = 0; set < Entity_GetAnimationCount(id) && set < 8; ++set) {
        Entity_SetAnimation(id, set);
        for (float time : {0.0f, 333.0f})
            Entity_SetKeyFrame(id, time), Scene_UpdateEntity(id, 0);
        fuzz::DrawFrame([id] { Scene_RenderEntity(id, nullptr, nullptr); });
    }
    D3DXVECTOR3 a(-500, 1, 2), b(500, -1, -2);
    EntityHitResult hit{};
    for (int32_t mode : {0, 1})
        Entity_AdvancedCollision(id, &a, &b, &hit, mode);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HeadlessDevice();
    const std::string path = fuzz::WriteScratchInput(data, size, ".x");
    int32_t id = 0;
    if (!path.empty() && qx::CreateXEntity(path.c_str(), "fuzz", &id, 0)) {
        playEveryAnimation(id);
        Entity_Destroy(id);
    }
    return 0;
}
