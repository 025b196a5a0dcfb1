// Windows of the Direct3D-8-style layer. A window handle (HWND) is a 32-bit id into this registry;
// whoever shows a window (the game's 3D view, a test) registers it with its client size and
// receives every frame presented to it through an optional frame sink. The last presented frame
// of each window is kept for screenshots and front-buffer reads: a windowed device's front
// buffer is the screen, every visible window's frame scaled to the window's client area.
#pragma once

#include "D3D8.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace d3d8gl {

// A presented frame: width x height pixels, top row first, each pixel a 32-bit 0xAARRGGBB value
// (bytes B, G, R, A in memory). The pixels stay valid only during the call, unless the sink keeps
// the storage they lie in: while it does, later frames go elsewhere and the pixels stay as they
// are, so a window can show the frame without copying it. A frame has the size of the back buffer
// presented; where the window's client area differs, the window scales it.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<uint32_t>> storage;
};

using FrameSink = std::function<void(HWND window, const FrameView& frame)>;

// Registers a window with its client size; returns its new id (never 0).
D3D8GL_API HWND RegisterWindow(int clientWidth, int clientHeight, bool visible = true);
// Forgets the window, its sink and its last frame. False for an unknown id.
D3D8GL_API bool UnregisterWindow(HWND window);
D3D8GL_API bool IsWindowRegistered(HWND window);

D3D8GL_API bool ResizeWindow(HWND window, int clientWidth, int clientHeight);
D3D8GL_API bool GetClientSize(HWND window, int* clientWidth, int* clientHeight);

// The client area's top-left corner on the screen (0, 0 unless set).
D3D8GL_API bool SetWindowPosition(HWND window, int screenX, int screenY);
D3D8GL_API bool GetWindowPosition(HWND window, int* screenX, int* screenY);

D3D8GL_API bool SetWindowVisible(HWND window, bool visible);
D3D8GL_API bool IsWindowVisible(HWND window);
D3D8GL_API bool SetWindowMinimized(HWND window, bool minimized);
D3D8GL_API bool IsWindowMinimized(HWND window);

// Every frame presented to the window goes to the sink (an empty sink removes it).
D3D8GL_API bool SetFrameSink(HWND window, FrameSink sink);

// Copies the last frame presented to the window; false when none was presented yet.
D3D8GL_API bool GetLastFrame(HWND window, std::vector<uint32_t>& pixels, int& width, int& height);

// The screen that windows lie on: the adapter's display mode (1920 x 1080 unless set).
D3D8GL_API void SetScreenSize(int width, int height);
D3D8GL_API void GetScreenSize(int* width, int* height);

} // namespace d3d8gl
