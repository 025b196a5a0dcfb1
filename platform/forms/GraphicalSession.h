#pragma once

// Whether the game's windows can open here. Qt's X11 platform aborts when it cannot reach
// its display, with advice to reinstall the program; the game asks first, before Qt starts.

#include <optional>
#include <string>

namespace torvane::forms {

// Nothing when Qt will not use X11 (a platform chosen with QT_QPA_PLATFORM or -platform,
// such as offscreen) or when its display opens; otherwise the one line that says what is
// missing, naming the display, and what to do. Reads the same settings Qt does: the
// -platform and -display arguments before QT_QPA_PLATFORM and DISPLAY.
std::optional<std::string> MissingGraphicalSession(int argc, char** argv);

} // namespace torvane::forms
