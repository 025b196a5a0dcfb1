/*
 * Runs the program's start through Main() in a test folder and checks the language picker, the
 * configuration file and the windows that open. A test first writes the configuration, language
 * files and launched.tmp, because Main() reads them when it runs. The base fixture counts the
 * pickers shown and the messages, and answerPicker decides how a picker is answered. When a stored
 * or chosen language cannot be loaded, a message appears and the picker comes back until one loads
 * or it is closed. The last group drives the picker without Main().
 */
#include "FrontendFixture.h"

#include "Form.h"
#include "Musik.h"
#include "Shared.h"
#include "frmMDImain.h"
#include "frmMainMenu.h"
#include "frmStartUp.h"
#include "mdlMain.h"

#include <QTimer>

namespace torvane::test {
namespace {

class StartUp : public FrontendTest {
protected:
    // The texts of a written language file are its prefix and a running number, so E1 or G1 in the
    // first text tells which file was loaded.
    void SetUp() override {
        FrontendTest::SetUp();
        writeLanguage("English", "E");
        writeLanguage("German", "G");
    }
    std::string configuration() const { return folder.read("configuration.ini"); }
};

TEST_F(StartUp, FirstStartAsksForTheLanguageAndWritesTheNineRecords) {
    ASSERT_TRUE(Main());
    EXPECT_EQ(pickersShown, 1);
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "E1");
    // The file is expected to hold the full set of nine records, with the defaults for those not
    // named here.
    EXPECT_EQ(configuration(), configurationWith({{"language", "English"}}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StartUp, PickerWaitsInItsOwnEventLoopUntilAnswered) {
    // Without the hook the picker runs its real modal loop, which blocks Main(). The answer
    // therefore has to be queued beforehand, and it fires once that loop handles events.
    forms::SetModalHook({});
    QTimer::singleShot(0, [] { choose(forms::Instance<frmStartUp>(), "German"); });
    ASSERT_TRUE(Main());
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "G1");
}

TEST_F(StartUp, ThenShowsTheMainWindowTheMainMenuAndTheMusic) {
    writeConfiguration(configurationWith({{"language", "German"}, {"musicvolume", "50"}}));
    answerPicker = [](frmStartUp& picker) { click(*picker.Image1); }; // keeps the preselection
    ASSERT_TRUE(Main());
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "G1");
    frmMDImain& main = forms::Instance<frmMDImain>();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.windowTitle(), "TORVANE");
    frmMainMenu& menu = forms::Instance<frmMainMenu>();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.parentWidget(), main.ChildArea);
    EXPECT_EQ(menu.pos(), QPoint(1, 1));
    Musik& musik = forms::Instance<Musik>();
    EXPECT_EQ(musik.InMenu, 1);
    EXPECT_EQ(musik.MusicVolume, 50);
    // The music window is loaded so that its timer can work, but it is not shown.
    EXPECT_FALSE(musik.isVisible());
}

TEST_F(StartUp, RestartMarkerSkipsThePickerAndIsDeleted) {
    writeConfiguration(configurationWith({{"language", "German"}}));
    // The marker counts when it holds the quoted value 1. It is deleted on use, so it skips the
    // picker for one start and the next one asks again.
    folder.write("launched.tmp", "\"1\"\r\n");
    ASSERT_TRUE(Main());
    EXPECT_EQ(pickersShown, 0);
    EXPECT_FALSE(folder.exists("launched.tmp"));
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "G1");
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
}

// Contents that differ from the exact marker, even slightly, neither skip the picker nor cost the
// user the file.
class OtherMarker : public StartUp, public testing::WithParamInterface<std::string> {};

TEST_P(OtherMarker, ShowsThePickerAndKeepsTheFile) {
    folder.write("launched.tmp", GetParam());
    ASSERT_TRUE(Main());
    EXPECT_EQ(pickersShown, 1);
    EXPECT_TRUE(folder.exists("launched.tmp"));
    EXPECT_EQ(folder.read("launched.tmp"), GetParam());
}

// Another number, an empty file, an unclosed quote, a longer number that begins with 1, and a
// word.
INSTANTIATE_TEST_SUITE_P(Contents, OtherMarker,
                         testing::Values("\"2\"\r\n", "", "\"1", "\"11\"\r\n", "\"one\"\r\n"));

TEST_F(StartUp, ReadsRecordsInAnyOrderAndRewritesThemInTheFixedOrder) {
    // Puts several reading rules into one file. Unknown keys are dropped, and keys are
    // case-sensitive, so "Trees" does not override "trees". A comma inside quotes belongs to the
    // value, a bare line feed ends a record, and one line may hold two pairs. A repeated key takes
    // its last value.
    writeConfiguration("\"texquality\",\"32 Bit\"\r\n"
                       "\"extra\",\"ignored\"\r\n"
                       "\"trees\",\"1\"\r\n"
                       "\"Trees\",\"0\"\r\n"
                       "\"lastname\",\"Ann, the first\"\r\n"
                       "\"musictype\",\"2\"\r\n"
                       "\"musicvolume\",\"70\"\n"
                       "\"language\",\"German\"\r\n"
                       "\"dynwater\",\"1\",\"envmapping\",\"1\"\r\n"
                       "\"lastavatar\",\"avatare/tmpAv001.bmp\"\r\n"
                       "\"lastname\",\"Bob\"\r\n");
    // The marker skips the picker, so the stored language is used as it stands.
    folder.write("launched.tmp", "\"1\"\r\n");
    ASSERT_TRUE(Main());
    EXPECT_EQ(GameSettings().Last_Used_Playername, "Bob") << "a later value wins";
    EXPECT_EQ(configuration(), configurationWith({{"language", "German"},
                                                  {"musicvolume", "70"},
                                                  {"musictype", "2"},
                                                  {"lastname", "Bob"},
                                                  {"lastavatar", "avatare/tmpAv001.bmp"},
                                                  {"envmapping", "1"},
                                                  {"trees", "1"},
                                                  {"dynwater", "1"},
                                                  {"texquality", "32 Bit"}}));
}

struct BadValue {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::string records;
    // The records expected to differ from the defaults after the rewrite; empty when the bad value
    // is dropped.
    std::map<std::string, std::string> written;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BadValue& value, std::ostream* out) {
    *out << value.name;
}

class BadValues : public StartUp, public testing::WithParamInterface<BadValue> {};

TEST_P(BadValues, KeepTheDefaults) {
    // The language record comes first and is intact, so a bad record after it must not disturb it.
    writeConfiguration("\"language\",\"English\"\r\n" + GetParam().records);
    folder.write("launched.tmp", "\"1\"\r\n");
    ASSERT_TRUE(Main());
    // A copy, because GetParam() returns a const reference and the language still has to be added.
    auto expected = GetParam().written;
    expected["language"] = "English";
    EXPECT_EQ(configuration(), configurationWith(expected));
}

// Numbers from 0 to 255 are taken, so 255 is kept while 300, -1, letters and an empty value fall
// back to the default. A music type of 3 fits that range and is written back unchanged. An
// unclosed quote costs its own pair, but the next line is still read. Double quotes inside a value
// turn into single ones, so that the rewritten record can be read again.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadValues,
    testing::Values(
        BadValue{"TreesTooLarge", "\"trees\",\"300\"\r\n", {}},
        BadValue{"TreesLetters", "\"trees\",\"yes\"\r\n", {}},
        BadValue{"TreesNegative", "\"trees\",\"-1\"\r\n", {}},
        BadValue{"TreesEmpty", "\"trees\",\"\"\r\n", {}},
        BadValue{"LargestNumber", "\"envmapping\",\"255\"\r\n", {{"envmapping", "255"}}},
        BadValue{"MusicTypeAboveTwoKeptAsRead", "\"musictype\",\"3\"\r\n", {{"musictype", "3"}}},
        BadValue{"KeyInOtherCase", "\"TREES\",\"1\"\r\n\"Lastname\",\"Eve\"\r\n", {}},
        BadValue{"UnclosedQuoteSkipsItsPair",
                 "\"lastname\",\"Eve\r\n\"trees\",\"1\"\r\n",
                 {{"trees", "1"}}},
        BadValue{"KeyWithoutValue", "\"trees\",\"1\"\r\n\"dynwater\"", {{"trees", "1"}}},
        BadValue{"QuoteInsideAValueIsMadeSafe",
                 "\"lastname\",Ann \"the\" Great\r\n",
                 {{"lastname", "Ann 'the' Great"}}}),
    [](const testing::TestParamInfo<BadValue>& info) { return info.param.name; });

TEST_F(StartUp, UnreadableLanguageFileCountsAsMissing) {
    // A folder with the language file's name exists but cannot be read as a file, so it must lead
    // to the same message as a missing one.
    std::filesystem::create_directories(folder / "languages" / "Klingon.lng");
    writeConfiguration(configurationWith({{"language", "Klingon"}}));
    folder.write("launched.tmp", "\"1\"\r\n");
    ASSERT_TRUE(Main());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "There is no language file for \"Klingon\".\nPlease choose another language.");
    EXPECT_EQ(pickersShown, 1);
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "E1");
}

TEST_F(StartUp, MissingLanguageSaysSoAndAsksAgain) {
    writeConfiguration(configurationWith({{"language", "Klingon"}}));
    // The marker would skip the picker, but a language that fails to load brings it up all the
    // same.
    folder.write("launched.tmp", "\"1\"\r\n");
    ASSERT_TRUE(Main());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "There is no language file for \"Klingon\".\nPlease choose another language.");
    EXPECT_EQ(messages[0].title, "Torvane");
    EXPECT_EQ(pickersShown, 1);
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "E1");
    // The new choice replaces the stored name, so the next start does not run into the missing
    // file again.
    EXPECT_EQ(configuration(), configurationWith({{"language", "English"}}));
}

TEST_F(StartUp, RefusedLanguagesSayWhyAndAskAgainUntilOneLoads) {
    folder.write("languages/Short.lng", "\"only\"\r\n\"two\"\r\n");
    // The explicit length keeps the zero byte in the middle; built from a plain C string, the text
    // would end after the a.
    folder.write("languages/Binary.lng", std::string("\"a\0b\"\r\n", 8));
    // One answer for each picker: three are refused and the fourth loads. The third would lead to
    // the existing English file if it were joined as a path, yet it has to be refused as missing.
    std::vector<std::string> answers = {"Short", "Binary", "../languages/English", "German"};
    // The counter already includes the picker being answered, so the first one takes index 0. at()
    // throws if more pickers appear than there are answers.
    answerPicker = [&](frmStartUp& picker) { choose(picker, answers.at(pickersShown - 1)); };
    ASSERT_TRUE(Main());
    EXPECT_EQ(pickersShown, 4);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "The language file for \"Short\" cannot be used: its building "
                                "names and lobby choices must all be there, none empty and no two "
                                "alike.\nPlease choose another language.");
    EXPECT_EQ(messages[1].text, "The language file for \"Binary\" is not a text file.\nPlease "
                                "choose another language.");
    EXPECT_EQ(messages[2].text, "There is no language file for \"../languages/English\".\nPlease "
                                "choose another language.");
    EXPECT_EQ(Language().L_MAINMENU_STARTGAME, "G1");
}

TEST_F(StartUp, AShortLanguageFileLoadsTheTextsItHolds) {
    // Only the first 100 texts are written. The text numbered 100 is therefore the last one
    // filled, and later ones such as L_OPTIONS_GENERATE, number 142 in a full file, stay empty.
    // Unlike the two-line file above, this one holds the names the loader insists on.
    writeLanguage("Brief", "B", 100);
    writeConfiguration(configurationWith({{"language", "Brief"}}));
    folder.write("launched.tmp", "\"1\"\r\n");
    ASSERT_TRUE(Main());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(pickersShown, 0);
    EXPECT_EQ(Language().L_INTERFACE3_UPGRADE, "B100");
    EXPECT_EQ(Language().L_OPTIONS_GENERATE, "");
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
}

// As old Windows editors left it: two dots in the name, an end-of-file byte after the last field.
TEST_F(StartUp, ALanguageFileWithDotsInItsNameAndADosEndByteLoads) {
    // Two dots within a name are not a step up to the parent folder, so this name must be accepted
    // although "../languages/English" is refused.
    writeLanguage("my..lang", "M");
    const std::string file = "languages/my..lang.lng";
    folder.write(file, folder.read(file) + "\x1A");
    // A refusal would ask again: then the picker is closed, which ends the start.
    answerPicker = [this](frmStartUp& picker) {
        if (pickersShown == 1)
            choose(picker, "my..lang");
        else
            picker.close();
    };
    ASSERT_TRUE(Main());
    EXPECT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_EQ(pickersShown, 1);
    // The last text is intact, so the end byte was neither added to it nor taken as a reason to
    // refuse the file.
    EXPECT_EQ(Language().L_OPTIONS_GENERATE, "M142");
    EXPECT_EQ(configuration(), configurationWith({{"language", "my..lang"}}));
}

TEST_F(StartUp, ClosingThePickerEndsTheProgramWithoutOpeningAnything) {
    writeConfiguration("\"trees\",\"1\"\r\n");
    // Closing gives no answer, and Main() reports that by returning false, before the main window
    // or the menu is loaded.
    answerPicker = [](frmStartUp& picker) { picker.close(); };
    EXPECT_FALSE(Main());
    EXPECT_FALSE(forms::IsLoaded<frmMDImain>());
    EXPECT_FALSE(forms::IsLoaded<frmMainMenu>());
    // The single record is still alone, whereas a completed start would have expanded it to the
    // full set.
    EXPECT_EQ(configuration(), "\"trees\",\"1\"\r\n") << "nothing is rewritten";
}

TEST_F(StartUp, UnwritableConfigurationDoesNotStopTheStart) {
    std::filesystem::create_directory(folder / "configuration.ini"); // a folder cannot be replaced
    ASSERT_TRUE(Main());
    // The start carries on with the settings in memory, since the failed write costs only their
    // storage.
    EXPECT_TRUE(forms::IsLoaded<frmMainMenu>());
}

// The picker itself, driven through its controls.
class LanguagePicker : public StartUp {};

// The files added here are empty, so the offer depends on names, not on contents. Sorting ignores
// case: by byte value "afrikaans" would come after "German". A file without the .lng ending is
// left out.
TEST_F(LanguagePicker, OffersTheLanguageFilesByNameAndPreselectsTheStoredOne) {
    folder.write("languages/afrikaans.lng", "");
    folder.write("languages/readme.txt", "");
    // Set before the picker is created, because the picker takes its preselection from here.
    Language().SelectedLanguage = "German";
    frmStartUp& picker = forms::Instance<frmStartUp>();
    std::vector<std::string> offered;
    for (int i = 0; i < picker.cmbLangSel->ListCount(); ++i)
        offered.push_back(picker.cmbLangSel->List(i));
    EXPECT_EQ(offered, (std::vector<std::string>{"afrikaans", "English", "German"}));
    EXPECT_EQ(picker.cmbLangSel->Text(), "German");
    EXPECT_EQ(picker.size(), QSize(198, 108));
    EXPECT_EQ(picker.parentWidget(), nullptr);
}

TEST_F(LanguagePicker, EnterWithAnEmptyTextDoesNothing) {
    frmStartUp& picker = forms::Instance<frmStartUp>();
    // Both ways of confirming are tried on the empty text. The picker has to stay open and store
    // nothing, or the start would go on without a language.
    picker.cmbLangSel->SetText("");
    pressKey(*picker.cmbLangSel->lineEdit(), Qt::Key_Return);
    click(*picker.Image1);
    EXPECT_TRUE(forms::IsLoaded<frmStartUp>());
    EXPECT_EQ(Language().SelectedLanguage, "");
}

// The picker does not check that the name has a file. That is left to Main(), which reports a
// missing language and asks again.
TEST_F(LanguagePicker, EnterStoresATypedNameEvenWithoutAFile) {
    frmStartUp& picker = forms::Instance<frmStartUp>();
    picker.cmbLangSel->lineEdit()->setText("Esperanto");
    // Key_Enter is the key on the numeric pad and Key_Return the main one, so between them these
    // tests cover both.
    pressKey(*picker.cmbLangSel->lineEdit(), Qt::Key_Enter);
    EXPECT_FALSE(forms::IsLoaded<frmStartUp>());
    EXPECT_EQ(Language().SelectedLanguage, "Esperanto");
}

TEST_F(LanguagePicker, MissingLanguagesFolderLeavesOnlyTheStoredName) {
    // Removes the two files from SetUp along with the folder, so the list has nothing to offer and
    // must come up empty instead of failing.
    std::filesystem::remove_all(folder / "languages");
    Language().SelectedLanguage = "English";
    frmStartUp& picker = forms::Instance<frmStartUp>();
    EXPECT_EQ(picker.cmbLangSel->ListCount(), 0);
    EXPECT_EQ(picker.cmbLangSel->Text(), "English");
    // The stored name can be confirmed although it matches no entry in the list.
    click(*picker.TextBtn);
    EXPECT_EQ(Language().SelectedLanguage, "English");
}

} // namespace
} // namespace torvane::test
