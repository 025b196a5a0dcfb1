#pragma once

// The titles of the desktop's top-level windows, in the window manager's order:
// how the game finds an outside music player's current title.

#include <memory>
#include <string>
#include <vector>

namespace torvane::media {

class IWindowList {
public:
    virtual ~IWindowList() = default;
    virtual std::vector<std::string> TopLevelTitles() = 0;
};

// Reads the X11 window list when a display is there; without one the list is empty.
std::unique_ptr<IWindowList> CreateWindowList();

} // namespace torvane::media
