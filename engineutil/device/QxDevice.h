#pragma once

// The exports of the library's frame, device and viewport families, one source file each:
//   Log.cpp           log and its switches
//   Frame.cpp         version, paths of the library, registration, small helpers
//   CrashHandler.cpp  the crash logger
#include "Export.h"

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
// vector: three floats, x y z (a D3DXVECTOR3).
QX_EXPORT int32_t FastNormalize(float* vector);
QX_EXPORT int32_t SetDebugValue(int32_t a, int32_t b);
QX_EXPORT int32_t RenderAllDebug();
