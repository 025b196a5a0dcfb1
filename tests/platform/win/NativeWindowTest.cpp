#include "NativeWindow.h"

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// How long the X server may take on a loaded machine; it is late there, never wrong.
constexpr auto kPatience = std::chrono::seconds(5);

bool HaveDisplay() {
    const char* name = std::getenv("DISPLAY");
    return name && *name;
}

// The window's pixel as the X server holds it, 0xRRGGBB; ~0 when it cannot be read.
unsigned long ServerPixel(Display* x, unsigned long window, int px, int py) {
    XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The pixel once it is the wanted one, or as it is when the patience runs out. A frame sent
// on the window's own connection reaches the server in its own time, after or before a read
// on this one.
unsigned long ServerPixelOnceItIs(Display* x, unsigned long window, int px, int py,
                                  unsigned long wanted) {
    const auto deadline = Clock::now() + kPatience;
    unsigned long pixel = ServerPixel(x, window, px, py);
    while (pixel != wanted && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pixel = ServerPixel(x, window, px, py);
    }
    return pixel;
}

// Handles the window's events until done() or the patience runs out, sleeping on the
// window's X connection while nothing comes.
bool HandleEventsUntil(win::NativeWindow& window, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + kPatience;
    for (;;) {
        window.HandleEvents();
        if (done())
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd connection{window.ConnectionFd(), POLLIN, 0};
        poll(&connection, 1, int(left.count()));
    }
}

TEST(NativeWindow, NoWindowWithoutADisplayOrWithoutASize) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved ? saved : "";
    unsetenv("DISPLAY");
    EXPECT_EQ(win::NativeWindow::Open("t", 64, 48), nullptr);
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(win::NativeWindow::Open("t", 0, 48), nullptr);
}

TEST(NativeWindow, ShowsFramesAndClosesOnRequest) {
    if (!HaveDisplay())
        GTEST_SKIP() << "no X display (run under xvfb-run to test the window)";
    auto window = win::NativeWindow::Open("Quenyx3D Script", 64, 48);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsOpen());
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    char* title = nullptr;
    XFetchName(x, window->Id(), &title);
    EXPECT_STREQ(title, "Quenyx3D Script");
    XFree(title);

    // A 2 x 2 frame: red on top, blue below, stretched over the client area.
    const std::vector<uint32_t> frame = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu};
    ASSERT_TRUE(HandleEventsUntil(*window, [&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(x, window->Id(), &attributes);
        return attributes.map_state == IsViewable;
    })) << "the window was never mapped";
    window->Show(frame.data(), 2, 2);
    EXPECT_EQ(ServerPixelOnceItIs(x, window->Id(), 32, 5, 0xFF0000ul), 0xFF0000ul);
    EXPECT_EQ(ServerPixelOnceItIs(x, window->Id(), 32, 42, 0x0000FFul), 0x0000FFul);

    // The window manager's close request, as a close box would send it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window->Id();
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    XSendEvent(x, window->Id(), False, NoEventMask, &close);
    XSync(x, False);
    EXPECT_TRUE(HandleEventsUntil(*window, [&] { return !window->IsOpen(); }));
    window->Show(frame.data(), 2, 2); // nothing to show into any more
    XCloseDisplay(x);
}

} // namespace
