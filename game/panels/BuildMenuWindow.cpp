/*
 * Builds a row of clickable pictures, one for each kind handed in, and passes a choice on to
 * frmCreate. ShowBuildMenu stores the lot that choose later uses, so a choice refers to the last
 * lot accepted there. The texts are reached through member pointers and so come from the language
 * loaded at the time.
 */
#include "BuildMenuWindow.h"

#include "Board.h"
#include "PanelCommon.h"
#include "Shared.h"
#include "Text.h"
#include "frmCreate.h"

namespace torvane {

namespace {
int pictureLeft(int kind) {
    return 3 + 79 * (kind - 1);
}
} // namespace

BuildMenuWindow::BuildMenuWindow(int width, std::vector<KindText> kinds)
    : kinds_(std::move(kinds)) {
    resize(width, 81);
    // Fills element 0 so that kind k is at index k; kinds_ itself starts at 0, hence kinds_[k -
    // 1].
    imgBuilding.push_back(nullptr);
    lblBuilding.push_back(nullptr);
    for (int k = 1; k <= static_cast<int>(kinds_.size()); ++k) {
        auto* picture = new forms::Image(this, pictureLeft(k), 5, 73, 70, true);
        auto* caption =
            panels::MakeLabel(this, {pictureLeft(k), 60, 73, 24}, 6, QColor(128, 128, 255));
        imgBuilding.push_back(picture);
        lblBuilding.push_back(caption);
        connect(picture, &forms::Image::clicked, this, [this, k] { choose(k); });
        connect(picture, &forms::Image::mouseMoved, this, &BuildMenuWindow::Form_MouseMove);
        // The caption overlaps the lower part of the picture; without this it would catch clicks
        // and moves meant for the picture.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void BuildMenuWindow::Form_Load() {
    Place(196, 568);
    const clsLanguage& text = Language();
    for (size_t k = 1; k <= kinds_.size(); ++k)
        lblBuilding[k]->SetCaption(UpperCase(text.*kinds_[k - 1]));
}

void BuildMenuWindow::Form_MouseMove() {
    panels::PanelHovered();
}

void BuildMenuWindow::ShowBuildMenu(int Spielernummer, int Gebaeudenummer) {
    // The range is tested first, so Bauplaetze is not indexed with a number outside 1 to
    // BauplatzCount.
    const bool ownTurnOwnLot = Gebaeudenummer >= 1 && Gebaeudenummer <= BauplatzCount &&
                               Spielernummer == GameState().currentPlayer &&
                               Bauplaetze[Gebaeudenummer].Besitzer == Spielernummer;
    if (!ownTurnOwnLot) {
        Hide();
        return;
    }
    lot_ = Gebaeudenummer;
    Show();
}

void BuildMenuWindow::choose(int kind) {
    panels::PanelClicked();
    // Done before AfterChoice, which may unload this window.
    forms::Instance<frmCreate>().InitializeMenu(lot_, GameSettings().myPlayerNumber,
                                                Language().*kinds_[kind - 1]);
    AfterChoice();
}

} // namespace torvane
