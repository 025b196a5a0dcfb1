/*
 * Confirms and carries out the building of one lot. InitializeMenu stores the lot, the player, the
 * kind's name and its price and shows the form; create then takes that stored price and writes the
 * building into Bauplaetze, while cancel reopens the menu the lot belongs to. The kind is
 * identified by its translated name, so the name must match the current language when create looks
 * it up.
 */
#include "frmCreate.h"

#include "Board.h"
#include "BoardObserver.h"
#include "BuildingCosts.h"
#include "BuildingDescriptions.h"
#include "BuildingKinds.h"
#include "Economy.h"
#include "Look.h"
#include "Shared.h"
#include "Text.h"
#include "ViewServices.h"
#include "frmBuildMenu.h"
#include "frmBuildMenu2.h"

namespace torvane {

frmCreate::frmCreate() {
    resize(632, 81);
    auto* frame = new forms::Shape(this, 186, 5, 196, 74);
    frame->SetBorderColor(QColor(64, 64, 64));
    new forms::Line(this, 187, 25, 377, 25, Qt::white);
    lblSelectedBuilding = panels::MakeLabel(this, {189, 11, 0, 0}, 6.75, Qt::white);
    lblSelectedDescribtion = panels::MakeLabel(this, {189, 32, 188, 43}, 6.75, Qt::white, false);
    lblSelectedDescribtion->setWordWrap(true);
    lblSelectedDescribtion->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    imgCreate = new forms::Image(this, 384, 5, 131, 58, true);
    txtCreate = panels::MakeLabel(this, {424, 27, 79, 16}, 8.25, forms::CaptionNormal);
    priceBoxes_ = panels::MakePriceBoxes(this, 64, {384, 423, 454, 485}, {39, 31, 31, 31});
    // These name the same labels that priceBoxes_ holds, so priceBoxes_.Show updates them too.
    costGeld = priceBoxes_.geld;
    costEnergie = priceBoxes_.energie;
    costHolz = priceBoxes_.holz;
    costNahrung = priceBoxes_.nahrung;
    ImageBtn[0] = new forms::Image(this, 6, 54, 150, 23, true);
    TextBtn[0] = panels::MakeLabel(this, {40, 59, 0, 0}, 8.25, forms::CaptionNormal);

    createPicture_ = {imgCreate, panels::ArtPicture("create_selected.png"),
                      panels::ArtPicture("create_unselected.png")};
    cancelPicture_ = {ImageBtn[0], panels::ArtPicture("button_selected.png"),
                      panels::ArtPicture("button_unselected.png")};

    // The text lies over the picture and would swallow its clicks, so both are connected.
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(imgCreate),
                                           static_cast<forms::ClickableLabel*>(txtCreate)})
        connect(control, &forms::ClickableLabel::clicked, this, &frmCreate::create);
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(ImageBtn[0]),
                                           static_cast<forms::ClickableLabel*>(TextBtn[0])}) {
        connect(control, &forms::ClickableLabel::clicked, this, &frmCreate::cancel);
        connect(control, &forms::ClickableLabel::mouseMoved, this, [this] {
            panels::PanelHovered();
            highlight(false, true);
        });
    }
    connect(imgCreate, &forms::Image::mouseMoved, this, [this] {
        panels::PanelHovered();
        highlight(true, false);
    });
    // The caption lies inside the create picture. Moving onto it leaves the highlight as it was,
    // so a button already lit stays lit.
    connect(txtCreate, &forms::Label::mouseMoved, this, &panels::PanelHovered);
    highlight(false, false);
}

void frmCreate::Form_Load() {
    SetSkin(panels::ArtFile("create.png"));
    const clsLanguage& text = Language();
    txtCreate->SetCaption(UpperCase(text.L_INTERFACE3_BUILD));
    TextBtn[0]->SetCaption(text.L_MPLAYER_CANCEL);
    Place(196, 568);
}

// Reached when the mouse is on the form beside the buttons, which puts both highlights out.
void frmCreate::Form_MouseMove() {
    panels::PanelHovered();
    highlight(false, false);
}

// Sets both buttons on every call, so lighting one puts the other out.
void frmCreate::highlight(bool createButton, bool cancelButton) {
    createPicture_.Select(createButton);
    txtCreate->SetForeColor(createButton ? forms::CaptionHighlighted : forms::CaptionNormal);
    cancelPicture_.Select(cancelButton);
    TextBtn[0]->SetForeColor(cancelButton ? forms::CaptionHighlighted : forms::CaptionNormal);
}

void frmCreate::InitializeMenu(int Gebaeudenummer, int Spielernummer,
                               const std::string& Gebaeudename) {
    // Checked before the casts to uint8_t below, where lot 257 would otherwise become lot 1.
    if (Gebaeudenummer < 1 || Gebaeudenummer > BauplatzCount || Spielernummer < 1 ||
        Spielernummer > 4) {
        Hide();
        return;
    }
    const clsLanguage& text = Language();
    SelGebaeude = static_cast<uint8_t>(Gebaeudenummer);
    BoxSpielernummer = static_cast<uint8_t>(Spielernummer);
    BoxGName = Gebaeudename;
    // The import firm is announced at level 3, the other kinds at level 1. Only the caption
    // differs: description and price are asked for at level 1 for every kind.
    const char* level = BoxGName == text.L_BUILD_IMPORTFIRMA ? " 3)" : " 1)";
    lblSelectedBuilding->SetCaption(UpperCase(BoxGName) + " (" + text.L_INTERFACE3_LEVEL + level);
    lblSelectedDescribtion->SetCaption(GetGebaeudeDescription(BoxGName, 1));
    // Kept for create, so the sum charged is the sum shown.
    price_ = GetGebaeudeCost(1, UpperCase(BoxGName));
    priceBoxes_.Show(price_);
    Show();
}

void frmCreate::create() {
    panels::PanelClicked();
    // An unknown name would be paid for and never built: refuse it before paying.
    const BuildingKind* kind = FindBuildingKind(Language(), BoxGName);
    // The lot is checked too, because it starts at 0 until InitializeMenu has set it and is used
    // as an index below.
    if (!kind || SelGebaeude < 1 || SelGebaeude > BauplatzCount)
        return;
    // The last step that can refuse. Once the price is taken, nothing below returns early, so a
    // paid building is always entered on the board.
    if (!TryExchange(BoxSpielernummer, PriceOf(price_)))
        return;

    Bauplatz& lot = Bauplaetze[SelGebaeude];
    lot.Gebaeudename = BoxGName;
    // A Wohnhaus keeps the variant already stored in the lot; other kinds are set to 0.
    if (kind->Typ != TypWohnhaus)
        lot.Variante = 0;
    // The level comes from the kind's table entry, not from the caption.
    lot.Stufe = kind->levelAfterBuilding;
    lot.Zustand = 2;
    if (ViewServices* view = GetViewServices())
        view->CreateBuilding(SelGebaeude, kind->word);
    lot.Typ = kind->Typ;
    // The board window is told which player owns the import firm and on which lot it stands.
    if (kind->Typ == TypImportfirma) {
        if (BoardObserver* window = GetBoardObserver()) {
            window->SetImportfirmaVisible(true);
            window->SetImportfirm(BoxSpielernummer, SelGebaeude);
        }
    }
    Hide();
}

// Nothing has been paid yet, so going back only reopens a menu for the same lot. Lots up to
// LandBauplaetze return to the land menu, higher ones to the water menu.
void frmCreate::cancel() {
    panels::PanelClicked();
    const int player = GameSettings().myPlayerNumber;
    if (SelGebaeude <= LandBauplaetze)
        forms::Instance<frmBuildMenu>().ShowBuildMenu(player, SelGebaeude);
    else
        forms::Instance<frmBuildMenu2>().ShowBuildMenu(player, SelGebaeude);
    Hide();
}

} // namespace torvane
