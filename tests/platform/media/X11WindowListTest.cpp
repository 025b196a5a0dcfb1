#include "WindowList.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, ...) must come after GoogleTest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace torvane::media {
namespace {

// A private X server for the test; it picks its own free display number.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // Only exec may follow fork here: other threads may hold the allocator's lock.
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                   "320x240x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and the line end separately; closing
        // our end before the line end would make it give up.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (c == '\n' && !number.empty())
            display_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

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
    PrivateXServer server;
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
