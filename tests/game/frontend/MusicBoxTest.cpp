/*
 * Drives the music box with a fake player, a fake list of window titles and a scripted random
 * source, without any sound. The box does its work in Tick: depending on InMenu and MusicType it
 * starts a track or looks up an outside player's title, and writes title and type to the labels of
 * that mode. Tests set mode and type, call Tick, and read the fakes, setting a track's state to
 * ended by hand where one has to finish. The last part checks on its own how a title is cut from a
 * window caption.
 */
#include "MusicBox.h"

#include "FakeMusicPlayer.h"
#include "Shared.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>

namespace torvane {
namespace {

using media::test::FakeMusicPlayer;
using media::test::FakeTrackCollection;
using media::test::FakeWindowList;

// Keeps the last text written for each mode. The optional tells a label that was not written from
// one written as empty, and writes counts the calls of both kinds.
struct RecordingLabels : IMusicLabels {
    std::map<uint8_t, std::optional<std::string>> title;
    std::map<uint8_t, std::optional<std::string>> type;
    int writes = 0;
    void WriteTitle(uint8_t mode, const std::string& text) override {
        title[mode] = text;
        ++writes;
    }
    void WriteType(uint8_t mode, const std::string& text) override {
        type[mode] = text;
        ++writes;
    }
};

class MusicBoxTest : public testing::Test {
protected:
    MusicBoxTest() {
        Language().L_MAINMENU_MUSICSTYLE0 = "Soundtrack";
        Language().L_MAINMENU_MUSICSTYLE1 = "Winamp";
        Language().L_MAINMENU_MUSICSTYLE2 = "No title";
    }

    // Builds the box on fakes; the keys in missing are tracks whose files cannot be found.
    // Pointers to the track collection and the window list are taken before ownership moves into
    // the box, and are good only as long as the box keeps those objects.
    void open(std::vector<std::string> missing = {}) {
        auto player = std::make_unique<FakeMusicPlayer>();
        player->collection.missingKeys = std::move(missing);
        tracks = &player->collection;
        auto list = std::make_unique<FakeWindowList>();
        windows = list.get();
        box.Open(std::move(player), std::move(list), [this] {
            // Hands out the scripted draws in order and then 0.0 for good, so a test that does not
            // care about chance can leave the queue empty.
            double r = draws.empty() ? 0.0 : draws.front();
            if (!draws.empty())
                draws.pop_front();
            return r;
        });
        box.SetLabels(&labels);
    }

    MusicBox box;
    FakeTrackCollection* tracks = nullptr;
    FakeWindowList* windows = nullptr;
    RecordingLabels labels;
    std::deque<double> draws;
};

// Tracks are counted from 1, like their files, so index 18 is the last one.
TEST_F(MusicBoxTest, TracksAreTheEighteenFilesOfTheSoundtrackFolder) {
    open();
    ASSERT_EQ(tracks->tracks.size(), 18u);
    EXPECT_NE((*tracks)[1].file.find("musik/ost/1.mp3"), std::string::npos);
    EXPECT_NE((*tracks)[18].file.find("musik/ost/18.mp3"), std::string::npos);
    EXPECT_EQ(box.LastTrack(), 1);
}

TEST_F(MusicBoxTest, MenuTrackLoopsInMenuMode) {
    open();
    box.InMenu = MusicBox::Mode_Menu;
    box.Tick();
    EXPECT_EQ((*tracks)[1].plays, 1);
    EXPECT_EQ(labels.title[1], MusicBox::TrackTitle(1));
    EXPECT_EQ(labels.type[1], "Soundtrack");

    box.Tick(); // still playing: left alone
    EXPECT_EQ((*tracks)[1].plays, 1);

    (*tracks)[1].state = media::PlayState_Ended;
    box.Tick();
    EXPECT_EQ((*tracks)[1].plays, 2);
    for (int n = 2; n <= 18; ++n)
        EXPECT_EQ((*tracks)[n].plays, 0);
}

TEST_F(MusicBoxTest, MissingTrackFileIsSilentAndTitledNA) {
    open({"1"});
    box.InMenu = MusicBox::Mode_Menu;
    box.Tick();
    EXPECT_EQ(labels.title[1], "N/A");
    // A second round makes sure that a missing file stays at N/A when the box tries again.
    box.Tick();
    EXPECT_EQ(labels.title[1], "N/A");
}

TEST_F(MusicBoxTest, GameModePlaysRandomTracksTwoToEighteen) {
    open();
    box.InMenu = MusicBox::Mode_Game;
    // The results fit 2 + floor(r * 17). A draw of 0.0 gives 2; 0.9999999 gives 16.99, cut to 16,
    // so 18; 0.5 gives 8.5, cut to 8, so 10. Track 1 is kept for the menu.
    draws = {0.0, 0.9999999, 0.5};
    std::vector<int> started;
    for (int i = 0; i < 3; ++i) {
        box.Tick();
        started.push_back(box.LastTrack());
        EXPECT_EQ(labels.title[2], MusicBox::TrackTitle(box.LastTrack()));
        EXPECT_EQ(labels.type[2], "Soundtrack");
        box.Tick(); // the track still plays: nothing new
        EXPECT_EQ(started.back(), box.LastTrack());
        (*tracks)[box.LastTrack()].state = media::PlayState_Ended;
    }
    EXPECT_EQ(started, (std::vector<int>{2, 18, 10}));
    EXPECT_EQ((*tracks)[1].plays, 0);
    EXPECT_FALSE(labels.title[1].has_value());
}

TEST_F(MusicBoxTest, OtherScreensStartNothingAndWriteNothing) {
    open();
    box.InMenu = MusicBox::Mode_Other;
    for (uint8_t type : {0, 1, 2}) {
        box.MusicType = type;
        box.Tick();
    }
    EXPECT_EQ(labels.writes, 0);
    EXPECT_EQ((*tracks)[1].plays, 0);
    // The one walk comes from the round with type 1; the other two types do not look at the
    // windows.
    EXPECT_EQ(windows->walks, 1); // the outside player's title is still looked up
}

TEST_F(MusicBoxTest, OutsidePlayersTitleFollowsItsWindow) {
    open();
    box.InMenu = MusicBox::Mode_Menu;
    box.MusicType = MusicBox::Type_OutsidePlayer;
    windows->titles = {"Terminal", "12. Artist - Song - Winamp"};
    box.Tick();
    // The number and its dot are cut off in front, and the player's name with the space before it
    // at the end. The space after the dot stays.
    EXPECT_EQ(labels.title[1], " Artist - Song");
    EXPECT_EQ(labels.type[1], "Winamp");

    windows->titles = {"Terminal"};
    box.Tick();
    EXPECT_EQ(labels.title[1], "N/A");
    EXPECT_EQ((*tracks)[1].plays, 0);
}

TEST_F(MusicBoxTest, NoTitleTypeEmptiesTheTitleAndUnknownTypesCountAsIt) {
    open();
    box.InMenu = MusicBox::Mode_Game;
    for (uint8_t type : {2, 7}) {
        // Put in directly, past WriteTitle, so that the empty text afterwards must have been
        // written by Tick.
        labels.title[2] = "old";
        box.MusicType = type;
        box.Tick();
        EXPECT_EQ(labels.title[2], "");
        EXPECT_EQ(labels.type[2], "No title");
    }
    // With no draws left the random source gives 0.0, which picks track 2, so a track started by
    // mistake would show up here.
    EXPECT_EQ((*tracks)[2].plays, 0);
}

// StopGameMusic stops the running track and sets the menu mode itself; the menu track is playing
// after the next Tick.
TEST_F(MusicBoxTest, EndOfTheGameStopsItsTrackAndTheMenuTrackFollows) {
    open();
    box.InMenu = MusicBox::Mode_Game;
    draws = {0.5};
    box.Tick();
    const int gameTrack = box.LastTrack();
    ASSERT_EQ((*tracks)[gameTrack].state, media::PlayState_Playing);

    box.StopGameMusic();
    EXPECT_EQ(box.InMenu, MusicBox::Mode_Menu);
    EXPECT_EQ((*tracks)[gameTrack].state, media::PlayState_Stopped);
    box.Tick();
    EXPECT_EQ((*tracks)[1].state, media::PlayState_Playing);
}

// Each track gets one stop, whether it was playing or not.
TEST_F(MusicBoxTest, StopLiedStopsEveryTrack) {
    open();
    box.StopLied();
    for (int n = 1; n <= 18; ++n)
        EXPECT_EQ((*tracks)[n].stops, 1);
}

// A percentage as asked for, the volume the tracks must get, and the percentage the box must
// remember.
struct VolumeCase {
    float percent;
    long volume;
    int stored;
};

// By its fields: printed as raw bytes, the padding reads as uninitialised.
void PrintTo(const VolumeCase& volumeCase, std::ostream* out) {
    *out << volumeCase.percent << " %";
}

class MusicVolumeTest : public MusicBoxTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(MusicVolumeTest, EveryTrackGetsTheVolumeOfThePercentage) {
    open();
    box.SetVolume(GetParam().percent);
    EXPECT_EQ(box.MusicVolume, GetParam().stored);
    for (int n = 1; n <= 18; ++n)
        EXPECT_EQ((*tracks)[n].volume, GetParam().volume);
}

// Above zero the volume is -2500 + 25 * percent: 10 gives -2250, 35 gives -1625 and 100 gives 0.
// Zero does not follow that line but drops to -10000. Values outside 0 to 100 are brought back to
// the nearer end, so 250 is stored as 100 and -5 as 0.
INSTANTIATE_TEST_SUITE_P(Table, MusicVolumeTest,
                         testing::Values(VolumeCase{0, -10000, 0}, VolumeCase{10, -2250, 10},
                                         VolumeCase{30, -1750, 30}, VolumeCase{35, -1625, 35},
                                         VolumeCase{100, 0, 100}, VolumeCase{250, 0, 100},
                                         VolumeCase{-5, -10000, 0}));

struct TitleCase {
    std::vector<std::string> windows;
    const char* shown;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.windows);
}

class WinampTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(WinampTitleTest, TitleIsCutFromThePlayersWindow) {
    FakeWindowList windows;
    windows.titles = GetParam().windows;
    EXPECT_EQ(GetWinampTitle(windows, "- Winamp"), GetParam().shown);
}

// The cut in front is made at the first dot, so "3. Mr. X" keeps the dot in the name, and a
// caption without a dot is kept from its start. When two windows match, the first one in the list
// counts; with no match the title is N/A.
INSTANTIATE_TEST_SUITE_P(
    Table, WinampTitleTest,
    testing::Values(TitleCase{{"12. Artist - Song - Winamp"}, " Artist - Song"},
                    TitleCase{{}, "N/A"}, TitleCase{{"Editor", "Browser"}, "N/A"},
                    TitleCase{{"Artist - Song - Winamp"}, "Artist - Song"},
                    TitleCase{{"1. First - Winamp", "2. Second - Winamp"}, " First"},
                    TitleCase{{"3. Mr. X - Winamp"}, " Mr. X"}, TitleCase{{"- Winamp"}, "- Winamp"},
                    TitleCase{{"x- Winamp"}, "N/A"}));

} // namespace
} // namespace torvane
