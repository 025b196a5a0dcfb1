/*
 * Opens the options screen on known settings, works its controls by clicks and compares what lands
 * in GameSettings and configuration.ini. The fixture stores the settings first, because the form
 * shows what it finds there when it is opened. Browsing goes to a replaced file dialog that
 * returns dialogAnswer, so a test sets that answer before it presses the button. OK writes the
 * file and Cancel does not; both lead back to the main menu.
 */
#include "frmOptions.h"

#include "AvatarCard.h"
#include "ConfigurationFile.h"
#include "ControlDriver.h"
#include "ScreenFixture.h"
#include "frmMainMenu.h"

#include <QImage>

namespace torvane {
namespace {

class frmOptionsTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        AvatarCards().Reset();
        // The lambda reads dialogAnswer when the button is pressed, not here, so a test can still
        // change the answer after SetUp.
        frmOptions::UseFileDialog([this](QWidget*) { return dialogAnswer; });
        Language().SelectedLanguage = "english";
        Language().L_OPTIONS_GRAPHICS = "Graphics";
        Language().L_MPLAYER_YOURNAME = "Your name";
        clsGameSettings& settings = GameSettings();
        settings.Last_Used_Playername = "Anna";
        settings.TexQuali = "32 Bit";
        settings.Trees = 1;
    }
    void TearDown() override {
        // The installed lambda holds a pointer to this fixture. It has to go before the fixture
        // does, or a later browse would call into a destroyed object.
        frmOptions::UseFileDialog(nullptr);
        ScreenTest::TearDown();
    }

    frmOptions& open() { return forms::Instance<frmOptions>(); }
    // Fetches the form anew for each press and lets the consequences settle. After Btn_OK or
    // Btn_Cancel the form is unloaded, so a reference from open() must not be used any more.
    void press(int button) {
        test::click(open().ImageBtn(button));
        settle();
    }
    std::string configuration() { return folder.read("configuration.ini"); }

    std::string dialogAnswer;
};

TEST_F(frmOptionsTest, OpensWithTheStoredSettings) {
    auto& screen = open();
    EXPECT_EQ(screen.TextBox->Text(), "Anna");
    EXPECT_EQ(screen.cmbQuali->Text(), "32 Bit");
    EXPECT_EQ(screen.cmbQuali->ListCount(), 4);
    EXPECT_EQ(screen.cmbQuali->List(3), "Compressed");
    EXPECT_EQ(screen.chkTrees->Value(), 1);
    EXPECT_EQ(screen.chkDynWater->Value(), 0);
    EXPECT_EQ(screen.lblGraphics->Caption(), "GRAPHICS");
    EXPECT_EQ(screen.lblName->Caption(), "YOUR NAME");
    EXPECT_EQ(screen.TextBtn(frmOptions::Btn_OK).Caption(), "OK");
    EXPECT_EQ(test::LightPixels(*screen.cmbQuali), 0) << "the quality box wears the dark skin";
}

TEST_F(frmOptionsTest, OkStoresEverythingInConfigurationIniAndItReadsBack) {
    // QImage::save creates no folders, so this write first brings pictures into being. The image
    // then replaces the empty file.
    folder.write("pictures/me.bmp", "");
    QImage(8, 8, QImage::Format_RGB32)
        .save(QString::fromStdString((folder / "pictures/me.bmp").string()));
    auto& screen = open();
    // SetUp left DynWater at 0 and Trees at 1. One click flips each, which is why the file below
    // shows dynwater 1 and trees 0.
    test::click(*screen.chkDynWater);
    test::click(*screen.chkTrees);
    // This text is not one of the list's entries; it has to be stored as typed.
    screen.cmbQuali->SetText("Ultra, by hand");
    screen.TextBox->SetText("Bob \"the\" Builder");
    dialogAnswer = (folder / "pictures/me.bmp").string();
    press(frmOptions::Btn_Browse);
    EXPECT_FALSE(screen.imgPreview->Picture().isNull());
    press(frmOptions::Btn_OK);

    // Each field stands in double quotes, so the quotes inside the name are turned into single
    // ones. Left as they were, they would end the field early when the file is read back.
    EXPECT_EQ(configuration(), "\"language\",\"english\"\r\n"
                               "\"musicvolume\",\"0\"\r\n"
                               "\"musictype\",\"0\"\r\n"
                               "\"lastname\",\"Bob 'the' Builder\"\r\n"
                               "\"lastavatar\",\"" +
                                   dialogAnswer +
                                   "\"\r\n"
                                   "\"envmapping\",\"0\"\r\n"
                                   "\"trees\",\"0\"\r\n"
                                   "\"dynwater\",\"1\"\r\n"
                                   "\"texquality\",\"Ultra, by hand\"\r\n");
    EXPECT_FALSE(forms::IsLoaded<frmOptions>());
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, MusicBox::Mode_Menu);

    // Wiping the settings in memory ensures that the values checked below come from the file.
    GameSettings() = clsGameSettings();
    ReadConfigurationFile();
    EXPECT_EQ(GameSettings().Last_Used_Playername, "Bob 'the' Builder");
    EXPECT_EQ(GameSettings().Last_Used_Avatar, dialogAnswer);
    EXPECT_EQ(GameSettings().TexQuali, "Ultra, by hand");
    EXPECT_EQ(GameSettings().DynWater, 1);
    EXPECT_EQ(GameSettings().Trees, 0);
}

TEST_F(frmOptionsTest, OkTellsThePlayerWhenTheSettingsCannotBeSaved) {
    folder.write("configuration.ini", "old");
    // Mode 0444 leaves the file readable but not writable. The player gets one message, and the
    // old contents must survive the failed save.
    std::filesystem::permissions(folder / "configuration.ini", std::filesystem::perms(0444));
    open().TextBox->SetText("Dora");
    press(frmOptions::Btn_OK);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Your settings could not be saved: configuration.ini cannot be written.");
    EXPECT_EQ(configuration(), "old");
}

TEST_F(frmOptionsTest, CancelKeepsOnlyTheNewName) {
    auto& screen = open();
    // Three things change here: the check box, the name and the picture. Cancel carries over the
    // name alone, and only in memory, as no configuration file appears.
    test::click(*screen.chkEnvMap);
    screen.TextBox->SetText("Carla");
    dialogAnswer = "/somewhere/else.bmp";
    press(frmOptions::Btn_Browse);
    press(frmOptions::Btn_Cancel);

    EXPECT_FALSE(folder.exists("configuration.ini"));
    EXPECT_EQ(GameSettings().Last_Used_Playername, "Carla");
    EXPECT_EQ(GameSettings().EnvMapping, 0);
    EXPECT_EQ(GameSettings().Last_Used_Avatar, "");
    EXPECT_FALSE(forms::IsLoaded<frmOptions>());
    EXPECT_TRUE(forms::Instance<frmMainMenu>().isVisible());
    EXPECT_EQ(forms::Instance<Musik>().InMenu, MusicBox::Mode_Menu);
}

TEST_F(frmOptionsTest, GeneratingTwiceMakesTwoCardsAndShowsTheSecond) {
    auto& screen = open();
    press(frmOptions::Btn_Generate);
    press(frmOptions::Btn_Generate);
    EXPECT_TRUE(folder.exists("avatare/tmpAv001.bmp"));
    // The card number counts up with each press, 001 and then 002. The first file stays on disk
    // while the label, the preview and the stored setting follow the second.
    const auto second = (folder / "avatare/tmpAv002.bmp").string();
    EXPECT_EQ(screen.avatarpath->Caption(), second);
    EXPECT_FALSE(screen.imgPreview->Picture().isNull());
    press(frmOptions::Btn_OK);
    EXPECT_EQ(GameSettings().Last_Used_Avatar, second);
}

TEST_F(frmOptionsTest, CancelledDialogChangesNothing) {
    // The stored path leads to no picture. The label still shows it after the dialog is cancelled,
    // so the setting is not lost just because the file is gone.
    GameSettings().Last_Used_Avatar = "/gone/picture.bmp";
    auto& screen = open();
    dialogAnswer = "";
    press(frmOptions::Btn_Browse);
    EXPECT_EQ(screen.avatarpath->Caption(), "/gone/picture.bmp");
    EXPECT_TRUE(screen.imgPreview->Picture().isNull()); // a deleted picture: empty preview
}

} // namespace
} // namespace torvane
