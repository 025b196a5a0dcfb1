#pragma once

// What the in-game windows share of their look: where their pictures live, the
// name labels' font and the design's twips.

#include "Geometry.h"
#include "ProgramFolder.h"

#include <QColor>
#include <QFont>
#include <filesystem>
#include <string_view>

namespace torvane::turns {

inline std::filesystem::path SkinFile(std::string_view name) {
    return ProgramFolder() / "skins" / name;
}

// A design position or size in twips, in pixels.
constexpr int Px(int twips) {
    return forms::TwipsToPixels(twips);
}

// Where the turn panels and the waiting panel stand: 3 pixels + 20 twips from the
// left, 25 pixels + 20 twips from the top of the main window's client area.
constexpr int PanelLeft = 3 + Px(20);
constexpr int PanelTop = 25 + Px(20);
// The in-game window stands 20 twips from the client area's corner.
constexpr int MainWindowOffset = Px(20);

// "Star Next", the players' name font, stands in as a bold font from Debian's fonts.
QFont StarNext(double points);

inline const QColor LightBlue{192, 192, 255};

} // namespace torvane::turns
