/*
 * Shows one building or the headquarters to its owner and sells the next level. InitializeMenu
 * checks the request, fills the form through fillHeadquarters or fillLot, and then shows the panel
 * that fits the kind. The caption of lblBuildname is more than display: the upgrade price and the
 * choice of panel are both looked up from it, so it must be set first. Hover handling is wired
 * once at construction, with each button's pictures kept in plainButtons_ and the upgrade button
 * handled apart.
 */
#include "frmGebaeudeInfo.h"

#include "Board.h"
#include "BuildingCosts.h"
#include "BuildingDescriptions.h"
#include "Economy.h"
#include "Look.h"
#include "Shared.h"
#include "Text.h"
#include "ViewServices.h"

namespace torvane {

namespace {

// The box is empty, so MakeLabel leaves the text uncentred at its left top corner.
forms::Label* heading(QWidget* parent, int left, int top) {
    return panels::MakeLabel(parent, {left, top, 0, 0}, 8.25, forms::CaptionNormal);
}

forms::Label* levelBox(QWidget* parent, int left, int top) {
    return panels::MakeAmountBox(parent, {left, top, 17, 17}, Qt::white, 8.25);
}

// Made uncentred because the text wraps over several lines and starts at the top left.
forms::Label* description(QWidget* parent, int left, int top) {
    forms::Label* label = panels::MakeLabel(parent, {left, top, 185, 43}, 6.75, Qt::white, false);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

forms::Shape* frame(QWidget* parent, int left, int top, int width, int height) {
    auto* shape = new forms::Shape(parent, left, top, width, height);
    shape->SetBorderColor(Qt::white);
    return shape;
}

} // namespace

// wireHover comes last, since it connects controls that the two build methods create.
frmGebaeudeInfo::frmGebaeudeInfo() {
    resize(740, 341);
    buildMainArea();
    buildUpgradeGroup();
    wireHover();
}

void frmGebaeudeInfo::buildMainArea() {
    Fenstertitel = heading(this, 34, 2);
    lblBuildname = panels::MakeLabel(this, {46, 22, 0, 0}, 9.75, Qt::white);
    frame(this, 2, 46, 204, 229);
    imgBuilding = new forms::Image(this, 4, 48, 200, 225, true);
    pctOwner = new forms::PictureBox(this, 4, 280, 200, 20);
    ImageBtn[0] = new forms::Image(this, 30, 312, 150, 23, true);
    TextBtn[0] = heading(this, 65, 317);

    frame(this, 210, 16, 528, 244);
    lblKindPanel = heading(this, 214, 20);
    new forms::Line(this, 214, 34, 734, 34, Qt::white);
    pctBankPanel = new BankPanel(this);
    pctBoersePanel = new BoersePanel(this);
    // The product numbers 1, 2 and 3 stand for energy, wood and food and select the exchange of
    // each panel.
    pctSolarzellePanel = new SalePanel(this, 1);
    pctSaegewerkPanel = new SalePanel(this, 2);
    pctBauernhofPanel = new SalePanel(this, 3);
    pctImportfirmaPanel = new ImportfirmaPanel(this);
    // These two buttons belong to the bank panel and are only listed here, so that wireHover can
    // treat them like the form's own. The panel must therefore exist first.
    ImageBtn[1] = pctBankPanel->ImageBtn1;
    ImageBtn[2] = pctBankPanel->ImageBtn2;

    frame(this, 210, 263, 193, 74);
    lblCurrentUpgrade1 = heading(this, 213, 269);
    lblCurrentUpgrade2 = levelBox(this, 383, 265);
    new forms::Line(this, 212, 285, 400, 285, Qt::white);
    lblCurrentDescribtion = description(this, 212, 288);

    // Picture and caption overlap, so either one closes the form.
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(ImageBtn[0]),
                                           static_cast<forms::ClickableLabel*>(TextBtn[0])})
        connect(control, &forms::ClickableLabel::clicked, this, &frmGebaeudeInfo::close);
}

void frmGebaeudeInfo::buildUpgradeGroup() {
    imgUpgrade = new forms::Image(this, 408, 264, 131, 58, true);
    txtUpgrade = panels::MakeLabel(this, {443, 285, 79, 16}, 8.25, forms::CaptionNormal);
    // The cost labels below are the same widgets as in priceBoxes_, which lets showUpgradeGroup
    // update them with a single Show.
    priceBoxes_ = panels::MakePriceBoxes(this, 322, {404, 443, 482, 513}, {39, 39, 31, 31});
    costGeld = priceBoxes_.geld;
    costEnergie = priceBoxes_.energie;
    costHolz = priceBoxes_.holz;
    costNahrung = priceBoxes_.nahrung;
    auto* shape3 = frame(this, 545, 263, 193, 74);
    lblUpgradable1 = heading(this, 548, 269);
    lblUpgradable2 = levelBox(this, 718, 265);
    auto* line2 = new forms::Line(this, 547, 285, 735, 285, Qt::white);
    lblUpgradeDescribtion = description(this, 548, 288);
    // Everything that appears and disappears with the upgrade offer. A control added to this area
    // must be listed here too, or it stays visible at the highest level.
    upgradeGroup_ = {txtUpgrade,
                     imgUpgrade,
                     line2,
                     shape3,
                     lblUpgradable1,
                     lblUpgradable2,
                     lblUpgradeDescribtion,
                     costGeld,
                     costEnergie,
                     costHolz,
                     costNahrung};
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(imgUpgrade),
                                           static_cast<forms::ClickableLabel*>(txtUpgrade)})
        connect(control, &forms::ClickableLabel::clicked, this, &frmGebaeudeInfo::upgrade);
}

// Sets the texts that do not depend on the building, here and in the kind panels. Name, levels,
// descriptions and prices come from InitializeMenu.
void frmGebaeudeInfo::Form_Load() {
    SetSkin(panels::ArtFile("gebaeudeinfo.png"));
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(text.L_INTERFACE3_BUILDINGINFO);
    lblCurrentUpgrade1->SetCaption(UpperCase(text.L_INTERFACE3_CURRENTLEVEL));
    lblUpgradable1->SetCaption(UpperCase(text.L_INTERFACE3_NEXTLEVEL));
    lblKindPanel->SetCaption(UpperCase(text.L_INTERFACE3_BUILDINGSPECIAL));
    txtUpgrade->SetCaption(UpperCase(text.L_INTERFACE3_UPGRADE));
    TextBtn[0]->SetCaption(text.L_MPLAYER_CANCEL);
    pctBoersePanel->Load();
    for (SalePanel* panel : {pctSolarzellePanel, pctSaegewerkPanel, pctBauernhofPanel})
        panel->Load();
    pctImportfirmaPanel->Load();
    pctBankPanel->Load();
    Place(225, 101);
}

// Opens only for the player whose turn it is, and only for the headquarters or a lot he owns; a
// refused request hides the form, even if it was showing another building.
void frmGebaeudeInfo::InitializeMenu(int Gebaeudenummer, int Spielernummer) {
    const bool knownPlace =
        Gebaeudenummer == Headquarters || (Gebaeudenummer >= 1 && Gebaeudenummer <= BauplatzCount);
    // The range check also guards the index that fillLot uses on Bauplaetze.
    if (!knownPlace || Spielernummer < 1 || Spielernummer > 4 ||
        Spielernummer != GameState().currentPlayer) {
        Hide();
        return;
    }
    if (Gebaeudenummer == Headquarters)
        fillHeadquarters(Spielernummer);
    else if (!fillLot(Gebaeudenummer, Spielernummer)) {
        Hide();
        return;
    }
    BoxSpielernummer = static_cast<uint8_t>(Spielernummer);
    // Must follow the fill, which sets both level_ and the name that showKindPanel compares.
    showKindPanel(level_);
    Show();
}

// The player's win part serves as the headquarters' level. An upgrade is offered below 4: stage 3
// offers level 4, and stage 4 hides the offer.
void frmGebaeudeInfo::fillHeadquarters(int player) {
    const clsLanguage& text = Language();
    const int stage = GameState().GetWinPart(static_cast<uint8_t>(player));
    lblBuildname->SetCaption(UpperCase(text.L_BUILD_FIRMENSITZ));
    level_ = stage;
    lblCurrentUpgrade2->SetCaption(std::to_string(stage));
    // The comma is added only when there is a second part, so the text never ends in a stray
    // separator.
    const std::string joined = text.L_BTEXT_FIRMENSITZ2.empty()
                                   ? text.L_BTEXT_FIRMENSITZ1
                                   : text.L_BTEXT_FIRMENSITZ1 + ", " + text.L_BTEXT_FIRMENSITZ2;
    lblCurrentDescribtion->SetCaption(joined);
    lblUpgradeDescribtion->SetCaption(joined);
    // The name caption must already be set, because the price is looked up from it.
    showUpgradeGroup(stage < 4, stage + 1);
    pctOwner->SetBackColor(panels::PlayerColor(player));
    SelGebaeude = Headquarters;
    imgBuilding->SetPicture(panels::KindPicture(Headquarters));
}

bool frmGebaeudeInfo::fillLot(int lot, int player) {
    const Bauplatz& record = Bauplaetze[lot];
    // Tested before anything is written, so a lot of another owner leaves the controls and
    // SelGebaeude unchanged.
    if (record.Besitzer != player)
        return false;
    lblBuildname->SetCaption(UpperCase(record.Gebaeudename));
    level_ = record.Stufe;
    lblCurrentUpgrade2->SetCaption(std::to_string(record.Stufe));
    lblCurrentDescribtion->SetCaption(GetGebaeudeDescription(record.Gebaeudename, record.Stufe));
    // At level 3 this asks for level 4, but the label is then hidden along with the rest of the
    // upgrade group.
    lblUpgradeDescribtion->SetCaption(
        GetGebaeudeDescription(record.Gebaeudename, static_cast<uint8_t>(record.Stufe + 1)));
    // Lots stop at level 3, one below the headquarters: level 2 offers 3, level 3 offers nothing.
    showUpgradeGroup(record.Stufe < 3, record.Stufe + 1);
    pctOwner->SetBackColor(panels::PlayerColor(record.Besitzer));
    SelGebaeude = static_cast<uint8_t>(lot);
    imgBuilding->SetPicture(panels::KindPicture(record.Typ));
    return true;
}

// Shows or hides the whole offer and stores its price. The flag upgradeOffered_ is what upgrade
// relies on, not the visibility of the controls.
void frmGebaeudeInfo::showUpgradeGroup(bool shown, int nextLevel) {
    upgradeOffered_ = shown;
    for (QWidget* control : upgradeGroup_)
        control->setVisible(shown);
    if (shown)
        lblUpgradable2->SetCaption(std::to_string(nextLevel));
    // Priced also while hidden, as the panel always was; nothing can be bought then.
    upgradePrice_ = GetGebaeudeCost(static_cast<uint8_t>(nextLevel), lblBuildname->Caption());
    priceBoxes_.Show(upgradePrice_);
}

// Hides all six panels first, so the one from the previous building cannot remain. A name that
// matches none, such as the headquarters, leaves the area empty.
void frmGebaeudeInfo::showKindPanel(int level) {
    for (QWidget* panel : std::initializer_list<QWidget*>{
             pctBankPanel, pctBoersePanel, pctSolarzellePanel, pctSaegewerkPanel,
             pctBauernhofPanel, pctImportfirmaPanel})
        panel->hide();
    const clsLanguage& text = Language();
    // Captions are stored in capitals, so each translated name is put through UpperCase before
    // comparing. The caption and the language must agree, or no panel matches.
    const std::string name = lblBuildname->Caption();
    if (name == UpperCase(text.L_BUILD_BANK))
        pctBankPanel->Fill(level);
    else if (name == UpperCase(text.L_BUILD_BOERSE))
        pctBoersePanel->Fill(level);
    else if (name == UpperCase(text.L_BUILD_SOLARZELLE))
        pctSolarzellePanel->show();
    else if (name == UpperCase(text.L_BUILD_SAEGEWERK))
        pctSaegewerkPanel->show();
    else if (name == UpperCase(text.L_BUILD_BAUERNHOF))
        pctBauernhofPanel->show();
    else if (name == UpperCase(text.L_BUILD_IMPORTFIRMA))
        pctImportfirmaPanel->show();
}

void frmGebaeudeInfo::upgrade() {
    panels::PanelClicked();
    // The flag is tested first, so the price computed for a hidden offer is never taken.
    // TryExchange then takes the whole price or nothing, and on failure the form stays open.
    if (!upgradeOffered_ || !TryExchange(BoxSpielernummer, PriceOf(upgradePrice_)))
        return;
    if (SelGebaeude == Headquarters) {
        // A headquarters upgrade adds one move per turn and one for the running turn: 5 per turn
        // with 2 left becomes 6 with 3 left.
        for (StockLabel moves : {StockLabel::MOVESPERTURN, StockLabel::STILLMOVABLE})
            WriteStock(BoxSpielernummer, moves, ReadStock(BoxSpielernummer, moves) + 1);
    }
    if (ViewServices* view = GetViewServices())
        view->UpgradeBuilding(SelGebaeude, BoxSpielernummer);
    Hide();
}

// Only hides the form; the widgets and the last building's values stay until the next
// InitializeMenu.
void frmGebaeudeInfo::close() {
    panels::PanelClicked();
    Hide();
}

// ---- hover

void frmGebaeudeInfo::wireHover() {
    const QPixmap selected = panels::ArtPicture("button_selected.png");
    const QPixmap unselected = panels::ArtPicture("button_unselected.png");
    // In each pair, index 0 is the lit picture and index 1 the normal one.
    const QPixmap plus[2] = {panels::ArtPicture("plus_selected.png"),
                             panels::ArtPicture("plus_unselected.png")};
    const QPixmap minus[2] = {panels::ArtPicture("minus_selected.png"),
                              panels::ArtPicture("minus_unselected.png")};
    const QPixmap ok[2] = {panels::ArtPicture("ok_selected.png"),
                           panels::ArtPicture("ok_unselected.png")};
    upgradePicture_ = {imgUpgrade, panels::ArtPicture("create_selected.png"),
                       panels::ArtPicture("create_unselected.png")};

    // Each plain button with what lights it up, and whether that also blocks the view
    // and resets the upgrade button (the exchange's buttons do neither).
    auto add = [this](forms::Image* image, const QPixmap& on, const QPixmap& off,
                      std::vector<forms::ClickableLabel*> hotspots, bool blocksView) {
        plainButtons_.push_back({image, on, off});
        // The handler keeps the index and not a pointer, because plainButtons_ grows with later
        // calls and may move its elements.
        const size_t index = plainButtons_.size() - 1;
        for (forms::ClickableLabel* hotspot : hotspots)
            onHover(hotspot, blocksView, blocksView, [this, index] {
                plainButtons_[index].Select(true);
                // Index 0 is the cancel button, whose caption changes colour along with its
                // picture.
                if (index == 0)
                    TextBtn[0]->SetForeColor(forms::CaptionHighlighted);
            });
    };
    // Must remain the first add, since the handler recognises the cancel button by index 0.
    add(ImageBtn[0], selected, unselected, {ImageBtn[0], TextBtn[0]}, true);
    add(ImageBtn[1], plus[0], plus[1], {ImageBtn[1]}, true);
    add(ImageBtn[2], minus[0], minus[1], {ImageBtn[2]}, true);
    // The exchange's arrays are used from index 1, so k is the company number itself, 1..7.
    for (int k = 1; k <= Boerse::Companies; ++k) {
        add(pctBoersePanel->Kauf[k], plus[0], plus[1], {pctBoersePanel->Kauf[k]}, false);
        add(pctBoersePanel->Verkauf[k], minus[0], minus[1], {pctBoersePanel->Verkauf[k]},
            false);
    }
    for (SalePanel* panel : {pctSolarzellePanel, pctSaegewerkPanel, pctBauernhofPanel})
        add(panel->btnSell, ok[0], ok[1], {panel->btnSell}, true);
    for (forms::Image* trade : pctImportfirmaPanel->btnTrade)
        add(trade, ok[0], ok[1], {trade}, true);
    ImportfirmaPanel& firm = *pctImportfirmaPanel;
    // The caption over each unit button counts as part of it, so the picture stays lit while the
    // mouse is on the words.
    add(firm.btnBuyU1, selected, unselected, {firm.btnBuyU1, firm.txtBuyU1}, true);
    add(firm.btnBuyU2, selected, unselected, {firm.btnBuyU2, firm.txtBuyU2}, true);

    // The upgrade button is not in plainButtons_, so it needs its own handler. It need not reset
    // itself first, as the handler lights it at once.
    for (forms::ClickableLabel* control : {static_cast<forms::ClickableLabel*>(imgUpgrade),
                                           static_cast<forms::ClickableLabel*>(txtUpgrade)})
        onHover(control, true, false, [this] {
            upgradePicture_.Select(true);
            txtUpgrade->SetForeColor(forms::CaptionHighlighted);
        });
    // A panel covers the form beneath it, so moves over its empty area are passed on to put the
    // highlights out.
    for (forms::PictureBox* background : std::initializer_list<forms::PictureBox*>{
             pctBankPanel, pctBoersePanel, pctImportfirmaPanel, pctSolarzellePanel})
        connect(background, &forms::PictureBox::mouseMoved, this, &frmGebaeudeInfo::Form_MouseMove);
    // Also gives the buttons their first picture: the cancel, unit and upgrade images were created
    // without one.
    resetButtons();
    resetUpgrade();
}

// Connects one hotspot. The resets run before highlight, because afterwards they would put out the
// button just lit; this way moving straight from one button to the next leaves only the new one
// lit.
void frmGebaeudeInfo::onHover(forms::ClickableLabel* control, bool blocksView, bool resetsUpgrade,
                              std::function<void()> highlight) {
    connect(control, &forms::ClickableLabel::mouseMoved, this,
            [this, blocksView, resetsUpgrade, highlight = std::move(highlight)] {
                if (blocksView)
                    panels::PanelHovered();
                resetButtons();
                if (resetsUpgrade)
                    resetUpgrade();
                highlight();
            });
}

// Leaves the upgrade button alone, which is why the exchange's buttons can use this without
// affecting it.
void frmGebaeudeInfo::resetButtons() {
    for (const panels::HoverPicture& button : plainButtons_)
        button.Select(false);
    TextBtn[0]->SetForeColor(forms::CaptionNormal);
}

void frmGebaeudeInfo::resetUpgrade() {
    upgradePicture_.Select(false);
    txtUpgrade->SetForeColor(forms::CaptionNormal);
}

// Reached over the form's background and the panels connected in wireHover; with no button under
// the mouse, everything goes back to normal.
void frmGebaeudeInfo::Form_MouseMove() {
    panels::PanelHovered();
    resetButtons();
    resetUpgrade();
}

} // namespace torvane
