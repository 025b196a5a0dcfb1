/*
 * Drives the music window by hand and checks which track plays and which labels receive its title
 * and style. A test picks menu or game mode through InMenu, sends one tick, then reads the fake
 * track collection the fixture handed to the window. Menu mode plays track 1, and game mode takes
 * a track from 2 upwards. EnterGameMusic and LeaveGameMusic switch between the two modes and need
 * a loaded music window to have an effect.
 */
#include "Musik.h"

#include "GameMusic.h"
#include "Random.h"
#include "ScreenFixture.h"
#include "frmMainMenu.h"

#include <QLabel>

namespace torvane {
namespace {

class MusikTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Language().L_MAINMENU_MUSICSTYLE0 = "Soundtrack";
        Language().L_MAINMENU_MUSICSTYLE2 = "No title";
    }
    Musik& musik() { return forms::Instance<Musik>(); }
    // Emits the timer's signal directly, so a test advances the music one step without waiting out
    // the 500 ms interval.
    void tick() { emit musik().Timer1().tick(); }
};

TEST_F(MusikTest, LoadsItsTracksAndTicksEveryHalfSecondOffScreen) {
    auto& window = musik();
    EXPECT_EQ(window.Timer1().Interval(), 500);
    EXPECT_TRUE(window.Timer1().Enabled());
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->tracks.size(), 18u);
    EXPECT_TRUE(window.testAttribute(Qt::WA_DontShowOnScreen));
}

TEST_F(MusikTest, MenuModeWritesTheOpenMainMenusLabels) {
    auto& menu = forms::Instance<frmMainMenu>();
    musik().InMenu = MusicBox::Mode_Menu;
    tick();
    EXPECT_EQ(menu.lblMusikTitel->Caption(), MusicBox::TrackTitle(1));
    EXPECT_EQ(menu.lblMusikTyp->Caption(), "Soundtrack");
    EXPECT_EQ((*tracks)[1].plays, 1);
}

TEST_F(MusikTest, ATickNeverOpensAClosedMainMenu) {
    musik().InMenu = MusicBox::Mode_Menu;
    tick();
    // IsLoaded just asks. Instance would load the menu itself and spoil the check.
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ((*tracks)[1].plays, 1); // the music plays all the same
}

TEST_F(MusikTest, GameModeWritesTheInGameLabelsWhileTheyExist) {
    auto* title = new QLabel;
    auto* type = new QLabel;
    // Loads the music window first, because EnterGameMusic does nothing without it.
    musik();
    media::EnterGameMusic(title, type);
    EXPECT_EQ(musik().InMenu, MusicBox::Mode_Game);
    musik().MusicType = MusicBox::Type_NoTitle;
    title->setText("old");
    tick();
    EXPECT_EQ(title->text(), "");
    EXPECT_EQ(type->text(), "No title");
    delete title;
    delete type;
    tick(); // the in-game window is gone: nothing to write, nothing breaks
}

TEST_F(MusikTest, EndOfTheGameViewStopsItsTrackAndBringsBackTheMainMenu) {
    musik().InMenu = MusicBox::Mode_Game;
    tick();
    // Read before leaving, since the next menu tick moves on to track 1.
    const int gameTrack = musik().LastTrack();
    ASSERT_GE(gameTrack, 2);
    media::LeaveGameMusic();
    EXPECT_EQ((*tracks)[gameTrack].state, media::PlayState_Stopped);
    EXPECT_EQ(musik().InMenu, MusicBox::Mode_Menu);
    ASSERT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_TRUE(forms::Instance<frmMainMenu>().isVisible());
    tick();
    EXPECT_EQ((*tracks)[1].state, media::PlayState_Playing);
    EXPECT_EQ(forms::Instance<frmMainMenu>().lblMusikTitel->Caption(), MusicBox::TrackTitle(1));
}

TEST(MusicDevices, GameTracksAreDrawnFromTheGamesOneGenerator) {
    struct Fixed : RandomSource {
        float Next() override { return 0.25f; }
    } fixed;
    ScopedRandomSource scope(fixed);
    // 0.25 is exact in both float and double, so widening the value adds no rounding error.
    EXPECT_DOUBLE_EQ(RealMusicDevices().random(), 0.25);
}

TEST_F(MusikTest, WithoutTheMusicWindowTheGameLayersCallsDoNothing) {
    musik().Unload();
    settle();
    media::EnterGameMusic(nullptr, nullptr);
    media::LeaveGameMusic();
    EXPECT_FALSE(forms::IsLoaded<Musik>());
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
}

} // namespace
} // namespace torvane
