/*
 * Helpers the building panels share: they pass clicks and hovers on to the 3D view, load the art,
 * and build labels and price boxes. A picture name goes from ArtPicture through ArtFile to the
 * skins folder, and an amount box is a MakeLabel label with colours and a border added. The view
 * and panel services are looked up on each call, and a step whose service is absent is skipped.
 */
#include "PanelCommon.h"

#include "Look.h"
#include "PanelServices.h"
#include "PlayerColors.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "ViewServices.h"

#include <cstdio>

namespace torvane::panels {

void PanelClicked() {
    if (ViewServices* view = GetViewServices())
        view->SetClickLatency(30);
}

void PanelHovered() {
    if (ViewServices* view = GetViewServices())
        view->SetBuildMenuActive(true);
    if (PanelServices* panels = GetPanelServices())
        panels->HidePanel(Panel::QuickInfo);
}

std::filesystem::path ArtFile(std::string_view name) {
    return ProgramFolder() / "skins" / name;
}

// A number outside 1..4 becomes 0, a player for whom TryExchange changes nothing.
int ActingPlayer() {
    const int player = GameSettings().myPlayerNumber;
    return player >= 1 && player <= 4 ? player : 0;
}

// The resource number is used directly as an index into the file names, so it must be 0..3.
forms::Image* ResourceIcon(QWidget* parent, int left, int top, int resource) {
    static const char* const files[] = {"icon_geld.png", "icon_energie.png", "icon_holz.png",
                                        "icon_nahrung.png"};
    auto* icon = new forms::Image(parent, left, top, 16, 16, true);
    icon->SetPicture(ArtPicture(files[resource]));
    return icon;
}

QPixmap ArtPicture(std::string_view name) {
    return QPixmap(QString::fromStdString(ArtFile(name).string()));
}

QPixmap KindPicture(int code) {
    if (code == 255)
        return ArtPicture("building_hq.png");
    char name[32];
    // The code is padded to two digits: 9 gives building_09.png, 12 gives building_12.png.
    std::snprintf(name, sizeof name, "building_%02d.png", code);
    return ArtPicture(name);
}

// Red sits in the lowest byte, the reverse of Qt's packed colours: 33023 is 0x0080FF and gives red
// 255, green 128, blue 0.
QColor GameColor(int32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QColor PlayerColor(int player) {
    // The range is checked before the cast, because 256 would wrap to player 0. Without a colour
    // the value is 0, black.
    std::optional<int32_t> color =
        player >= 0 && player <= 4 ? GetPlayerColor(static_cast<uint8_t>(player)) : std::nullopt;
    return GameColor(color.value_or(0));
}

forms::Label* MakeLabel(QWidget* parent, QRect box, double points, const QColor& color,
                        bool centred) {
    auto* label = new forms::Label(parent, box.x(), box.y(), box.width(), box.height());
    label->SetFont(forms::Tahoma(points, true));
    label->SetForeColor(color);
    if (centred && box.width() > 0)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

forms::Label* MakeAmountBox(QWidget* parent, QRect box, const QColor& color, double points) {
    forms::Label* label = MakeLabel(parent, box, points, color);
    forms::SetColors(*label, color, Qt::black);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    label->SetCaption("0");
    return label;
}

PriceBoxes MakePriceBoxes(QWidget* parent, int top, const std::array<int, 4>& lefts,
                          const std::array<int, 4>& widths) {
    auto box = [&](int i, const QColor& color) {
        return MakeAmountBox(parent, {lefts[i], top, widths[i], 14}, color);
    };
    return {box(0, MoneyColor), box(1, EnergyColor), box(2, WoodColor), box(3, FoodColor)};
}

// Needs all four labels set, as MakePriceBoxes does; they start as null.
void PriceBoxes::Show(const Ressourcen& price) const {
    geld->SetCaption(std::to_string(price.Geld));
    energie->SetCaption(std::to_string(price.Energie));
    holz->SetCaption(std::to_string(price.Holz));
    nahrung->SetCaption(std::to_string(price.Nahrung));
}

// Does nothing until an image is assigned.
void HoverPicture::Select(bool on) const {
    if (image)
        image->SetPicture(on ? selected : unselected);
}

} // namespace torvane::panels
