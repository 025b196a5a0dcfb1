#pragma once

// The window art in the program folder's skins folder, and where the
// full-screen screens stand.

#include "Geometry.h"
#include "ProgramFolder.h"

#include <filesystem>
#include <string_view>

namespace torvane {

inline std::filesystem::path SkinFile(std::string_view name) {
    return ProgramFolder() / "skins" / name;
}

inline constexpr std::string_view SelectedButton = "button_selected.png";
inline constexpr std::string_view UnselectedButton = "button_unselected.png";

// The 1000 x 700 screens stand 20 twips from the client area's top-left corner.
constexpr int ScreenOffset = forms::TwipsToPixels(20);
constexpr int ScreenWidth = 1000;
constexpr int ScreenHeight = 700;

} // namespace torvane
