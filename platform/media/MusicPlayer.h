#pragma once

// The MP3 player the music window drives: a player owns a track list, each
// track is started, stopped, asked for its state and given a volume.

#include <memory>
#include <string>

namespace torvane::media {

// What PlayState reports. The music timer starts a track at 0, 3 and 4.
enum PlayState : int {
    PlayState_Idle = 0, // never started, or the file could not be opened
    PlayState_Paused = 1,
    PlayState_Playing = 2,
    PlayState_Stopped = 3, // stopped by Stop_
    PlayState_Ended = 4,   // played to its end
};

// Volume in hundredths of a decibel: 0 is full loudness, -10000 (or less) silence.
constexpr long Volume_Silent = -10000;
// The linear gain of a volume: 10^(v / 2000); 0 for silence.
double VolumeToGain(long volume);

class IMusicTrack {
public:
    virtual ~IMusicTrack() = default;
    virtual void Play() = 0;
    virtual void Stop_() = 0;
    virtual int PlayState() const = 0;
    virtual void SetVolume(long volume) = 0;
    // False when the file is missing: the track then stays silent.
    virtual bool Available() const = 0;
};

class ITrackCollection {
public:
    virtual ~ITrackCollection() = default;
    // Adds one file under a key; a second Add under the same key replaces the first.
    virtual void Add(const std::string& file, const std::string& key) = 0;
    // The track under a key, or nullptr.
    virtual IMusicTrack* Item(const std::string& key) = 0;
};

class IMusicPlayer {
public:
    virtual ~IMusicPlayer() = default;
    virtual ITrackCollection& Tracks() = 0;
};

// The player over Qt Multimedia. Needs a QCoreApplication.
std::unique_ptr<IMusicPlayer> CreateMusicPlayer();

} // namespace torvane::media
