/*
 * Runs the window list against a private X server, or against none, by swapping the DISPLAY
 * variable for the length of a scope. The test is itself an X client: it creates named windows
 * over its own connection, then compares the titles the list reports. Window titles arrive as
 * UTF-8, in the order of creation, and a window without a name is left out.
 */
#include "PrivateXServer.h"
#include "WindowList.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) must come after GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace torvane::media {
namespace {

class ScopedDisplayVariable {
public:
    explicit ScopedDisplayVariable(const std::string& value) {
        if (const char* old = std::getenv("DISPLAY"))
            old_ = old, hadOld_ = true;
        if (value.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", value.c_str(), 1);
    }
    ~ScopedDisplayVariable() {
        if (hadOld_)
            setenv("DISPLAY", old_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

TEST(X11WindowList, WithoutADisplayThereAreNoTitles) {
    ScopedDisplayVariable none("");
    EXPECT_TRUE(CreateWindowList()->TopLevelTitles().empty());
}

TEST(X11WindowList, ReadsTheTitlesOfTopLevelWindows) {
    torvane::test::PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    Window player = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XStoreName(display, player, "12. Artist - Song - Winamp");
    // XStoreName stores STRING, which is Latin-1: "Müller" with one byte for the "ü".
    Window foreign = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 9, 9, 0, 0, 0);
    XStoreName(display, foreign, "3. M\xfcller - Lied - Winamp");
    Window untitled = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 9, 9, 0, 0, 0);
    // Xlib buffers requests, so without this the server might not yet know the windows when the
    // list asks. They are never mapped, so the list must report unmapped windows too.
    XSync(display, False);

    {
        ScopedDisplayVariable use(server.display());
        auto titles = CreateWindowList()->TopLevelTitles();
        EXPECT_EQ(titles, (std::vector<std::string>{"12. Artist - Song - Winamp",
                                                    "3. M\xc3\xbcller - Lied - Winamp"}));
    }

    XDestroyWindow(display, untitled);
    XDestroyWindow(display, foreign);
    XDestroyWindow(display, player);
    XCloseDisplay(display);
}

} // namespace
} // namespace torvane::media
