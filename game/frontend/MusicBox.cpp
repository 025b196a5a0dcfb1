/*
 * Decides on each tick what to play and which title and type to show. MusicType picks the branch
 * and InMenu the mode: own tracks start only when the watched track has stopped, an outside
 * player's title comes from the window list, and the remaining type blanks the title. Without a
 * player from Open, track() gives null and every loop over the tracks passes over it. Label output
 * goes through write, which is silent outside menu and game mode.
 */
#include "MusicBox.h"

#include "ProgramFolder.h"
#include "Shared.h"

#include <algorithm>
#include <cmath>

namespace torvane {

namespace {

const char* const WinampSearch = "- Winamp";
const char* const NoTitle = "N/A";

bool IsStopped(int state) {
    return state == media::PlayState_Idle || state == media::PlayState_Stopped ||
           state == media::PlayState_Ended;
}

const std::string& TypeText(uint8_t type) {
    const clsLanguage& language = Language();
    switch (type) {
    case MusicBox::Type_OwnTracks:
        return language.L_MAINMENU_MUSICSTYLE0;
    case MusicBox::Type_OutsidePlayer:
        return language.L_MAINMENU_MUSICSTYLE1;
    default:
        return language.L_MAINMENU_MUSICSTYLE2;
    }
}

} // namespace

std::string GetWinampTitle(media::IWindowList& windows, const std::string& search) {
    std::string found;
    for (const std::string& title : windows.TopLevelTitles()) {
        if (title.find(search) == std::string::npos)
            continue;
        // Counted from the title's end, with one more for the blank. For "3. Song - Winamp" and "-
        // Winamp" cut is 9, which leaves "3. Song"; the part after the first dot is then " Song",
        // its blank included. A title shorter than cut is kept whole.
        const size_t cut = search.size() + 1;
        found = title.size() >= cut ? title.substr(0, title.size() - cut) : title;
        break;
    }
    if (found.empty())
        return NoTitle;
    const size_t dot = found.find('.');
    return dot == std::string::npos ? found : found.substr(dot + 1);
}

long TrackVolume(float percent) {
    // Needs its own case, since the formula below would give only -2500 at 0. It gives -1250 at 50
    // and 0 at 100.
    if (percent <= 0.0f)
        return media::Volume_Silent;
    return std::lround((percent * 100.0f - 10000.0f) / 4.0f);
}

std::string MusicBox::TrackTitle(int track) {
    if (track == MenuTrack)
        return "Torvane - Main Theme";
    char title[32];
    std::snprintf(title, sizeof title, "Torvane - Track %02d", track);
    return title;
}

void MusicBox::Open(std::unique_ptr<media::IMusicPlayer> player,
                    std::unique_ptr<media::IWindowList> windows, Random random) {
    player_ = std::move(player);
    windows_ = std::move(windows);
    random_ = std::move(random);
    lastTrack_ = MenuTrack;
    if (!player_)
        return;
    const auto folder = ProgramFolder() / "musik" / "ost";
    // The key is the number as text, the same one track() looks up.
    for (int n = 1; n <= TrackCount; ++n)
        player_->Tracks().Add((folder / (std::to_string(n) + ".mp3")).string(), std::to_string(n));
}

media::IMusicTrack* MusicBox::track(int number) {
    return player_ ? player_->Tracks().Item(std::to_string(number)) : nullptr;
}

void MusicBox::StopLied() {
    for (int n = 1; n <= TrackCount; ++n)
        if (auto* t = track(n))
            t->Stop_();
}

void MusicBox::SetVolume(float Wert) {
    // Settings files may hold any number; the menu offers 0-100.
    const float percent = std::clamp(std::isfinite(Wert) ? Wert : 0.0f, 0.0f, 100.0f);
    // The stored percentage is rounded, the tracks' volume is not taken from it: 42.6 stores 43
    // but sets (4260 - 10000) / 4 = -1435.
    MusicVolume = static_cast<uint8_t>(std::lround(percent));
    const long volume = TrackVolume(percent);
    for (int n = 1; n <= TrackCount; ++n)
        if (auto* t = track(n))
            t->SetVolume(volume);
}

void MusicBox::StopGameMusic() {
    // Starts at 2 so that the menu theme is left alone. With own tracks, the next tick in menu
    // mode starts it if it is not playing.
    for (int n = 2; n <= TrackCount; ++n)
        if (auto* t = track(n))
            t->Stop_();
    InMenu = Mode_Menu;
}

void MusicBox::Tick() {
    // A type outside 0-2 (a hand-edited settings file) shows no title.
    const uint8_t type = std::min(MusicType, Type_NoTitle);
    const uint8_t mode = InMenu;
    switch (type) {
    case Type_OwnTracks:
        tickOwnTracks(mode);
        break;
    case Type_OutsidePlayer: {
        // The search runs on every tick, whatever the mode.
        std::string title =
            windows_ ? GetWinampTitle(*windows_, WinampSearch) : std::string(NoTitle);
        write(mode, title, &TypeText(type));
        break;
    }
    default:
        write(mode, std::string(), &TypeText(type));
        break;
    }
}

void MusicBox::tickOwnTracks(uint8_t mode) {
    if (mode == Mode_Menu) {
        auto* menu = track(MenuTrack);
        if (menu && IsStopped(menu->PlayState()))
            startTrack(MenuTrack, mode);
    } else if (mode == Mode_Game) {
        // Only the track started last is watched. Coming from the menu that is track 1, so no game
        // track begins until the theme has stopped.
        auto* last = track(lastTrack_);
        if (last && IsStopped(last->PlayState())) {
            const double r = random_ ? random_() : 0.0;
            // For r in [0, 1) this gives 2 to 18, never the menu theme: 0.5 gives floor(8.5) + 2 =
            // 10. The clamp keeps a generator that returns 1.0 at 18 instead of 19. The same track
            // may come twice in a row.
            const int n = std::clamp(static_cast<int>(std::floor(17.0 * r)) + 2, 2, TrackCount);
            startTrack(n, mode);
        }
    }
    // No title is passed, so the one startTrack wrote stays; the type is refreshed on every tick.
    write(mode, std::nullopt, &TypeText(Type_OwnTracks));
}

void MusicBox::startTrack(int number, uint8_t mode) {
    // Remembered even if the track is missing; the title then reads "N/A".
    lastTrack_ = number;
    auto* t = track(number);
    if (t)
        t->Play();
    write(mode, t && t->Available() ? TrackTitle(number) : std::string(NoTitle), nullptr);
}

void MusicBox::write(uint8_t mode, const std::optional<std::string>& title,
                     const std::string* type) {
    if (!labels_ || (mode != Mode_Menu && mode != Mode_Game))
        return;
    // An absent title keeps the label's text, while an empty one clears it.
    if (title)
        labels_->WriteTitle(mode, *title);
    if (type)
        labels_->WriteType(mode, *type);
}

} // namespace torvane
