#include "GraphicalSession.h"
#include "PrivateXServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using torvane::forms::MissingGraphicalSession;

namespace {

// No X server answers on this display number (nor on its TCP port on this machine).
constexpr const char* kUnreachable = ":4242";

// Sets or unsets an environment variable while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct Session {
    const char* what;
    std::optional<std::string> platform; // QT_QPA_PLATFORM
    std::optional<std::string> display;  // DISPLAY
    std::optional<std::string> wayland;  // WAYLAND_DISPLAY
    std::vector<std::string> arguments;  // after the program's name
    // Empty: the windows can open. Otherwise a part of the line that says what is missing.
    std::string missing;
};

std::optional<std::string> Check(const Session& session) {
    ScopedVariable platform("QT_QPA_PLATFORM", session.platform);
    ScopedVariable display("DISPLAY", session.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", session.wayland);
    std::vector<std::string> arguments{"torvane"};
    arguments.insert(arguments.end(), session.arguments.begin(), session.arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return MissingGraphicalSession(static_cast<int>(arguments.size()), argv.data());
}

void ExpectAnswer(const Session& session) {
    const auto line = Check(session);
    if (session.missing.empty()) {
        EXPECT_FALSE(line) << session.what << ": " << line.value_or("");
        return;
    }
    ASSERT_TRUE(line) << session.what;
    EXPECT_EQ(line->rfind("No graphical session with X11 (", 0), 0u) << session.what << ": " << *line;
    EXPECT_NE(line->find(session.missing), std::string::npos) << session.what << ": " << *line;
    EXPECT_NE(line->find("xvfb-run -a"), std::string::npos) << session.what << ": " << *line;
    EXPECT_EQ(line->find('\n'), std::string::npos) << session.what << ": " << *line;
}

TEST(GraphicalSession, SaysWhatIsMissingUnlessTheCallerChoseAPlatformWithoutX11) {
    const std::string unset = "DISPLAY is unset";
    const std::string unreachable = std::string("the display ") + kUnreachable + " cannot be opened";
    const Session sessions[] = {
        {"nothing set", {}, {}, {}, {}, unset},
        {"DISPLAY empty", {}, "", {}, {}, unset},
        {"Wayland without XWayland", {}, {}, "wayland-0", {}, unset + "; on Wayland the game needs XWayland"},
        {"a display nobody answers on", {}, kUnreachable, {}, {}, unreachable},
        {"X11 chosen, unreachable", "xcb", kUnreachable, {}, {}, unreachable},
        {"X11 with options chosen, unset", "xcb:no-glx", {}, {}, {}, unset},
        {"offscreen chosen, no display", "offscreen", {}, {}, {}, ""},
        {"offscreen chosen, unreachable display", "offscreen", kUnreachable, {}, {}, ""},
        {"another platform chosen", "vnc", {}, {}, {}, ""},
        {"-platform offscreen", {}, kUnreachable, {}, {"-platform", "offscreen"}, ""},
        {"--platform offscreen", {}, {}, {}, {"--platform", "offscreen"}, ""},
        {"-platform xcb over offscreen", "offscreen", kUnreachable, {}, {"-platform", "xcb"}, unreachable},
        {"-display over DISPLAY", {}, {}, {}, {"-display", kUnreachable}, unreachable},
    };
    for (const auto& session : sessions)
        ExpectAnswer(session);
}

TEST(GraphicalSession, ADisplayThatOpensIsEnough) {
    torvane::test::PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "Xvfb could not be started";
    const std::string unreachable = std::string("the display ") + kUnreachable + " cannot be opened";
    const Session sessions[] = {
        {"DISPLAY", {}, server.display(), {}, {}, ""},
        {"DISPLAY with X11 chosen", "xcb", server.display(), {}, {}, ""},
        {"DISPLAY beside Wayland", {}, server.display(), "wayland-0", {}, ""},
        {"-display", {}, kUnreachable, {}, {"-display", server.display()}, ""},
        {"-display that does not open, over DISPLAY", {}, server.display(), {},
         {"-display", kUnreachable}, unreachable},
    };
    for (const auto& session : sessions)
        ExpectAnswer(session);
}

} // namespace
