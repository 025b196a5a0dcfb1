/*
 * Builds the panel shown during another player's turn, counts its turn bar down, and also serves
 * as the object behind a computer player. The constructor creates the controls and Form_Load fills
 * in the language texts and building name tables. After that the two uses part: ShowFor starts a
 * countdown on the visible panel, while InitForAI hides the instance and hands it to the turn
 * link. loaded_ records that Form_Load has run, so that the second path can force the load on an
 * instance that was never shown.
 */
#include "frmPlayerWait.h"

#include "HandlerGuard.h"
#include "Look.h"
#include "Shared.h"
#include "TurnLink.h"
#include "TurnsLook.h"
#include "WindowShapes.h"

namespace torvane {

frmPlayerWait::frmPlayerWait() {
    resize(994, 329);
    SetSkin(turns::SkinFile("panel.png"));

    lblWaiting = new forms::Label(this, 8, 36, 143, 35);
    lblWaiting->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblWaiting->setWordWrap(true);
    lblWaiting->SetFont(forms::Tahoma(9.75, true));
    lblWaiting->SetForeColor(Qt::white);

    PLAYERNUM = new forms::Label(this, 157, 44, 21, 17);
    PLAYERNUM->setAlignment(Qt::AlignCenter);
    PLAYERNUM->SetFont(forms::Tahoma(8.25, true));
    forms::SetColors(*PLAYERNUM, Qt::white, Qt::black);
    PLAYERNUM->SetCaption("1");

    auto* frame = new forms::Shape(this, 11, 95, 167, 15);
    frame->SetBorderColor(Qt::white);
    TurnTime = new forms::ProgressBar(this, 12, 96, 165, 13, 0, 120);
    forms::UseDarkLook(*TurnTime);

    // ShowFor switches this timer on; each tick then takes one off the turn bar.
    Timer1 = new forms::Timer(this, 1000, false);
    connect(Timer1, &forms::Timer::tick, this,
            [this] { turns::Guarded("frmPlayerWait.Timer1", [this] { Timer1_Timer(); }); });

    for (forms::ListBox** list : {&NeueKreuzungen, &Prioritaetenkreuzungen, &NeueGebaeude,
                                  &NeueGebaeude2, &NeueGebaeude3, &NeueGebaeude4}) {
        *list = new forms::ListBox(this, 0, 0, 0, 0);
        (*list)->hide();
    }
}

void frmPlayerWait::Form_Load() {
    const clsLanguage& language = Language();
    lblWaiting->SetCaption(language.L_MPLAYER_WAITFORPLAYER);
    SetPanelWindowRegion(*this);
    Place(turns::PanelLeft, turns::PanelTop);
    concompl = false;
    // These names run parallel to NamenLand, as GebaeudeWasser does to NamenWasser: index 1 is
    // "Bank" here and L_BUILD_BANK there. Reorder both arrays of a pair together.
    GebaeudeLand = {"Wohnhaus",  "Bank",      "Börse",    "Solarzelle",
                    "Bauernhof", "Saegewerk", "Autohaus", "Importfirma"};
    GebaeudeWasser = {"Hotel", "Docks", "Ölplattform", "Helipad"};
    NamenLand = {language.L_BUILD_WOHNHAUS,  language.L_BUILD_BANK,
                 language.L_BUILD_BOERSE,    language.L_BUILD_SOLARZELLE,
                 language.L_BUILD_BAUERNHOF, language.L_BUILD_SAEGEWERK,
                 language.L_BUILD_AUTOHAUS,  language.L_BUILD_IMPORTFIRMA};
    NamenWasser = {language.L_BUILD_HOTEL, language.L_BUILD_DOCKS, language.L_BUILD_OELPLATTFORM,
                   language.L_BUILD_HELIPAD};
    loaded_ = true;
}

void frmPlayerWait::ShowFor(int player) {
    Show();
    Timer1->SetEnabled(true);
    int limit = GameSettings().TurnTimeLimit;
    // The limit replaces the constructor's 120: with a limit of 90 the bar starts full at 90 and
    // falls by one per tick.
    TurnTime->SetMax(limit);
    TurnTime->SetValue(limit);
    PLAYERNUM->SetCaption(std::to_string(player));
}

void frmPlayerWait::InitForAI(uint8_t plNum) {
    if (!loaded_)
        RunLoad();
    EigeneNummer = plNum;
    Hide();
    if (TurnLink* link = GetTurnLink())
        link->ConnectComputerPlayer(*this);
}

void frmPlayerWait::Timer1_Timer() {
    // The bar stops at its minimum; running out ends no turn here, and the timer stays on.
    if (TurnTime->Value() > TurnTime->Min())
        TurnTime->SetValue(TurnTime->Value() - 1);
}

} // namespace torvane
