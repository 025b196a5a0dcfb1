/*
 * Clicks image entries of the main menu and checks that the menu gives way to the chosen screen
 * and that the music mode leaves the menu's.
 */
#include "ControlDriver.h"
#include "ScreenFixture.h"
#include "frmHighscores.h"
#include "frmMainMenu.h"
#include "frmOptions.h"

namespace torvane {
namespace {

class MainMenuScreensTest : public test::ScreenTest {
protected:
    template <class Screen> void expectOpened(int entry) {
        forms::Instance<Musik>().InMenu = MusicBox::Mode_Menu;
        test::click(forms::Instance<frmMainMenu>().ImageBtn(entry));
        settle();
        EXPECT_EQ(forms::Instance<Musik>().InMenu, MusicBox::Mode_Other);
        EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
        // This has to stop the helper on failure, because Instance loads a form that is not there
        // and the next check would then look at a fresh one.
        ASSERT_TRUE(forms::IsLoaded<Screen>());
        EXPECT_TRUE(forms::Instance<Screen>().isVisible());
    }
};

TEST_F(MainMenuScreensTest, OptionsEntryOpensTheOptions) {
    expectOpened<frmOptions>(2);
}

TEST_F(MainMenuScreensTest, HighscoresEntryOpensTheHighscoreList) {
    expectOpened<frmHighscores>(3);
}

} // namespace
} // namespace torvane
