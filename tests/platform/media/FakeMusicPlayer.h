/*
 * Lets a test drive code written against the music and window interfaces without sound or a
 * desktop. Add builds a track and files it by key, Item hands back a borrowed pointer to it, and
 * counters record each Play, Stop_ and window walk. Fill missingKeys before the code under test
 * adds its tracks, because Add reads it only then.
 */
#pragma once

// A recording stand-in for the MP3 player and the desktop's window list.

#include "MusicPlayer.h"
#include "WindowList.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace torvane::media::test {

struct FakeTrack final : IMusicTrack {
    std::string file;
    bool available = true;
    int state = PlayState_Idle;
    long volume = 0;
    int plays = 0;
    int stops = 0;

    void Play() override {
        // The call is counted even on an unavailable track, whose state then stays as it was.
        ++plays;
        if (available)
            state = PlayState_Playing;
    }
    void Stop_() override {
        ++stops;
        if (available)
            state = PlayState_Stopped;
    }
    int PlayState() const override { return state; }
    void SetVolume(long v) override { volume = v; }
    bool Available() const override { return available; }
};

struct FakeTrackCollection final : ITrackCollection {
    std::map<std::string, std::unique_ptr<FakeTrack>> tracks;
    std::vector<std::string> missingKeys; // keys whose files are "not there"

    void Add(const std::string& file, const std::string& key) override {
        auto track = std::make_unique<FakeTrack>();
        track->file = file;
        for (const auto& missing : missingKeys)
            if (missing == key)
                track->available = false;
        // Adding a key a second time destroys the earlier track, so pointers Item gave out for it
        // dangle.
        tracks[key] = std::move(track);
    }
    IMusicTrack* Item(const std::string& key) override {
        auto it = tracks.find(key);
        return it == tracks.end() ? nullptr : it->second.get();
    }
    // Throws std::out_of_range for a number never added, where Item gives null.
    FakeTrack& operator[](int number) { return *tracks.at(std::to_string(number)); }
};

struct FakeMusicPlayer final : IMusicPlayer {
    FakeTrackCollection collection;
    ITrackCollection& Tracks() override { return collection; }
};

struct FakeWindowList final : IWindowList {
    std::vector<std::string> titles;
    int walks = 0;
    std::vector<std::string> TopLevelTitles() override {
        ++walks;
        return titles;
    }
};

} // namespace torvane::media::test
