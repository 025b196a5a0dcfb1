/*
 * Checks, from the command line and the environment, whether an X11 display can be reached. The
 * platform is settled first, since another one needs no X server; then the display is tried. No
 * value means nothing stands in the way, otherwise the text tells the user what is missing.
 */
#include "GraphicalSession.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <string_view>

namespace torvane::forms {
namespace {

// Qt's own argument, -name value or --name value, over the environment variable.
std::string Setting(int argc, char** argv, std::string_view name, const char* variable) {
    // The first match wins, and a name in last place has no value and is passed over.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (argument.starts_with('-') && argument.substr(1) == name)
            return argv[i + 1];
    }
    const char* value = std::getenv(variable);
    return value ? value : "";
}

// Qt's default here is its X11 platform, xcb; what follows a ':' are the plugin's options.
bool UsesX11(std::string_view platform) {
    // The options are cut off before comparing: "xcb:name=value" becomes "xcb", and a platform
    // without a colon stays whole.
    platform = platform.substr(0, platform.find(':'));
    return platform.empty() || platform == "xcb";
}

// Makes a real connection, as a set name does not prove that a server answers, and closes it again
// at once.
bool Opens(const std::string& display) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection)
        return false;
    XCloseDisplay(connection);
    return true;
}

} // namespace

std::optional<std::string> MissingGraphicalSession(int argc, char** argv) {
    if (!UsesX11(Setting(argc, argv, "platform", "QT_QPA_PLATFORM")))
        return std::nullopt;
    const std::string display = Setting(argc, argv, "display", "DISPLAY");
    std::string missing;
    if (display.empty())
        missing = "DISPLAY is unset; on Wayland the game needs XWayland";
    else if (Opens(display))
        return std::nullopt;
    else
        missing = "the display " + display +
                  " cannot be opened: no X server answers there, or it refuses this user";
    return "No graphical session with X11 (" + missing +
           "): the game needs one to start. Start it in a desktop session, or on a virtual "
           "screen with xvfb-run -a in front of the command (xvfb-run -a ./build.sh).";
}

} // namespace torvane::forms
