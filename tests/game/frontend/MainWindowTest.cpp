/*
 * Checks the main window's menu bar: its captions, the music type and volume entries with their
 * check marks, the information box, and the ways out of the program. A test passes settings to
 * start, which writes the configuration, runs Main and hands back the window; the test then
 * triggers menu actions. Results are read from the shared Musik form, the rewritten configuration
 * file and the fixture's records of messages, started programs and exits. Exits are counted, not
 * carried out, so a test can go on after one.
 */
#include "FrontendFixture.h"

#include "Form.h"
#include "Musik.h"
#include "ProcessControl.h"
#include "Shared.h"
#include "frmMDImain.h"
#include "mdlMain.h"

namespace torvane::test {
namespace {

class MainWindow : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        writeLanguage("English", "E");
        folder.write("launched.tmp", "\"1\"\r\n");
    }
    // Starts the program with these settings and returns its main window.
    frmMDImain& start(std::map<std::string, std::string> settings = {}) {
        // The language is forced here, so a test names just the settings it cares about. The file
        // has to be written before Main, which reads it.
        settings["language"] = "English";
        writeConfiguration(configurationWith(settings));
        EXPECT_TRUE(Main());
        return forms::Instance<frmMDImain>();
    }
    // Returns the checked volumes in percent, entry i standing for i * 10. A list is used so that
    // no check mark, or more than one, shows up as a difference.
    std::vector<int> checkedVolumes(frmMDImain& window) {
        std::vector<int> checked;
        for (int i = 0; i < 11; ++i)
            if (window.MusicVolumes[i]->isChecked())
                checked.push_back(i * 10);
        return checked;
    }
};

TEST_F(MainWindow, MenuCaptionsComeFromTheLanguage) {
    frmMDImain& window = start();
    EXPECT_EQ(window.FileMenu->title(), "E11");
    EXPECT_EQ(window.BackToMainMenu->text(), "E12");
    EXPECT_EQ(window.SaveGame->text(), "E13");
    EXPECT_EQ(window.LoadGame->text(), "E14");
    EXPECT_EQ(window.Quit->text(), "E15");
    EXPECT_EQ(window.MusicMenu->title(), "E16");
    EXPECT_EQ(window.MusicTypeMenu->title(), "E17");
    EXPECT_EQ(window.MusicTypes[0]->text(), "E18");
    EXPECT_EQ(window.MusicTypes[1]->text(), "E19");
    EXPECT_EQ(window.MusicVolumeMenu->title(), "E21");
    EXPECT_EQ(window.Information->text(), "E22");
    EXPECT_EQ(window.MusicVolumes[8]->text(), "80 % ");
    EXPECT_EQ(window.MusicVolumes[10]->text(), "100 %");
    // A plain start has no game running, so there is nothing to save and loading is closed too.
    EXPECT_FALSE(window.SaveGame->isEnabled());
    EXPECT_FALSE(window.LoadGame->isEnabled());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
}

// One row of the music table: the type and volume as written in the configuration, and the check
// marks and menu state that must follow from them.
struct MusicSettings {
    std::string name;
    std::string type;
    std::string volume;
    std::vector<bool> typesChecked;
    std::vector<int> volumesChecked;
    bool volumeMenuEnabled;
};

// Found by GoogleTest through the argument's type; a failure then shows the row's name instead of
// the raw bytes of the struct.
void PrintTo(const MusicSettings& settings, std::ostream* out) {
    *out << settings.name;
}

class MusicChecks : public MainWindow, public testing::WithParamInterface<MusicSettings> {};

TEST_P(MusicChecks, FollowTheSettings) {
    const MusicSettings& given = GetParam();
    frmMDImain& window = start({{"musictype", given.type}, {"musicvolume", given.volume}});
    EXPECT_EQ(
        (std::vector<bool>{window.MusicTypes[0]->isChecked(), window.MusicTypes[1]->isChecked()}),
        given.typesChecked);
    EXPECT_EQ(checkedVolumes(window), given.volumesChecked);
    EXPECT_EQ(window.MusicVolumeMenu->isEnabled(), given.volumeMenuEnabled);
}

// The volume menu is closed for type 1 alone. Type 2 checks neither of the two type entries, and a
// volume of 35 lies between the steps of ten, so no volume entry is checked.
INSTANTIATE_TEST_SUITE_P(
    Settings, MusicChecks,
    testing::Values(MusicSettings{"OwnTracks", "0", "50", {true, false}, {50}, true},
                    MusicSettings{"OutsidePlayer", "1", "100", {false, true}, {100}, false},
                    MusicSettings{"NoTitle", "2", "0", {false, false}, {0}, true},
                    MusicSettings{"VolumeOffTheSteps", "0", "35", {true, false}, {}, true}),
    [](const testing::TestParamInfo<MusicSettings>& info) { return info.param.name; });

// Switches to type 1 and back and compares the whole file both times. The volume and the last name
// must survive the rewriting, although the volume menu is closed in between.
TEST_F(MainWindow, MusicTypeEntriesSwitchTheVolumeMenuAndRewriteTheSettings) {
    frmMDImain& window = start({{"musicvolume", "30"}, {"lastname", "Ann"}});
    window.MusicTypes[1]->trigger();
    EXPECT_EQ(forms::Instance<Musik>().MusicType, 1);
    EXPECT_FALSE(window.MusicTypes[0]->isChecked());
    EXPECT_TRUE(window.MusicTypes[1]->isChecked());
    EXPECT_FALSE(window.MusicVolumeMenu->isEnabled());
    EXPECT_EQ(folder.read("configuration.ini"), configurationWith({{"language", "English"},
                                                                   {"musicvolume", "30"},
                                                                   {"musictype", "1"},
                                                                   {"lastname", "Ann"}}));

    window.MusicTypes[0]->trigger();
    EXPECT_TRUE(window.MusicTypes[0]->isChecked());
    EXPECT_FALSE(window.MusicTypes[1]->isChecked());
    EXPECT_TRUE(window.MusicVolumeMenu->isEnabled());
    // The type is not named here because 0 is what configurationWith writes without being told.
    EXPECT_EQ(
        folder.read("configuration.ini"),
        configurationWith({{"language", "English"}, {"musicvolume", "30"}, {"lastname", "Ann"}}));
}

TEST_F(MainWindow, VolumeEntriesCheckOneAndRewriteTheSettings) {
    // Starts from a volume that matches no entry, so the first check mark must come from the
    // click. Entry 8 then gives 80, and entry 0 must take the mark away from it.
    frmMDImain& window = start({{"musicvolume", "35"}});
    window.MusicVolumes[8]->trigger();
    EXPECT_EQ(forms::Instance<Musik>().MusicVolume, 80);
    EXPECT_EQ(checkedVolumes(window), std::vector<int>{80});
    window.MusicVolumes[0]->trigger();
    EXPECT_EQ(forms::Instance<Musik>().MusicVolume, 0);
    EXPECT_EQ(checkedVolumes(window), std::vector<int>{0});
    EXPECT_EQ(folder.read("configuration.ini"),
              configurationWith({{"language", "English"}, {"musicvolume", "0"}}));
}

TEST_F(MainWindow, InformationBoxNamesTheProgramAndItsVersion) {
    start().Information->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "E22");
    EXPECT_EQ(messages[0].text, "Torvane\nv 1.0");
    EXPECT_EQ(messages[0].buttons, forms::MsgBoxButtons::OK);
}

// Going back to the menu means starting the program anew and ending this one. The start used up
// the marker, so it has to be written again for the new run, which would otherwise ask for the
// language.
TEST_F(MainWindow, BackToMainMenuLeavesTheMarkerAndStartsThisProgramAgain) {
    frmMDImain& window = start();
    EXPECT_FALSE(folder.exists("launched.tmp"));
    window.BackToMainMenu->trigger();
    EXPECT_EQ(folder.read("launched.tmp"), "\"1\"\r\n");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].is_absolute());
    // The path has to be that of the running executable, in full, so that the restart does not
    // depend on the working directory.
    EXPECT_EQ(started[0], std::filesystem::canonical("/proc/self/exe"));
    EXPECT_EQ(exits, 1);
}

TEST_F(MainWindow, BackToMainMenuStaysWhenTheProgramCannotStart) {
    frmMDImain& window = start();
    // Replaced after start so that the program's own start is not affected. When the new run
    // cannot begin, this one has to stay alive and leave no marker behind.
    Process().startDetached = [](const std::filesystem::path&) { return false; };
    window.BackToMainMenu_Click();
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(folder.exists("launched.tmp")) << "a later start must still ask for the language";
}

TEST_F(MainWindow, QuitAndClosingEndTheProgram) {
    frmMDImain& window = start();
    window.Quit->trigger();
    EXPECT_EQ(exits, 1);
    // Closing the window is a second way out and is counted on its own, which takes the count from
    // 1 to 2; neither way may start another program.
    window.close();
    EXPECT_EQ(exits, 2);
    EXPECT_TRUE(started.empty());
}

} // namespace
} // namespace torvane::test
