/*
 * Draws the start screen and turns a click on one of its buttons into the next screen. One table
 * drives it: the constructor adds a button per row, Form_Load fills in the captions, and Btn_Click
 * opens the screen of the row with the clicked index. Leaving sets the music's InMenu to 0, and
 * ReturnToMainMenu sets it back to 1 when another screen hands control back.
 */
#include "frmMainMenu.h"

#include "Look.h"
#include "Musik.h"
#include "ProcessControl.h"
#include "Shared.h"
#include "Skins.h"
#include "frmCredits.h"
#include "frmHighscores.h"
#include "frmManual.h"
#include "frmMenuMultiplayerClient.h"
#include "frmMenuMultiplayerHost.h"
#include "frmOptions.h"

#include <array>

namespace torvane {

namespace {

// The text is a pointer to a member, not a string, so the caption is looked up in the language in
// force each time the form loads.
struct Entry {
    QPoint picture;
    QPoint caption;
    std::string clsLanguage::*text;
    // Shows the screen the entry leads to; null while that screen is not built,
    // so the main menu stays.
    void (*open)();
};

template <class Screen> void show() {
    forms::Instance<Screen>().Show();
}

// A row's position is its button index: the constructor adds the buttons in this order, and
// Btn_Click and QuitEntry count on it.
const std::array<Entry, frmMainMenu::EntryCount> entries = {{
    {{24, 200}, {60, 205}, &clsLanguage::L_MAINMENU_STARTGAME, show<frmMenuMultiplayerHost>},
    {{24, 224}, {60, 229}, &clsLanguage::L_MAINMENU_JOINGAME, show<frmMenuMultiplayerClient>},
    {{24, 248}, {60, 253}, &clsLanguage::L_MAINMENU_OPTIONS, show<frmOptions>},
    {{24, 272}, {60, 277}, &clsLanguage::L_MAINMENU_HIGHSCORES, show<frmHighscores>},
    {{24, 296}, {60, 301}, &clsLanguage::L_MAINMENU_MANUAL, show<frmManual>},
    {{24, 320}, {60, 325}, &clsLanguage::L_MAINMENU_CREDITS, show<frmCredits>},
    {{24, 528}, {64, 533}, &clsLanguage::L_MAINMENU_QUIT, nullptr},
}};

constexpr int QuitEntry = 6;
// The index the background highlights: no entry.
constexpr int NoEntry = 7;

} // namespace

frmMainMenu::frmMainMenu() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("mainmenu.png"));
    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    for (const Entry& entry : entries)
        Buttons->Add(entry.picture, entry.caption, forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmMainMenu::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, this, &frmMainMenu::Btn_MouseMove);

    lblMusikTyp = new forms::Label(this, 0, 597, 95, 13);
    lblMusikTyp->setAlignment(Qt::AlignCenter);
    lblMusikTitel = new forms::Label(this, 104, 597, 376, 13);
    for (forms::Label* label : {lblMusikTyp, lblMusikTitel}) {
        label->SetFont(forms::Tahoma(8.25, true));
        label->SetForeColor(forms::CaptionNormal);
    }
    lblVersion = new forms::Label(this, 2, 683);
    lblVersion->SetFont(forms::Tahoma(9.75, true));
    lblVersion->SetForeColor(Qt::white);
    lblVersion->SetCaption("v 1.3");
}

void frmMainMenu::Form_Load() {
    Place(ScreenOffset, ScreenOffset);
    for (int i = 0; i < EntryCount; ++i)
        Buttons->Caption(i).SetCaption(Language().*entries[i].text);
    const clsLanguage& text = Language();
    // A MusicType outside 0 to 2 leaves the caption as it was.
    switch (forms::Instance<Musik>().MusicType) {
    case 0:
        lblMusikTyp->SetCaption(text.L_MAINMENU_MUSICSTYLE0);
        break;
    case 1:
        lblMusikTyp->SetCaption(text.L_MAINMENU_MUSICSTYLE1);
        break;
    case 2:
        lblMusikTyp->SetCaption(text.L_MAINMENU_MUSICSTYLE2);
        break;
    }
}

void frmMainMenu::Btn_Click(int Index) {
    // Tested first because the quit row has no screen to open.
    if (Index == QuitEntry) {
        Process().exitNow();
        return;
    }
    forms::Instance<Musik>().InMenu = 0;
    // The new screen is shown before this one unloads. A row without a function would leave the
    // menu standing.
    if (auto open = entries.at(static_cast<size_t>(Index)).open) {
        open();
        Unload();
    }
}

void frmMainMenu::Btn_MouseMove(int Index) {
    Buttons->Highlight(Index);
}

void frmMainMenu::Form_MouseMove() {
    Btn_MouseMove(NoEntry);
}

} // namespace torvane

namespace torvane {

// Unloading comes last because screen is the caller's own form, so callers make this their final
// step.
void ReturnToMainMenu(forms::Form& screen) {
    forms::Instance<frmMainMenu>().Show();
    forms::Instance<Musik>().InMenu = 1;
    screen.Unload();
}

} // namespace torvane
