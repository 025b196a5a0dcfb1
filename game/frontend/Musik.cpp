/*
 * Connects MusicBox to the program: it supplies the devices, drives Tick from a timer and carries
 * titles and types to the right window's labels. Loading opens the box, makes this window its
 * label target and registers two callbacks for the game layers; unloading withdraws them.
 */
#include "Musik.h"

#include "Controls.h"
#include "GameMusic.h"
#include "Random.h"
#include "frmMainMenu.h"

namespace torvane {

namespace {

MusicDevices& devices() {
    // Made on first use and shared from then on. Form_Load reads it once, so a later
    // UseMusicDevices does not reach a window that is already loaded.
    static MusicDevices chosen = RealMusicDevices();
    return chosen;
}

// Game labels are usually the forms layer's, which size themselves to their text.
void SetText(QLabel& label, const std::string& text) {
    if (auto* caption = qobject_cast<forms::Label*>(&label))
        caption->SetCaption(text);
    else
        label.setText(forms::ToQt(text));
}

} // namespace

void UseMusicDevices(MusicDevices chosen) {
    devices() = std::move(chosen);
}

MusicDevices RealMusicDevices() {
    return {media::CreateMusicPlayer, media::CreateWindowList,
            [] { return static_cast<double>(Rnd()); }};
}

Musik::Musik() {
    setAttribute(Qt::WA_DontShowOnScreen);
}

void Musik::Form_Load() {
    const MusicDevices& chosen = devices();
    timer_ = new forms::Timer(this, 500);
    connect(timer_, &forms::Timer::tick, this, [this] { Tick(); });
    Open(chosen.player(), chosen.windows(), chosen.random);
    SetLabels(this);
    // Both callbacks capture this, so they must not outlive the window; Form_Unload replaces them
    // with empty ones.
    media::SetGameMusicHandlers(
        {[this](QLabel* title, QLabel* type) { EnterGameMode(title, type); },
         [this] { BackToMenuAfterGame(); }});
}

void Musik::Form_Unload() {
    media::SetGameMusicHandlers({});
}

void Musik::EnterGameMode(QLabel* title, QLabel* type) {
    InMenu = Mode_Game;
    SetGameLabels(title, type);
}

void Musik::SetGameLabels(QLabel* title, QLabel* type) {
    gameTitle_ = title;
    gameType_ = type;
}

void Musik::BackToMenuAfterGame() {
    // Switches to menu mode before the menu appears, so the following ticks write to its labels.
    StopGameMusic();
    forms::Instance<frmMainMenu>().Show();
}

void Musik::WriteTitle(uint8_t mode, const std::string& title) {
    // A main menu that is not loaded is passed over, and the QPointer turns null once the in-game
    // label is destroyed, so a tick between windows writes nothing.
    if (mode == Mode_Menu && forms::IsLoaded<frmMainMenu>())
        forms::Instance<frmMainMenu>().lblMusikTitel->SetCaption(title);
    else if (mode == Mode_Game && gameTitle_)
        SetText(*gameTitle_, title);
}

void Musik::WriteType(uint8_t mode, const std::string& type) {
    if (mode == Mode_Menu && forms::IsLoaded<frmMainMenu>())
        forms::Instance<frmMainMenu>().lblMusikTyp->SetCaption(type);
    else if (mode == Mode_Game && gameType_)
        SetText(*gameType_, type);
}

} // namespace torvane
