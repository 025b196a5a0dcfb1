#pragma once

// Movie capture (MovieCapture.cpp): rendered surfaces recorded as an AVI movie of
// uncompressed 24-bit frames written by the library itself, or appended raw to a frame dump.
// Linux has no compression dialog: opening a movie is "OK with the default codec".
#include "device/Export.h"

#include "D3D8.h"

#include <cstdint>

// AVIFile's error codes, as the engine core knows them.
constexpr HRESULT kAviErrorBadFormat = HRESULT(0x80044066u);
constexpr HRESULT kAviErrorBadParameter = HRESULT(0x8004406Au);
constexpr HRESULT kAviErrorBadSize = HRESULT(0x8004406Bu);
constexpr HRESULT kAviErrorBadHandle = HRESULT(0x8004406Cu);
constexpr HRESULT kAviErrorFileWrite = HRESULT(0x8004406Eu);
constexpr HRESULT kAviErrorFileOpen = HRESULT(0x8004406Fu);
constexpr HRESULT kAviErrorBufferTooSmall = HRESULT(0x80044074u);

QX_EXPORT HRESULT System_OpenMovie(const char* path, int32_t width, int32_t height, int32_t bits,
                                   int32_t rate);
QX_EXPORT HRESULT System_SaveMovieFrame(IDirect3DSurface8** surface);
QX_EXPORT void System_CloseMovie();
QX_EXPORT int32_t VideoSystem_Open(const char* path, int32_t a, int32_t b, int32_t c);
QX_EXPORT HRESULT VideoSystem_AddFrame(IDirect3DSurface8** surface);

namespace qx {

// A movie file may not pass the 1 GiB of AVI 1.0; a frame that would is refused.
constexpr int64_t kAviSizeLimit = int64_t(1) << 30;

// ReleaseAll's step: the raw dump is closed (the AVI movie stays for System_CloseMovie).
void CloseRawFrameDump();

} // namespace qx
