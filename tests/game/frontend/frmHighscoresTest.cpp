/*
 * Drives the highscore screen against a menu.trv written into the test folder, then checks the
 * list, the scroll bars and the way back to the main menu. SetUp fixes the words the expected
 * lines are built from, and lines() copies the list out of the one form instance. A test therefore
 * writes its records before it first asks for the form, or unloads the form in between.
 */
#include "frmHighscores.h"

#include "ControlDriver.h"
#include "ScreenFixture.h"
#include "frmMainMenu.h"

#include <QScrollBar>

namespace torvane {
namespace {

class frmHighscoresTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Language().L_BTEXT_PUNKTE = "Points";
        Language().L_INTERFACE_1_TURNS = "Turns";
        Language().L_MAINMENU_HIGHSCORES = "Highscores";
    }
    std::vector<std::string> lines() {
        auto& list = *forms::Instance<frmHighscores>().HSlist;
        std::vector<std::string> all;
        for (int i = 0; i < list.ListCount(); ++i)
            all.push_back(list.List(i));
        return all;
    }
};

TEST_F(frmHighscoresTest, ListsRecordsLowestScoreFirstAndSkipsWhatDoesNotRead) {
    // Four records, two of them readable. The third has an unclosed quote and the fourth lacks its
    // last field, so both are dropped. The comma inside "Smith, Anna" belongs to the name and must
    // not split the record.
    folder.write("menu.trv", "\"01200\",\"Zed\",30\r\n"
                             "\"00950\",\"Smith, Anna\",12\r\n"
                             "\"broken\r\n"
                             "\"00300\",\"Short\"\r\n");
    EXPECT_EQ(lines(), (std::vector<std::string>{"00950 Points\t(Turns 12)\tSmith, Anna",
                                                 "01200 Points\t(Turns 30)\tZed"}));
    EXPECT_EQ(forms::Instance<frmHighscores>().Fenstertitel->Caption(), "HIGHSCORES");
}

TEST_F(frmHighscoresTest, MissingOrEmptyFileGivesAnEmptyList) {
    EXPECT_TRUE(lines().empty());
    // Without unloading, the next lines() would look at the form already filled for the missing
    // file.
    forms::UnloadAll();
    folder.write("menu.trv", "");
    EXPECT_TRUE(lines().empty());
}

// A long name and more games than the list holds bring up both scroll bars;
// they wear the dark skin like every other control.
TEST_F(frmHighscoresTest, ScrollBarsWearTheDarkSkin) {
    std::string records;
    // Counting from 10 to 29 keeps each score at five digits, "00010" to "00029", and gives 20
    // rows of 99 wide letters.
    for (int n = 10; n < 30; ++n)
        records += "\"000" + std::to_string(n) + "\",\"" + std::string(99, 'W') + "\",7\r\n";
    folder.write("menu.trv", records);
    auto& screen = forms::Instance<frmHighscores>();
    screen.Show();
    // The bars get their visibility while the pending show and layout events run.
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen.HSlist->horizontalScrollBar()->isVisible());
    ASSERT_TRUE(screen.HSlist->verticalScrollBar()->isVisible());
    EXPECT_EQ(test::LightPixels(*screen.HSlist), 0) << "the list with its bars and their corner";
}

TEST_F(frmHighscoresTest, CancelGoesBackToTheMainMenuWithMenuMusic) {
    auto& screen = forms::Instance<frmHighscores>();
    // Starting from another mode makes the last check prove that cancelling switched the music.
    forms::Instance<Musik>().InMenu = MusicBox::Mode_Other;
    test::click(screen.TextBtn(0));
    settle();
    EXPECT_FALSE(forms::IsLoaded<frmHighscores>());
    ASSERT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_TRUE(forms::Instance<frmMainMenu>().isVisible());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, MusicBox::Mode_Menu);
}

} // namespace
} // namespace torvane
