#pragma once

// What every building panel shares: the click and hover steps toward the 3D
// view, the art's files, the resource colours and the panels' fonts.

#include "Controls.h"
#include "Ressourcen.h"

#include <QColor>
#include <QPixmap>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace torvane::panels {

// A click on a panel: the 3D view ignores clicks for 30 frames, so this one does not
// reach it too.
void PanelClicked();
// The mouse is over a panel: the 3D view takes no clicks, the hover label goes.
void PanelHovered();

// The player who acts at this machine; 0 when there is none to act for.
int ActingPlayer();

std::filesystem::path ArtFile(std::string_view name);
QPixmap ArtPicture(std::string_view name);
// The picture of a building kind code 0..13, or of the headquarters (255).
QPixmap KindPicture(int code);

// A game colour value (red + 256 green + 65536 blue).
QColor GameColor(int32_t value);
// The bright colour of player 0..4.
QColor PlayerColor(int player);

inline const QColor MoneyColor{255, 255, 0};
inline const QColor EnergyColor{0, 255, 0};
inline const QColor WoodColor{128, 64, 0};
inline const QColor FoodColor{255, 128, 128};

// A resource's 16 × 16 icon: 0 money, 1 energy, 2 wood, 3 food.
forms::Image* ResourceIcon(QWidget* parent, int left, int top, int resource);

// A label in Tahoma bold, in a colour, centred in its box when it has one.
forms::Label* MakeLabel(QWidget* parent, QRect box, double points, const QColor& color,
                        bool centred = true);
// A black amount box with a border and a coloured number, as the panels show prices.
forms::Label* MakeAmountBox(QWidget* parent, QRect box, const QColor& color, double points = 6.75);

// The four amount boxes of a price (money, energy, wood, food) in one row.
struct PriceBoxes {
    forms::Label* geld = nullptr;
    forms::Label* energie = nullptr;
    forms::Label* holz = nullptr;
    forms::Label* nahrung = nullptr;
    void Show(const Ressourcen& price) const;
};
// Lefts and widths of the four boxes; all at one top, 14 high.
PriceBoxes MakePriceBoxes(QWidget* parent, int top, const std::array<int, 4>& lefts,
                          const std::array<int, 4>& widths);

// A picture button that swaps between two pictures under the mouse.
struct HoverPicture {
    forms::Image* image = nullptr;
    QPixmap selected;
    QPixmap unselected;
    void Select(bool on) const;
};

} // namespace torvane::panels
