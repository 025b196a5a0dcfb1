#include "NativeWindow.h"

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

namespace {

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
    XWindowAttributes attributes{};
    for (int tries = 0; tries < 100 && attributes.map_state != IsViewable; ++tries) {
        window->HandleEvents();
        XGetWindowAttributes(x, window->Id(), &attributes);
    }
    window->Show(frame.data(), 2, 2);
    EXPECT_EQ(ServerPixel(x, window->Id(), 32, 5), 0xFF0000ul);
    EXPECT_EQ(ServerPixel(x, window->Id(), 32, 42), 0x0000FFul);

    // The window manager's close request, as a close box would send it.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window->Id();
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    XSendEvent(x, window->Id(), False, NoEventMask, &close);
    XSync(x, False);
    for (int tries = 0; tries < 100 && window->IsOpen(); ++tries)
        window->HandleEvents();
    EXPECT_FALSE(window->IsOpen());
    window->Show(frame.data(), 2, 2); // nothing to show into any more
    XCloseDisplay(x);
}

} // namespace
