#pragma once

// The library's own top-level window (the script window, a window class and message pump on
// Windows): an X11 window whose frames are shown through an EGL window surface. There is
// one only where a display is there; without one callers stay headless.
#include <cstdint>
#include <memory>

namespace win {

class NativeWindow {
public:
    // Null without a display (DISPLAY unset or unreachable) or when X11 or EGL refuse.
    static std::unique_ptr<NativeWindow> Open(const char* title, int clientWidth,
                                              int clientHeight);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Shows a frame (0xAARRGGBB pixels, top row first) stretched over the client area. The
    // caller's current EGL context is current again afterwards.
    void Show(const uint32_t* pixels, int width, int height);
    // Handles every waiting event; a close request from the window manager destroys the
    // window, after which Show does nothing.
    void HandleEvents();
    // The X connection's descriptor: readable once events wait that HandleEvents has not read,
    // so a caller can sleep on it (poll) until one comes.
    int ConnectionFd() const;
    bool IsOpen() const;
    // The X11 window id, 0 once destroyed.
    unsigned long Id() const;

    struct Handles;

private:
    explicit NativeWindow(std::unique_ptr<Handles> handles);
    void destroy();
    std::unique_ptr<Handles> handles_;
};

} // namespace win
