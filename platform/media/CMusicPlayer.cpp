/*
 * Plays audio files through Qt Multimedia behind the IMusicPlayer interfaces. A player holds one
 * collection, which owns its tracks by key, and each track drives its own QMediaPlayer and audio
 * output. A track whose file was missing when it was added has neither, and its methods test for
 * that before touching Qt.
 */
#include "MusicPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>
#include <map>

namespace torvane::media {

double VolumeToGain(long volume) {
    if (volume <= Volume_Silent)
        return 0.0;
    if (volume >= 0)
        return 1.0;
    // Hundredths of a decibel to an amplitude factor: -600 gives 10^-0.3, about 0.5, and -2000
    // gives 0.1.
    return std::pow(10.0, static_cast<double>(volume) / 2000.0);
}

namespace {

// One file, one Qt player. A missing file gets no player at all, so a
// program folder without music costs nothing and stays quiet.
class CMusicTrack final : public IMusicTrack {
public:
    explicit CMusicTrack(const QString& file) {
        if (!QFileInfo(file).isFile())
            return;
        output_ = std::make_unique<QAudioOutput>();
        player_ = std::make_unique<QMediaPlayer>();
        player_->setAudioOutput(output_.get());
        player_->setSource(QUrl::fromLocalFile(file));
        output_->setVolume(static_cast<float>(VolumeToGain(volume_)));
    }

    ~CMusicTrack() override {
        if (player_)
            player_->stop();
    }

    void Play() override {
        if (!player_)
            return;
        stoppedByCall_ = false;
        // Rewinds first, so Play on a track already running starts it again from the beginning.
        player_->setPosition(0);
        player_->play();
    }

    void Stop_() override {
        if (!player_)
            return;
        stoppedByCall_ = true;
        player_->stop();
    }

    int PlayState() const override {
        if (!player_)
            return PlayState_Idle;
        switch (player_->playbackState()) {
        case QMediaPlayer::PlayingState:
            return PlayState_Playing;
        case QMediaPlayer::PausedState:
            return PlayState_Paused;
        case QMediaPlayer::StoppedState:
            break;
        }
        // Qt reports StoppedState for a track never started, one stopped and one played out. The
        // flag is tested first, so Stop_ on a track that has ended makes it Stopped, not Ended,
        // until Play clears the flag.
        if (stoppedByCall_)
            return PlayState_Stopped;
        if (player_->mediaStatus() == QMediaPlayer::EndOfMedia)
            return PlayState_Ended;
        return PlayState_Idle;
    }

    void SetVolume(long volume) override {
        volume_ = volume;
        if (output_)
            output_->setVolume(static_cast<float>(VolumeToGain(volume)));
    }

    bool Available() const override {
        return player_ && player_->error() == QMediaPlayer::NoError &&
               player_->mediaStatus() != QMediaPlayer::InvalidMedia;
    }

private:
    // Declared before player_, so it is destroyed after the player that uses it.
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    long volume_ = 0;
    bool stoppedByCall_ = false;
};

class CTrackCollection final : public ITrackCollection {
public:
    void Add(const std::string& file, const std::string& key) override {
        // Replacing a key destroys its old track, so pointers Item returned for it must not be
        // used afterwards.
        tracks_[key] = std::make_unique<CMusicTrack>(QString::fromStdString(file));
    }

    IMusicTrack* Item(const std::string& key) override {
        auto it = tracks_.find(key);
        return it == tracks_.end() ? nullptr : it->second.get();
    }

private:
    std::map<std::string, std::unique_ptr<CMusicTrack>> tracks_;
};

class CMusicPlayer final : public IMusicPlayer {
public:
    ITrackCollection& Tracks() override { return tracks_; }

private:
    CTrackCollection tracks_;
};

} // namespace

std::unique_ptr<IMusicPlayer> CreateMusicPlayer() {
    return std::make_unique<CMusicPlayer>();
}

} // namespace torvane::media
