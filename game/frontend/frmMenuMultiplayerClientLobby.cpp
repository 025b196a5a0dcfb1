/*
 * Shows the setup of a joined game as captions that other code sets through SetOption, SetMap and
 * SetOwnSlot. Of its buttons only the player's own slot and the leave button react. A new name is
 * sent over the link and not written into the caption here. StartGame copies the captions into a
 * LobbyCaptions and hands it on, so what the screen shows is also what the game starts with.
 */
#include "frmMenuMultiplayerClientLobby.h"

#include "GameLinks.h"
#include "LobbyLaunch.h"
#include "Look.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "frmMainMenu.h"
#include "frmPopupMenu.h"

namespace torvane {

namespace {

// Indexed like TextOpt: 0 to 3 are the player slots, 4 to 7 the game options and 8 the map. The
// first nine buttons have the same order.
const std::array<QPoint, 9> captionPlaces = {{
    {208, 230},
    {416, 230},
    {208, 280},
    {416, 280},
    {202, 335},
    {410, 335},
    {202, 390},
    {410, 388},
    {626, 399},
}};
const std::array<QPoint, 10> buttonPlaces = {{
    {202, 250},
    {410, 250},
    {202, 300},
    {410, 300},
    {202, 356},
    {410, 356},
    {202, 411},
    {410, 409},
    {618, 420},
    {160, 464},
}};
// The name popup of the own slot's button (1-3).
const std::array<QPoint, 4> namePopupPlaces = {{{0, 0}, {561, 251}, {353, 301}, {561, 301}}};

// Slots count from 0 and players from 1, so player 3 owns button 2.
int ownButton() {
    return GameSettings().myPlayerNumber - 1;
}

} // namespace

frmMenuMultiplayerClientLobby::frmMenuMultiplayerClientLobby() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    Fenstertitel = new forms::Label(this, 195, 195);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);
    for (size_t i = 0; i < TextOpt.size(); ++i) {
        // The frame starts 4 pixels left of and 2 above its caption: for the caption at 208, 230
        // it covers 150 by 20 pixels from 204, 228.
        const QPoint at = captionPlaces[i];
        auto* frame = new forms::Shape(this, at.x() - 4, at.y() - 2, 150, 20);
        frame->SetBorderColor(forms::Rgb(128, 128, 255));
        TextOpt[i] = new forms::Label(this, at.x(), at.y(), 140, 16);
        TextOpt[i]->SetFont(forms::Tahoma(9.75, true));
        TextOpt[i]->SetForeColor(forms::CaptionNormal);
    }
    imgMap = new forms::Image(this, 618, 226, 169, 169, true);
    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    for (const QPoint& at : buttonPlaces)
        Buttons->Add(at, at + QPoint(36, 5), forms::Tahoma(8.25, true));
    connect(Buttons, &forms::HoverButtons::clicked, this,
            &frmMenuMultiplayerClientLobby::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, this,
            &frmMenuMultiplayerClientLobby::Btn_MouseMove);
}

void frmMenuMultiplayerClientLobby::Form_Load() {
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(UpperCase(text.L_JOIN_CAPTION));
    const std::array<const std::string*, ButtonCount> captions = {
        &text.L_MPLAYER_PLAYERS,    &text.L_MPLAYER_PLAYERS,  &text.L_MPLAYER_PLAYERS,
        &text.L_MPLAYER_PLAYERS,    &text.L_MPLAYER_TURNTIME, &text.L_MPLAYER_HIGHSCORE,
        &text.L_MPLAYER_RESSOURCES, &text.L_MPLAYER_WINPART,  &text.L_MPLAYER_MAP,
        &text.L_MPLAYER_CANCEL};
    for (int i = 0; i < ButtonCount; ++i)
        TextBtn(i).SetCaption(*captions[static_cast<size_t>(i)]);
    // Starting values, which stand until SetOption replaces them.
    TextOpt[4]->SetCaption("120");
    TextOpt[5]->SetCaption(text.L_MPLAYER_YES);
    TextOpt[6]->SetCaption(text.L_MPLAYER_NORMAL);
    TextOpt[7]->SetCaption("0");
    Place(ScreenOffset, ScreenOffset);
}

// An index outside 0 to 8 throws; a negative one does too, because the cast turns it into a huge
// number.
void frmMenuMultiplayerClientLobby::SetOption(int index, const std::string& text) {
    TextOpt.at(static_cast<size_t>(index))->SetCaption(text);
}

void frmMenuMultiplayerClientLobby::SetMap(int map) {
    const std::string name = GameSettings().GetMapName(map);
    // Skips the picture when this map is already shown. The caption has to be compared as well:
    // SelectedMapNum starts at 1, so the number alone would make a first call with map 1 look like
    // a repeat and leave the picture empty.
    if (name.empty() || (map == SelectedMapNum && TextOpt[8]->Caption() == name))
        return;
    SelectedMapNum = static_cast<uint8_t>(map);
    TextOpt[8]->SetCaption(name);
    imgMap->LoadPicture(ProgramFolder() / "objekte" / name / "map.dat");
}

void frmMenuMultiplayerClientLobby::SetOwnSlot(int player) {
    // Player 4 marks button 3. Player 1 and numbers outside the range change nothing.
    if (player >= 2 && player <= 4)
        TextBtn(player - 1).SetCaption(Language().L_MPLAYER_YOURNAME);
}

void frmMenuMultiplayerClientLobby::Btn_Click(int Index) {
    if (Index == LeaveButton) {
        Leave();
        return;
    }
    // Besides leaving, only the player's own slot reacts. The range check also keeps the index
    // within namePopupPlaces, whose entry 0 is just a filler.
    if (Index < 1 || Index > 3 || Index != ownButton())
        return;
    const QPoint at = namePopupPlaces[static_cast<size_t>(Index)];
    forms::Instance<frmPopupMenu>().InitializeMenu(at.x(), at.y(), "", "", "", "", true,
                                                   GameSettings().myPlayerNumber, true);
}

void frmMenuMultiplayerClientLobby::NameEntered(const std::string& typed) {
    const std::optional<std::string> name = AcceptedName(typed);
    // A refused name leaves the popup open for another try.
    if (!name)
        return;
    Links().SendJoin(*name);
    ClosePopupMenu();
}

void frmMenuMultiplayerClientLobby::Btn_MouseMove(int Index) {
    Buttons->Highlight(Index == LeaveButton || Index == ownButton() ? Index : -1);
}

void frmMenuMultiplayerClientLobby::Form_MouseMove() {
    Buttons->Highlight(-1);
}

void frmMenuMultiplayerClientLobby::StartGame() {
    // The captions are copied as plain strings, so the start works from a snapshot and not from
    // the labels.
    LobbyCaptions lobby;
    for (size_t i = 0; i < TextOpt.size(); ++i)
        lobby.TextOpt[i] = TextOpt[i]->Caption();
    lobby.SelectedMapNum = SelectedMapNum;
    ClosePopupMenu();
    StartClientGame(lobby);
}

void frmMenuMultiplayerClientLobby::Leave() {
    ClosePopupMenu();
    Links().LeaveServer();
    // Comes last because it unloads this form.
    ReturnToMainMenu(*this);
}

} // namespace torvane
