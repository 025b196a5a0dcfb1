#include "QxContext.h"

#include "QxObjects.h"
#include "WindowRegistry.h"

#include <cmath>
#include <filesystem>

namespace torvane::engine::qx {

namespace {
constexpr float Pi = 3.14159265358979f;
constexpr float NearPlane = 1.0f;
} // namespace

QxContext::QxContext(const std::string& programFolder)
    : library(programFolder),
      renderEntity(library.Get<int32_t(int32_t, const D3DMATRIX*, const D3DMATRIX*)>("Scene_RenderEntity")),
      getTexture(library.Get<int32_t(int32_t, IDirect3DTexture8**)>("Internal_GetTexture")), folder(programFolder) {
    library.Get<int32_t(int32_t, int32_t)>("DebugManager_Enable")(1, 0);
    const std::string log = (std::filesystem::path(folder) / "qx3d_debug.txt").string();
    library.Get<int32_t(const char*)>("StartLog")(log.c_str());
    library.Get<int32_t()>("StartErrorHandler")();
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&projection);
}

QxContext::~QxContext() {
    if (device) {
        library.Get<int32_t()>("ReleaseAll")();
        device->Release();
        const int32_t left = library.Get<int32_t()>("ShutDownDevice")();
        if (left != 0) Log("engine core: " + std::to_string(left) + " device references left at shut-down");
    }
    library.Get<int32_t()>("EndErrorHandler")();
    if (direct3d) direct3d->Release();
}

void QxContext::Log(const std::string& line) const {
    if (auto addLog = library.Find<int32_t(const char*, ...)>("AddLog")) addLog("%s", line.c_str());
}

void QxContext::CreateDevice(HWND target) {
    window = target;
    int width = 802, height = 585;
    d3d8gl::GetClientSize(window, &width, &height);
    direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3d) throw EngineError("no Direct3D on this machine");
    parameters = {};
    parameters.BackBufferWidth = static_cast<UINT>(width);
    parameters.BackBufferHeight = static_cast<UINT>(height);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    auto create = library.Get<HRESULT(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice8**,
                                      IDirect3D8**)>("QXSystem_CreateDevice");
    if (FAILED(create(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device,
                      &direct3d)) ||
        !device)
        throw EngineError("the engine library could not create the device");
    library.Get<int32_t(int32_t)>("Engine_SetShaderMode")(0);
    library.Get<int32_t(int32_t, int32_t*, int32_t)>("System_SetVariables")(0, &triangles, 0);
    SetFilter(filter);
    SetCamera({0, 120, 0}, {0, 0, 0});
}

void QxContext::SetCamera(const D3DXVECTOR3& from, const D3DXVECTOR3& target) {
    D3DXVECTOR3 forward = target - from;
    D3DXVECTOR3 up(0, 1, 0);
    // Looking straight up or down: the usual up vector is parallel to the view.
    const float length = D3DXVec3Length(&forward);
    if (length > 0 && std::fabs(forward.y) / length > 0.999f) up = D3DXVECTOR3(0, 0, 1);
    D3DXMATRIX lookAt, lens;
    D3DXMatrixLookAtLH(&lookAt, &from, &target, &up);
    const float aspect = static_cast<float>(parameters.BackBufferWidth ? parameters.BackBufferWidth : 802) /
                         static_cast<float>(parameters.BackBufferHeight ? parameters.BackBufferHeight : 585);
    D3DXMatrixPerspectiveFovLH(&lens, fieldOfView * Pi / 180, aspect, NearPlane, farDistance);
    UseCamera(from, lookAt, lens);
}

void QxContext::UseCamera(const D3DXVECTOR3& from, const D3DXMATRIX& viewMatrix, const D3DXMATRIX& projectionMatrix) {
    eye = from, view = viewMatrix, projection = projectionMatrix;
    library.Get<int32_t(const D3DMATRIX*, const D3DMATRIX*)>("Viewport_SetCamera")(&view, &projection);
    // The library keeps the camera for its own drawing; the core draws with it too.
    if (device) {
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }
    D3DXPLANE planes[6];
    library.Get<int32_t(D3DXPLANE*, const D3DXMATRIX*, const D3DXMATRIX*)>("ComputeClipPlanes")(planes, &view,
                                                                                              &projection);
}

void QxContext::Present() {
    const int32_t result = library.Get<int32_t(int32_t, HWND)>("Viewport_Present")(0, static_cast<HWND>(-1));
    if (result == 1) ResetDevice();
}

void QxContext::ResetDevice() {
    Log("engine core: the device was lost, resetting it");
    // The library resets its models around the reset itself; its viewports, render
    // surfaces, fonts and lights wait for their own lost and reset calls.
    for (const char* lost : {"Viewport_OnLostAll", "TextureFactory_OnLostAll", "TextureFont_OnLostAll", "Screen2D_OnLost"})
        library.Get<int32_t()>(lost)();
    if (!library.Get<int32_t(D3DPRESENT_PARAMETERS*)>("Viewport_ResetDevice")(&parameters))
        throw EngineError("the device could not be reset");
    for (const char* reset : {"Viewport_OnResetAll", "TextureFactory_OnResetAll", "TextureFont_OnResetAll",
                              "LightFactory_OnResetDevice"})
        library.Get<int32_t()>(reset)();
    SetFilter(filter);
    // A reset cube map comes back empty.
    for (auto& weak : cubes)
        if (auto cube = weak.lock()) cube->Redraw();
}

void QxContext::PixelRay(int x, int y, D3DXVECTOR3& origin, D3DXVECTOR3& direction) const {
    const float width = static_cast<float>(parameters.BackBufferWidth);
    const float height = static_cast<float>(parameters.BackBufferHeight);
    // Pixel to view space through the projection's scale, then to the world.
    const float vx = (2.0f * (x + 0.5f) / width - 1.0f) / projection._11;
    const float vy = (1.0f - 2.0f * (y + 0.5f) / height) / projection._22;
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &view);
    direction = D3DXVECTOR3(vx * inverse._11 + vy * inverse._21 + inverse._31,
                            vx * inverse._12 + vy * inverse._22 + inverse._32,
                            vx * inverse._13 + vy * inverse._23 + inverse._33);
    D3DXVec3Normalize(&direction, &direction);
    origin = eye;
}

void QxContext::SetFilter(D3DTEXTUREFILTERTYPE wanted) {
    filter = wanted;
    if (!device) return;
    for (DWORD stage = 0; stage < 2; ++stage)
        for (D3DTEXTURESTAGESTATETYPE state : {D3DTSS_MINFILTER, D3DTSS_MAGFILTER, D3DTSS_MIPFILTER})
            device->SetTextureStageState(stage, state, filter);
}

IDirect3DTexture8* QxContext::Texture(int32_t id) const {
    IDirect3DTexture8* texture = nullptr;
    if (id > 0) getTexture(id, &texture);
    return texture;
}

} // namespace torvane::engine::qx
