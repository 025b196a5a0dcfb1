#pragma once

// The hidden music window: owns the MP3 player and ticks the music rules every
// 500 ms, writing the title and type labels of the main menu (mode 1) or of
// the in-game window (mode 2). It is never on screen. The game layers reach it
// through GameMusic.h.

#include "Form.h"
#include "MusicBox.h"

#include <QLabel>
#include <QPointer>

#include <functional>
#include <memory>

namespace torvane {

namespace forms {
class Timer;
}

// What the music window plays on and reads from; tests put fakes here before
// the window loads.
struct MusicDevices {
    std::function<std::unique_ptr<media::IMusicPlayer>()> player;
    std::function<std::unique_ptr<media::IWindowList>()> windows;
    MusicBox::Random random;
};
void UseMusicDevices(MusicDevices devices);
// The real player, the X11 window list and the game's one random generator.
MusicDevices RealMusicDevices();

class Musik : public forms::Form, public MusicBox, private IMusicLabels {
    Q_OBJECT
public:
    Musik();

    // The in-game window hands over its two labels when it loads; they are
    // forgotten by themselves when it unloads.
    void SetGameLabels(QLabel* title, QLabel* type);

    // The in-game window loaded: random game tracks, titles on its labels.
    void EnterGameMode(QLabel* title, QLabel* type);
    // The 3D view ended: the game track stops, menu music begins and the main
    // menu is shown again, loaded afresh.
    void BackToMenuAfterGame();

    forms::Timer& Timer1() { return *timer_; }

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    void WriteTitle(uint8_t mode, const std::string& title) override;
    void WriteType(uint8_t mode, const std::string& type) override;

    forms::Timer* timer_ = nullptr;
    QPointer<QLabel> gameTitle_;
    QPointer<QLabel> gameType_;
};

} // namespace torvane
