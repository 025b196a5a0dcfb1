#pragma once

// The rules of the game's music: which track plays in which mode, the volume
// curve, and the title shown for the own tracks or an outside player.
// The hidden music window ticks them every 500 ms.

#include "MusicPlayer.h"
#include "WindowList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvane {

// Where the tick writes: the main menu's labels in mode 1, the in-game
// window's in mode 2. A window that is not open is left alone.
class IMusicLabels {
public:
    virtual ~IMusicLabels() = default;
    virtual void WriteTitle(uint8_t mode, const std::string& title) = 0;
    virtual void WriteType(uint8_t mode, const std::string& type) = 0;
};

// The first window title that holds search, without search and the blank
// before it; the text after its first "." when it has one. "N/A" when no
// window matches.
std::string GetWinampTitle(media::IWindowList& windows, const std::string& search);

// The volume each track gets for a percentage: 25 x percent - 2500
// hundredths of a decibel, silence at 0.
long TrackVolume(float percent);

class MusicBox {
public:
    static constexpr int TrackCount = 18;
    static constexpr int MenuTrack = 1;

    // Modes.
    static constexpr uint8_t Mode_Other = 0;
    static constexpr uint8_t Mode_Menu = 1;
    static constexpr uint8_t Mode_Game = 2;

    // Music types.
    static constexpr uint8_t Type_OwnTracks = 0;
    static constexpr uint8_t Type_OutsidePlayer = 1;
    static constexpr uint8_t Type_NoTitle = 2;

    uint8_t InMenu = Mode_Other;
    uint8_t MusicVolume = 0; // per cent
    uint8_t MusicType = Type_OwnTracks;

    // r in [0, 1) for the next random game track.
    using Random = std::function<double()>;

    MusicBox() = default;
    virtual ~MusicBox() = default;

    // Takes the player and adds musik/ost/1.mp3 ... 18.mp3 of the program folder.
    void Open(std::unique_ptr<media::IMusicPlayer> player,
              std::unique_ptr<media::IWindowList> windows, Random random);
    void SetLabels(IMusicLabels* labels) { labels_ = labels; }

    void StopLied();
    void SetVolume(float Wert);
    // The 3D view ended: its track stops and the menu mode begins.
    void StopGameMusic();
    // One 500 ms step of the timer.
    void Tick();

    int LastTrack() const { return lastTrack_; }
    static std::string TrackTitle(int track);

private:
    media::IMusicTrack* track(int number);
    void tickOwnTracks(uint8_t mode);
    void startTrack(int number, uint8_t mode);
    // Writes the title when given, then the type when given.
    void write(uint8_t mode, const std::optional<std::string>& title, const std::string* type);

    std::unique_ptr<media::IMusicPlayer> player_;
    std::unique_ptr<media::IWindowList> windows_;
    Random random_;
    IMusicLabels* labels_ = nullptr;
    int lastTrack_ = MenuTrack;
};

} // namespace torvane
