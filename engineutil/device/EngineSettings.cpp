#include "DeviceState.h"
#include "QxDevice.h"

#include <cxxabi.h>

#include <exception>

namespace qx {

namespace {

// Whatever the caller threw, which the library cannot name.
struct CallbackThrew : std::exception {
    const char* what() const noexcept override { return "caller's callback threw"; }
};

} // namespace

void CallEngine(EngineCallbackFunction callback, int32_t message, int32_t id, float value,
                void* pointer) {
    try {
        callback(message, id, value, pointer);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        throw CallbackThrew();
    }
}

} // namespace qx

using namespace qx;

int32_t Engine_SetShaderMode(int32_t flag) {
    TheEngineSettings.ShaderMode = flag ? 1 : 0;
    return flag;
}

int32_t Engine_SetCallback(void (*callback)(int32_t message, int32_t id, float value,
                                            void* pointer)) {
    TheEngineSettings.EngineCallback = callback;
    return 1;
}

int32_t System_SetVariables(int32_t, int32_t* triangleCounter, int32_t) {
    TheEngineSettings.EngineTriangleCounter = triangleCounter;
    return 1;
}

int32_t SetShaderIndex(int32_t handle) {
    TheEngineSettings.MDLVertexShader = handle;
    return 0;
}

int32_t GetShaderIndex() {
    return TheEngineSettings.MDLVertexShader;
}

int32_t Device_SetShadeMode(D3DSHADEMODE mode) {
    if (IDirect3DDevice8* device = CurrentDevice()) {
        device->SetRenderState(D3DRS_SHADEMODE, mode);
        TheEngineSettings.ShadeMode = mode;
    }
    return 1;
}

int32_t Device_SetRenderMode(D3DFILLMODE mode) {
    if (IDirect3DDevice8* device = CurrentDevice()) {
        device->SetRenderState(D3DRS_FILLMODE, mode);
        TheEngineSettings.FillMode = mode;
    }
    return 1;
}
