/*
 * Sets up a new game: the host picks options, fills player slots and launches or cancels.
 * Form_Load sets the starting values and then opens the probe listener, the game server and the
 * registration with the internet list. A click opens a popup whose choice comes back through
 * ChooseOption or NameEntered. Adding a local player is asynchronous: startAdd records it in
 * adding_, and a placed slot, a refusal, the timeout or a cancel leads to finishAdd. TextOpt is
 * the working state, and an empty caption in slots 1 to 3 means the slot is open.
 */
#include "frmMenuMultiplayerHost.h"

#include "Endpoints.h"
#include "GameLinks.h"
#include "HttpFetch.h"
#include "LobbyLaunch.h"
#include "Look.h"
#include "MessageBox.h"
#include "ProbeAnswerer.h"
#include "Shared.h"
#include "Skins.h"
#include "Text.h"
#include "TextLink.h"
#include "frmMainMenu.h"
#include "frmPopupMenu.h"

#include <QDebug>
#include <QTimer>

namespace torvane {

namespace {

struct OptionPlace {
    QPoint caption;
    QPoint button;
};

// TextOpt(0..8) and their buttons; button 9 cancel, 10 launch, 11 hidden.
const std::array<OptionPlace, 9> optionPlaces = {{
    {{210, 229}, {202, 250}},
    {{418, 229}, {410, 250}},
    {{210, 279}, {202, 300}},
    {{418, 279}, {410, 300}},
    {{202, 335}, {202, 356}},
    {{410, 335}, {410, 356}},
    {{202, 390}, {202, 411}},
    {{410, 388}, {410, 409}},
    {{626, 399}, {618, 420}},
}};
// Indexed by slot. Entry 0 is a filler, since the host's own slot has no connection dot.
const std::array<QPoint, 4> dotPlaces = {{{0, 0}, {394, 233}, {186, 283}, {394, 283}}};
// Where each option button's popup opens.
const std::array<QPoint, 9> popupPlaces = {{
    {353, 251},
    {561, 251},
    {353, 301},
    {561, 301},
    {353, 357},
    {561, 357},
    {353, 412},
    {561, 412},
    {769, 421},
}};
const QColor frameColor = forms::Rgb(128, 128, 255);
const QColor joinedColor = forms::Rgb(0, 255, 0);
// Also serves as a mark: buildControls recognises the dots by this fill colour when it colours the
// frames.
const QColor openColor = forms::Rgb(255, 0, 0);

const std::string& colourOf(int player) {
    const clsLanguage& text = Language();
    return player == 2 ? text.L_COLOR_GREEN : player == 3 ? text.L_COLOR_BLUE : text.L_COLOR_YELLOW;
}

// 1-4 for a map's name, else 0.
int mapNumberOf(const std::string& caption) {
    // Returning 0 for no match lets ChooseOption use the result directly as its condition.
    for (int map = 1; map <= 4; ++map)
        if (caption == GameSettings().GetMapName(map))
            return map;
    return 0;
}

// Callers pass exactly four characters, such as "030 ", because ChooseOption later splits the
// caption after the fourth.
std::string turnTimeOption(const char* seconds) {
    return std::string(seconds) + Language().L_OPTIONS_SECONDS;
}

} // namespace

frmMenuMultiplayerHost::frmMenuMultiplayerHost() {
    resize(ScreenWidth, ScreenHeight);
    SetSkin(SkinFile("screen.png"));
    buildControls();
    // The answer is built from the current settings at each call, so a changed map, name or slot
    // shows up in the next one.
    Listener = new net::ProbeAnswerer(
        [this] { return QByteArray::fromStdString(WriteServerInfo(CurrentServerInfo())); }, this);
    InetBroadcast = new net::TextLink(this);
    InetBroadcast->SetDiscardReplies(true);
    Inet1 = new net::HttpFetch(this);
    connect(Inet1, &net::HttpFetch::finished, this, [this](std::optional<QByteArray> body) {
        // A failed fetch and a page without a readable address both arrive as an empty value, and
        // showAddress then falls back to the machine's own address.
        showAddress(body ? ReadPublicAddressPage(body->toStdString()) : std::nullopt);
    });
    IPScanner = new forms::Timer(this, NetworkEndpoints().AddressCheckMs, false);
    connect(IPScanner, &forms::Timer::tick, this, &frmMenuMultiplayerHost::IPScanner_Tick);
    addTimer_ = new forms::Timer(this, NetworkEndpoints().AddTimeoutMs, false);
    // Runs out when an add gets no result in time. The player is released before finishAdd,
    // because that empties adding_ and with it the player number.
    connect(addTimer_, &forms::Timer::tick, this, [this] {
        forms::MsgBox(Language().L_MPLAYER_DISCONNECT);
        if (adding_)
            Links().ReleaseLocalPlayer(adding_->player);
        finishAdd(false);
    });
}

void frmMenuMultiplayerHost::buildControls() {
    Fenstertitel = new forms::Label(this, 194, 194);
    Fenstertitel->SetFont(forms::Tahoma(9.75, true));
    Fenstertitel->SetForeColor(Qt::white);
    for (size_t i = 0; i < TextOpt.size(); ++i) {
        const QPoint at = optionPlaces[i].caption;
        new forms::Shape(this, at.x() - 4, at.y() - 2, 150, 20);
        TextOpt[i] = new forms::Label(this, at.x(), at.y(), 140, 16);
        TextOpt[i]->SetFont(forms::Tahoma(9.75, true));
        TextOpt[i]->SetForeColor(forms::CaptionNormal);
    }
    // Starts at 1, so Connected[0] is not created here; code that touches the dots has to stay
    // within slots 1 to 3.
    for (size_t k = 1; k < Connected.size(); ++k) {
        Connected[k] = new forms::Shape(this, dotPlaces[k].x(), dotPlaces[k].y(), 10, 10,
                                        forms::Shape::Kind::Oval);
        Connected[k]->SetFillColor(openColor);
    }
    // In player order: red, green, blue, yellow. Players 2 to 4 match the names given by colourOf.
    const std::array<QColor, 4> colours = {forms::Rgb(255, 0, 0), joinedColor,
                                           forms::Rgb(0, 0, 255), forms::Rgb(255, 255, 0)};
    for (size_t p = 0; p < Picture.size(); ++p) {
        const QPoint at = optionPlaces[p].caption;
        Picture[p] = new forms::PictureBox(this, at.x() + 150, at.y() + 2, 12, 12, colours[p]);
    }
    imgMap = new forms::Image(this, 618, 226, 169, 169, true);
    status = new forms::Label(this, 806, 4, 46, 16);
    status->SetFont(forms::Tahoma(8.25, true));
    status->SetForeColor(forms::CaptionNormal);
    TextBox = new forms::TextBox(this, 856, 5, 137, 16);
    TextBox->setReadOnly(true); // can be selected and copied, never changed
    TextBox->setAlignment(Qt::AlignCenter);
    TextBox->setFont(forms::Tahoma(6.75, true));
    forms::SetColors(*TextBox, forms::CaptionNormal, Qt::black);
    for (QWidget* framed : std::initializer_list<QWidget*>{status, TextBox})
        new forms::Shape(this, framed->x() - 1, framed->y() - 1, framed->width() + 2,
                         framed->height() + 2);
    // Colours every frame made so far, including the two just above, and leaves out the dots. It
    // works only while all dots still have the open colour, so it must run before anyone joins.
    for (auto* frame : findChildren<forms::Shape*>())
        if (frame->FillColor() != openColor)
            frame->SetBorderColor(frameColor);

    Buttons = new forms::HoverButtons(this, SkinFile(SelectedButton), SkinFile(UnselectedButton));
    for (const OptionPlace& place : optionPlaces)
        Buttons->Add(place.button, place.button + QPoint(36, 5), forms::Tahoma(8.25, true));
    // The index comes from the order of adding: after the nine options these become 9, 10 and 11,
    // which Btn_Click relies on.
    Buttons->Add({162, 463}, {198, 468}, forms::Tahoma(8.25, true));
    Buttons->Add({674, 463}, {710, 468}, forms::Tahoma(8.25, true));
    Buttons->Add({0, 0}, {0, 0}, forms::Tahoma(8.25, true));
    ImageBtn(11).hide();
    TextBtn(11).hide();
    connect(Buttons, &forms::HoverButtons::clicked, this, &frmMenuMultiplayerHost::Btn_Click);
    connect(Buttons, &forms::HoverButtons::hovered, this, &frmMenuMultiplayerHost::Btn_MouseMove);
}

void frmMenuMultiplayerHost::Form_Load() {
    const clsLanguage& text = Language();
    Fenstertitel->SetCaption(UpperCase(text.L_HOST_CAPTION));
    // In button order, for 0 to 10; the hidden button 11 gets no caption.
    const std::array<const std::string*, 11> captions = {
        &text.L_MPLAYER_YOURNAME,   &text.L_MPLAYER_PLAYERS,  &text.L_MPLAYER_PLAYERS,
        &text.L_MPLAYER_PLAYERS,    &text.L_MPLAYER_TURNTIME, &text.L_MPLAYER_HIGHSCORE,
        &text.L_MPLAYER_RESSOURCES, &text.L_MPLAYER_WINPART,  &text.L_MPLAYER_MAP,
        &text.L_MPLAYER_CANCEL,     &text.L_MPLAYER_LAUNCH};
    for (size_t i = 0; i < captions.size(); ++i)
        TextBtn(static_cast<int>(i)).SetCaption(*captions[i]);
    TextOpt[4]->SetCaption("120");
    TextOpt[5]->SetCaption(text.L_MPLAYER_YES);
    TextOpt[6]->SetCaption(text.L_MPLAYER_NORMAL);
    TextOpt[7]->SetCaption("0");
    TextOpt[8]->SetCaption(GameSettings().GetMapName(1));
    // The stored name passes the same check as a typed one, and a refused name leaves the caption
    // empty.
    TextOpt[0]->SetCaption(AcceptedName(GameSettings().Last_Used_Playername).value_or(""));
    Place(ScreenOffset, ScreenOffset);
    // Number, map caption and picture all start at map 1 and have to change together, as chooseMap
    // does.
    SelectedMapNum = 1;
    imgMap->LoadPicture(ProgramFolder() / "objekte" / GameSettings().GetMapName(1) / "map.dat");
    TextBox->SetText("scanning...");
    // Comes after the captions are set, because the registration it sends is built from the name
    // and map chosen above.
    openServices();
}

void frmMenuMultiplayerHost::openServices() {
    const Endpoints& endpoints = NetworkEndpoints();
    // A taken probe port only costs visibility to probing players, so the setup goes on with a
    // warning. A taken game port ends it below.
    if (!Listener->Listen(QString::fromStdString(endpoints.ListenAddress), endpoints.ProbePort))
        qWarning() << "host setup: the probe port" << endpoints.ProbePort
                   << "is in use; nobody can find this game";
    if (!Links().OpenServer(endpoints.ListenAddress, endpoints.GamePort)) {
        // Without its server the setup could not take a single player: back to the menu.
        QTimer::singleShot(0, this, [this, port = endpoints.GamePort] {
            forms::MsgBox("The game port " + std::to_string(port) +
                          " is in use by another program.");
            CancelSetup();
        });
        return;
    }
    const HostAndPort list = SplitHostPort(GameSettings().InetMainServer, endpoints.ListPort);
    // Without a configured list host the game is not registered, but it can still be found by
    // probes.
    if (!list.host.empty())
        InetBroadcast->Open(QString::fromStdString(list.host), list.port,
                            QByteArray::fromStdString(WriteRegistration(CurrentServerInfo())));
    IPScanner->SetEnabled(true);
}

// Stops what this form itself runs. The game server is not closed here; that is a step of
// CancelSetup.
void frmMenuMultiplayerHost::Form_Unload() {
    ClosePopupMenu();
    IPScanner->SetEnabled(false);
    addTimer_->SetEnabled(false);
    Listener->Close();
    InetBroadcast->Close();
    Inet1->Abort();
}

void frmMenuMultiplayerHost::SetOption(int index, const std::string& text) {
    forms::Label& caption = *TextOpt.at(static_cast<size_t>(index));
    // Only an empty text frees a slot. The single space that startAdd uses as a placeholder does
    // not count as empty.
    const bool emptied = index >= 1 && index <= 3 && text.empty();
    caption.SetCaption(text);
    if (emptied) {
        // Emptying a slot also turns its dot red and closes its link. Code that wants to change
        // only the text, like startAdd and finishAdd, therefore sets the caption directly.
        Connected[static_cast<size_t>(index)]->SetFillColor(openColor);
        Links().CloseSlotLink(index);
    }
}

void frmMenuMultiplayerHost::SetConnected(int slot, bool joined) {
    if (slot >= 1 && slot <= 3)
        Connected[static_cast<size_t>(slot)]->SetFillColor(joined ? joinedColor : openColor);
}

ServerInfo frmMenuMultiplayerHost::CurrentServerInfo() const {
    // The host counts as the first player, and each slot with a caption adds one: two filled slots
    // and one open slot give 3.
    int players = 1;
    for (int slot = 1; slot <= 3; ++slot)
        players += Option(slot).empty() ? 0 : 1;
    return {SelectedMapNum, players, Option(0)};
}

void frmMenuMultiplayerHost::SendRegistration() {
    // Uses the link opened in openServices; calls follow changes that the list shows, such as the
    // map, a name or an added player.
    InetBroadcast->Send(QByteArray::fromStdString(WriteRegistration(CurrentServerInfo())));
}

void frmMenuMultiplayerHost::Btn_Click(int Index) {
    // While an add is pending, only cancel works. The popup and the slots have to stay as they are
    // until finishAdd has run.
    if (Adding()) {
        if (Index == CancelButton)
            CancelSetup();
        return;
    }
    ClosePopupMenu();
    // Indexes 0 to 8 have a popup place each, so the size of that table separates the options from
    // cancel and launch.
    if (Index < static_cast<int>(popupPlaces.size()))
        openPopup(Index);
    else if (Index == CancelButton)
        CancelSetup();
    else if (Index == LaunchButton)
        Launch();
}

void frmMenuMultiplayerHost::openPopup(int button) {
    const clsLanguage& text = Language();
    const QPoint at = popupPlaces.at(static_cast<size_t>(button));
    frmPopupMenu& popup = forms::Instance<frmPopupMenu>();
    // Fixes the position and the last argument, so the cases below differ only in their captions,
    // the special flag and the player number.
    const auto open = [&](const std::string& a, const std::string& b, const std::string& c,
                          const std::string& d, bool special, int using_) {
        popup.InitializeMenu(at.x(), at.y(), a, b, c, d, special, static_cast<uint8_t>(using_),
                             false);
    };
    switch (button) {
    case 0:
        // The host's own slot offers no choices; it passes player 1 and is answered through
        // NameEntered.
        open("", "", "", "", true, 1);
        break;
    case 1:
    case 2:
    case 3:
        // Button 2 belongs to player 3, so its computer entry ends in the name for blue. The same
        // number tells ChooseOption which slot is meant.
        open("", text.L_MPLAYER_OPEN, text.L_MPLAYER_CPU + " " + colourOf(button + 1), "", true,
             button + 1);
        break;
    case 4:
        // These captions are more than labels: ChooseOption recognises a choice by its text, so a
        // change here needs the same change there.
        open(turnTimeOption("030 "), turnTimeOption("060 "), turnTimeOption("090 "),
             turnTimeOption("120 "), false, 0);
        break;
    case 5:
        open(text.L_MPLAYER_YES, text.L_MPLAYER_NO, "", "", false, 0);
        break;
    case 6:
        open(text.L_MPLAYER_LESS, text.L_MPLAYER_NORMAL, text.L_MPLAYER_MANY, "", false, 0);
        break;
    case 7:
        open(text.L_MPLAYER_NOTHING, "1 / 4", "2 / 4", "3 / 4", false, 0);
        break;
    case 8: {
        const clsGameSettings& settings = GameSettings();
        open(settings.GetMapName(1), settings.GetMapName(2), settings.GetMapName(3),
             settings.GetMapName(4), false, 0);
        break;
    }
    }
}

// Finds out what was chosen by comparing the caption with the texts openPopup offers, in the
// current language. The order of the tests counts: the last branch takes any text left over as a
// computer player, provided boxUsing names an open slot.
void frmMenuMultiplayerHost::ChooseOption(const std::string& caption, int boxUsing) {
    const clsLanguage& text = Language();
    const std::string& seconds = text.L_OPTIONS_SECONDS;
    bool closePopup = true;
    if (caption == text.L_MPLAYER_YES || caption == text.L_MPLAYER_NO) {
        SetOption(5, caption);
    } else if (caption == text.L_MPLAYER_LESS || caption == text.L_MPLAYER_NORMAL ||
               caption == text.L_MPLAYER_MANY) {
        SetOption(6, caption);
    } else if (caption == text.L_MPLAYER_NOTHING) {
        SetOption(7, "0");
    } else if (caption == "1 / 4" || caption == "2 / 4" || caption == "3 / 4") {
        // Keeps the numerator only, so "2 / 4" is stored as "2", in line with the "0" for nothing.
        SetOption(7, caption.substr(0, 1));
    } else if (const int map = mapNumberOf(caption)) {
        chooseMap(map);
    } else if (caption == text.L_MPLAYER_OPEN) {
        if (boxUsing >= 2 && boxUsing <= 4)
            SetOption(boxUsing - 1, "");
    } else if (caption.size() > 4 && caption.substr(4) == seconds) {
        // Cuts off the unit: "090 " followed by the word for seconds is stored as "090 ". The
        // length test before it keeps substr from throwing on short captions.
        SetOption(4, caption.substr(0, 4));
    } else if (boxUsing >= 2 && boxUsing <= 4 && Option(boxUsing - 1).empty()) {
        startAdd(boxUsing, true, {});
        closePopup = false; // it closes when the add ends
    }
    if (closePopup)
        ClosePopupMenu();
}

void frmMenuMultiplayerHost::chooseMap(int map) {
    // Set before SendRegistration, which reads the number through CurrentServerInfo.
    SelectedMapNum = map;
    SetOption(8, GameSettings().GetMapName(map));
    imgMap->LoadPicture(ProgramFolder() / "objekte" / GameSettings().GetMapName(map) / "map.dat");
    SendRegistration();
}

void frmMenuMultiplayerHost::NameEntered(const std::string& typed, int boxUsing) {
    if (Adding())
        return;
    const std::optional<std::string> name = AcceptedName(typed);
    if (!name)
        return; // refused: the popup stays open with the text
    if (boxUsing == 1) {
        // Box 1 is the host's own name. It needs no link, so the caption changes at once and the
        // steps at the end report it.
        SetOption(0, *name);
    } else if (boxUsing >= 2 && boxUsing <= 4 && Option(boxUsing - 1).empty()) {
        startAdd(boxUsing, false, *name);
        // Returns early because finishAdd sends the registration and closes the popup once the
        // result is known.
        return;
    }
    SendRegistration();
    ClosePopupMenu();
}

// Starts adding a computer or hotseat player, where player is 2 to 4 and takes slot player - 1.
// The caller has made sure that the slot is empty and that no other add is pending.
void frmMenuMultiplayerHost::startAdd(int player, bool computer, const std::string& name) {
    PendingAdd add;
    add.player = player;
    add.computer = computer;
    // Remembered so that finishAdd can put the host's last used name back after a hotseat add.
    add.hostName = GameSettings().Last_Used_Playername;
    // Every other open slot is held by a placeholder, so the server can place the
    // new link only in the chosen one.
    for (int slot = 1; slot <= 3; ++slot) {
        // For player 3 with all slots open, slots 1 and 3 get a space and slot 2 stays empty. The
        // marks record which spaces were set here, so finishAdd takes back just those.
        if (slot != player - 1 && Option(slot).empty()) {
            TextOpt[static_cast<size_t>(slot)]->SetCaption(" ");
            add.placeholders[static_cast<size_t>(slot)] = true;
        }
    }
    // Recorded before the player is requested: SlotPlaced and LocalAddRefused ignore results while
    // adding_ is empty, so even one arriving during the call below finds its add.
    adding_ = add;
    addTimer_->SetEnabled(true);
    if (computer) {
        Links().AddComputerPlayer(player);
    } else {
        // The name is stored before the link is requested, so it is in place when the hotseat
        // player is added.
        GameSettings().PlayerName(player) = name;
        Links().AddHotseatPlayer(player);
    }
}

void frmMenuMultiplayerHost::SlotPlaced(int slot) {
    // A placement in another slot does not end the pending add.
    if (adding_ && slot == adding_->player - 1)
        finishAdd(true);
}

void frmMenuMultiplayerHost::LocalAddRefused(int player) {
    // Refusals for another player, or after the add has already ended, are ignored.
    if (!adding_ || adding_->player != player)
        return;
    forms::MsgBox(Language().L_MPLAYER_GAMEFULL);
    Links().ReleaseLocalPlayer(adding_->player);
    finishAdd(false);
}

// Common end of every add, successful or not. Without a pending add it does nothing, so a second
// call is harmless.
void frmMenuMultiplayerHost::finishAdd(bool placed) {
    if (!adding_)
        return;
    addTimer_->SetEnabled(false);
    // Copied before the reset, because the steps below still need the details while Adding() must
    // already report false.
    const PendingAdd add = *adding_;
    adding_.reset();
    // Only placeholders still standing go; a slot taken or emptied meanwhile stays so.
    for (int slot = 1; slot <= 3; ++slot)
        if (add.placeholders[static_cast<size_t>(slot)] && Option(slot) == " ")
            TextOpt[static_cast<size_t>(slot)]->SetCaption("");
    if (!add.computer)
        GameSettings().Last_Used_Playername = add.hostName;
    // Sent after the placeholders are gone, since CurrentServerInfo would count each of them as a
    // player.
    if (placed)
        SendRegistration();
    ClosePopupMenu();
}

void frmMenuMultiplayerHost::Btn_MouseMove(int Index) {
    Buttons->Highlight(Index);
}

void frmMenuMultiplayerHost::Form_MouseMove() {
    Buttons->Highlight(-1);
}

void frmMenuMultiplayerHost::IPScanner_Tick() {
    // A slow fetch may outlast the interval; this tick is then skipped and the running fetch
    // reports its result.
    if (Inet1->Busy())
        return;
    const std::string& page = GameSettings().PublicAddressPage;
    // With no page configured, or a fetch that cannot start, no finished signal is awaited and the
    // local address is shown at once.
    if (page.empty() || !Inet1->Fetch(QString::fromStdString(page)))
        showAddress(std::nullopt);
}

void frmMenuMultiplayerHost::showAddress(const std::optional<std::string>& publicAddress) {
    if (publicAddress) {
        LocalIP = *publicAddress;
        status->SetCaption("INET");
    } else {
        LocalIP = MachineAddress();
        status->SetCaption(LocalIP == "127.0.0.1" ? "OFF" : "LAN");
    }
    TextBox->SetText(LocalIP);
}

void frmMenuMultiplayerHost::Launch() {
    if (Adding())
        return;
    ClosePopupMenu();
    // The registration link and the address check end before the game starts. The probe listener
    // is left to Form_Unload.
    InetBroadcast->Close();
    IPScanner->SetEnabled(false);
    Inet1->Abort();
    LaunchHostGame(*this);
}

void frmMenuMultiplayerHost::CancelSetup() {
    // A pending add is wound up while the server is still open, and the release comes first
    // because finishAdd forgets the player. ReturnToMainMenu is last, as it unloads this form.
    if (adding_) {
        Links().ReleaseLocalPlayer(adding_->player);
        finishAdd(false);
    }
    IPScanner->SetEnabled(false);
    Links().CloseServer();
    ReturnToMainMenu(*this);
}

} // namespace torvane
