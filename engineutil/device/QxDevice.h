#pragma once

// The exports of the library's frame, device and viewport families, one source file each:
//   Log.cpp           log and its switches
//   Frame.cpp         version, paths of the library, registration, small helpers
//   CrashHandler.cpp  the crash logger
//   Device.cpp        device creation, hand-over, release and shut-down
//   Internal.cpp      device objects handed back to the engine core
//   EngineSettings.cpp settings the engine core pushes, render modes
//   ScreenShot.cpp    the screen shot
//   DibTexture.cpp    a texture filled from a GDI bitmap
//   Viewport.cpp      viewports
#include "D3D8.h"
#include "D3DXMath.h"
#include "Export.h"
#include "Gdi.h"

#include <cstdint>

// Log
QX_EXPORT int32_t DebugManager_Enable(int32_t toFile, int32_t toDebugger);
QX_EXPORT int32_t StartLog(const char* path);
QX_EXPORT int32_t AddLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
QX_EXPORT int32_t EndLog();

// Crash logger
QX_EXPORT int32_t StartErrorHandler();
QX_EXPORT int32_t EndErrorHandler();

// Frame
QX_EXPORT int32_t GetDllVersion(int32_t* version, int32_t* revision);
QX_EXPORT int32_t GetPathDLL(char* destination);
QX_EXPORT int32_t CheckEngineRegistration(const char* file);
QX_EXPORT int32_t DeRegistration(const char* file);
QX_EXPORT int32_t FastNormalize(D3DXVECTOR3* vector);
QX_EXPORT int32_t SetDebugValue(int32_t a, int32_t b);
QX_EXPORT int32_t RenderAllDebug();

// Device hand-over and life cycle
QX_EXPORT HRESULT QXSystem_CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                        DWORD behaviourFlags,
                                        D3DPRESENT_PARAMETERS* presentParameters,
                                        IDirect3DDevice8** device, IDirect3D8** direct3d);
QX_EXPORT int32_t SetDevice(IUnknown** object);
QX_EXPORT int32_t ReleaseAll();
QX_EXPORT int32_t ShutDownDevice();

// Device objects for the engine core
QX_EXPORT int32_t Internal_GetDevice(IDirect3DDevice8** device);
QX_EXPORT int32_t Internal_SetFPUPreserve(int32_t flag);
QX_EXPORT int32_t Internal_SendMesh(IUnknown** mesh);
QX_EXPORT int32_t Internal_GetMesh(int32_t meshId, IUnknown** mesh);
QX_EXPORT int32_t Internal_GetTexture(int32_t textureId, IDirect3DTexture8** texture);
QX_EXPORT int32_t Internal_GetBackbuffer(IDirect3DSurface8** surface);

// Settings
QX_EXPORT int32_t Engine_SetShaderMode(int32_t flag);
QX_EXPORT int32_t Engine_SetCallback(void (*callback)(int32_t message, int32_t id, float value,
                                                      void* pointer));
QX_EXPORT int32_t System_SetVariables(int32_t unused1, int32_t* triangleCounter, int32_t unused2);
QX_EXPORT int32_t SetShaderIndex(int32_t handle);
QX_EXPORT int32_t GetShaderIndex();
QX_EXPORT int32_t Device_SetShadeMode(D3DSHADEMODE mode);
QX_EXPORT int32_t Device_SetRenderMode(D3DFILLMODE mode);

// Screen shot and bitmaps
QX_EXPORT int32_t QXUtils_ScreenShot(const char* fileName);
QX_EXPORT int32_t CreateTextureFromDIB(int32_t width, int32_t height, HDC context, HBITMAP bitmap,
                                       IDirect3DTexture8** texture);

// Viewports
QX_EXPORT int32_t Viewport_Initialize();
QX_EXPORT int32_t Viewport_Create(HWND window, int32_t unused, const char* name);
QX_EXPORT int32_t Viewport_Destroy(int32_t index);
QX_EXPORT int32_t Viewport_UnloadAll();
QX_EXPORT int32_t Viewport_SetCamera(const D3DMATRIX* view, const D3DMATRIX* projection);
QX_EXPORT int32_t Viewport_SetTargetArea(int32_t index, int32_t x, int32_t y, int32_t width,
                                         int32_t height);
QX_EXPORT int32_t Viewport_Clear(int32_t index, int32_t noTarget);
// window: where to show the frame, or -1 for the viewport's own window.
QX_EXPORT int32_t Viewport_Present(int32_t index, HWND window);
QX_EXPORT int32_t Viewport_Resize(int32_t index, HWND window);
QX_EXPORT int32_t Viewport_OnLost(int32_t index);
QX_EXPORT int32_t Viewport_OnReset(int32_t index);
QX_EXPORT int32_t Viewport_OnLostAll();
QX_EXPORT int32_t Viewport_OnResetAll();
QX_EXPORT int32_t Viewport_ResetDevice(D3DPRESENT_PARAMETERS* presentParameters);
QX_EXPORT int32_t Viewport_GetWidth(int32_t index);
QX_EXPORT int32_t Viewport_GetHeight(int32_t index);
QX_EXPORT HWND Viewport_GetHwnd(int32_t index);
QX_EXPORT int32_t Viewport_SetBackground(int32_t index, D3DCOLOR colour);
// destination must hold 128 characters.
QX_EXPORT int32_t Viewport_GetName(int32_t index, char* destination);
QX_EXPORT int32_t Viewport_SetName(int32_t index, const char* name);
QX_EXPORT int32_t Viewport_GetViewportByName(const char* name);
QX_EXPORT int32_t Viewport_SetParameters(int32_t index, int32_t options);
