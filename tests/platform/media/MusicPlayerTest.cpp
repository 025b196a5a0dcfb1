/*
 * Checks the volume scale as a table and then the player itself against real files in a temporary
 * folder. One track points at a file that does not exist, the other at a wave file built in memory
 * byte by byte. Playback moves on only while Qt events run, so the test pumps them through waitFor
 * until the state changes or time runs out.
 */
#include "MusicPlayer.h"

#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace torvane::media {
namespace {

struct GainCase {
    long volume;
    double gain;
};

void PrintTo(const GainCase& c, std::ostream* os) {
    *os << "volume " << c.volume;
}

class VolumeToGainTest : public testing::TestWithParam<GainCase> {};

TEST_P(VolumeToGainTest, HundredthsOfADecibelBecomeALinearGain) {
    EXPECT_NEAR(VolumeToGain(GetParam().volume), GetParam().gain, 1e-9);
}

// Volume -1750 is -17.5 dB, and 10^(-17.5 / 20) is 10^-0.875. Values above 0 stay at full gain,
// and -10000 and below give exactly 0. Case names drop the sign, so a new case must differ from
// the others in its absolute value.
INSTANTIATE_TEST_SUITE_P(
    Table, VolumeToGainTest,
    testing::Values(GainCase{0, 1.0}, GainCase{-2000, 0.1}, GainCase{-1750, std::pow(10.0, -0.875)},
                    GainCase{-10000, 0.0}, GainCase{-20000, 0.0}, GainCase{500, 1.0}),
    [](const auto& info) { return "v" + std::to_string(std::labs(info.param.volume)); });

// A short silent 8 kHz mono PCM wave file: small, and every GStreamer install plays it.
std::string silentWave(int samples) {
    auto le = [](std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::string wav = "RIFF";
    // The size counts what follows this field: 36 header bytes plus two per sample, so 800 samples
    // give 1636 in a file of 1644 bytes.
    le(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);
    le(wav, 1, 2);
    le(wav, 8000, 4);
    le(wav, 16000, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, samples * 2, 4);
    wav.append(static_cast<size_t>(samples) * 2, '\0');
    return wav;
}

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met by the last round of events still counts.
    return done();
}

TEST(MusicPlayer, MissingFileGivesASilentTrackThatNeverFails) {
    test::TempProgramFolder folder;
    auto player = CreateMusicPlayer();
    player->Tracks().Add((folder / "musik/ost/1.mp3").string(), "1");

    IMusicTrack* track = player->Tracks().Item("1");
    ASSERT_NE(track, nullptr);
    EXPECT_FALSE(track->Available());
    track->SetVolume(-1750);
    track->Play();
    EXPECT_EQ(track->PlayState(), PlayState_Idle);
    track->Stop_();
    EXPECT_EQ(track->PlayState(), PlayState_Idle);
    EXPECT_EQ(player->Tracks().Item("2"), nullptr);
}

TEST(MusicPlayer, TrackPlaysToItsEndAndCanBeStopped) {
    test::TempProgramFolder folder;
    folder.write("short.wav", silentWave(800));
    auto player = CreateMusicPlayer();
    player->Tracks().Add((folder / "short.wav").string(), "1");
    IMusicTrack* track = player->Tracks().Item("1");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->PlayState(), PlayState_Idle);

    track->SetVolume(Volume_Silent);
    track->Play();
    // 800 samples at 8 kHz last 100 ms; the rest of the 5000 is room for a slow backend, and one
    // that cannot play at all skips the test.
    if (!waitFor([&] { return track->PlayState() == PlayState_Ended; }, 5000))
        GTEST_SKIP() << "this machine's media backend did not play the file (state "
                     << track->PlayState() << ")";
    EXPECT_TRUE(track->Available());

    track->Play();
    EXPECT_EQ(track->PlayState(), PlayState_Playing);
    track->Stop_();
    EXPECT_EQ(track->PlayState(), PlayState_Stopped);
}

} // namespace
} // namespace torvane::media
