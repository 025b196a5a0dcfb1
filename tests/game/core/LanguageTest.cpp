/*
 * Writes language files into a temporary program folder, loads them with clsLanguage and checks
 * both the result code and the member texts. Most files start as numbered texts "T1", "T2" and so
 * on, of which a test then changes single lines, so a wrong member shows at once which field it
 * received. A load ends as loaded, missing, not text or with unusable values, and the refusals
 * tested here leave the texts of the previous load in place. The last two tests check the change
 * of case for German letters.
 */
#include "Language.h"
#include "ProgramFolder.h"
#include "TempProgramFolder.h"
#include "Text.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using torvane::clsLanguage;
using Result = clsLanguage::LoadResult;

namespace {

// A complete file whose field n reads "Tn" (distinct everywhere), quoted, CR LF.
std::vector<std::string> numberedTexts(int count = clsLanguage::TextCount) {
    // The text at index n - 1 is "Tn". Tests that change a line by index are therefore one below
    // the field number: index 45 is field 46.
    std::vector<std::string> texts;
    for (int n = 1; n <= count; ++n)
        texts.push_back("T" + std::to_string(n));
    return texts;
}

// Lines go in exactly as given, without added quotes, so a test can write bare, broken or
// comma-split fields.
std::string fileOf(const std::vector<std::string>& lines) {
    std::string file;
    for (const auto& line : lines)
        file += line + "\r\n";
    return file;
}

// Takes the list by value, so the caller's copy keeps its unquoted texts. Quotes inside a text are
// not doubled.
std::vector<std::string> quoted(std::vector<std::string> texts) {
    for (auto& text : texts)
        text = "\"" + text + "\"";
    return texts;
}

// Each test gets its own folder and its own language object. Within one test the object is kept
// between loads, which is how the tests see what a second load replaces, empties or leaves alone.
class LanguageFile : public testing::Test {
protected:
    // The loader finds its files through the program folder, so this has to be set before the
    // first load.
    void SetUp() override { torvane::SetProgramFolder(folder.path()); }
    void writeLanguage(const std::string& name, const std::string& bytes) {
        folder.write("languages/" + name + ".lng", bytes);
    }
    torvane::test::TempProgramFolder folder;
    clsLanguage language;
};

// Samples the order at chosen places from the first field to the last, 142. A member added or
// moved in the reading order shifts the numbers after it.
TEST_F(LanguageFile, FillsMembersInReadingOrder) {
    writeLanguage("Test", fileOf(quoted(numberedTexts())));
    ASSERT_EQ(language.LoadLanguageFile("Test"), Result::Loaded);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "T1");
    EXPECT_EQ(language.L_JOIN_CAPTION, "T23");
    EXPECT_EQ(language.L_HOST_CAPTION, "T24");
    EXPECT_EQ(language.L_JOIN_DCONNECT, "T25");
    EXPECT_EQ(language.L_MPLAYER_MANY, "T46");
    EXPECT_EQ(language.L_INTERFACE_1_STATISTICS, "T47");
    EXPECT_EQ(language.L_INTERFACE3_UPGRADE, "T100");
    EXPECT_EQ(language.L_BTEXT_VERBRAUCHT, "T101");
    EXPECT_EQ(language.L_BTEXT_FIRMENSITZ2, "T120");
    EXPECT_EQ(language.L_INTERFACE3_BUILD, "T121");
    EXPECT_EQ(language.L_INTERFACE3_LEVEL, "T122");
    EXPECT_EQ(language.L_OPTIONS_GENERATE, "T142");
}

// A bare number is read as a value and loses its leading zeros, "007" becoming "7" and "-05"
// becoming "-5". Quotes keep the digits as text, and a member read as plain text keeps them even
// when bare.
TEST_F(LanguageFile, BareNumbersAreNumbersExceptInPlainTexts) {
    auto texts = quoted(numberedTexts());
    texts[0] = "007";     // a general value
    texts[1] = "\"007\""; // quoted: text
    texts[45] = "007";    // L_MPLAYER_MANY is a plain text
    texts[2] = "-05";
    writeLanguage("Test", fileOf(texts));
    ASSERT_EQ(language.LoadLanguageFile("Test"), Result::Loaded);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "7");
    EXPECT_EQ(language.L_MAINMENU_JOINGAME, "007");
    EXPECT_EQ(language.L_MPLAYER_MANY, "007");
    EXPECT_EQ(language.L_MAINMENU_OPTIONS, "-5");
}

TEST_F(LanguageFile, AnsiFileReadsAsWindows1252) {
    auto texts = quoted(numberedTexts());
    // The byte F6 followed by "n" is not valid UTF-8, so the file has to be taken as Windows-1252,
    // where F6 is ö. The member then holds the letter in UTF-8.
    texts[0] = "\"Sch\xF6n\"";
    writeLanguage("Test", fileOf(texts));
    ASSERT_EQ(language.LoadLanguageFile("Test"), Result::Loaded);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "Sch\u00f6n");
}

TEST_F(LanguageFile, UnreadableIsMissingAndBinaryIsNotText) {
    // A folder bearing a language file's name exists but cannot be read as a file; that counts as
    // missing.
    std::filesystem::create_directories(folder / "languages" / "Folder.lng");
    EXPECT_EQ(language.LoadLanguageFile("Folder"), Result::Missing);

    writeLanguage("Good", fileOf(quoted(numberedTexts())));
    ASSERT_EQ(language.LoadLanguageFile("Good"), Result::Loaded);
    auto texts = quoted(numberedTexts());
    // The length 6 is needed because the text contains a NUL; without it the string would end
    // after T8 and test an unclosed quote instead.
    texts[7] = std::string("\"T8\0x\"", 6);
    writeLanguage("Nul", fileOf(texts));
    EXPECT_EQ(language.LoadLanguageFile("Nul"), Result::NotText);

    // Made by a formula, so the bytes are the same in every run. The first one is already 0.
    std::string noise;
    for (int i = 0; i < 4000; ++i)
        noise += static_cast<char>((i * 7919) % 251);
    writeLanguage("Noise", noise);
    EXPECT_EQ(language.LoadLanguageFile("Noise"), Result::NotText);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "T1") << "a refused file changes no text";
}

// Writes each entry's index through its member pointer and reads all of them back. If two entries
// named the same member, the later index would overwrite the earlier one and the set would come
// out smaller than the order.
TEST_F(LanguageFile, ReadingOrderCoversEveryMemberOnce) {
    const auto& order = clsLanguage::ReadingOrder();
    clsLanguage probe;
    for (size_t i = 0; i < order.size(); ++i)
        probe.*order[i] = std::to_string(i);
    std::set<std::string> seen;
    for (auto member : order)
        seen.insert(probe.*member);
    EXPECT_EQ(seen.size(), order.size());
}

// The comma makes 143 fields out of 142 lines. Fields 10 and 11 are "Hello" and "world", without
// the blank after the comma, and "T11" moves to the twelfth member. The load still succeeds,
// because the shifted texts the rules use are neither empty nor alike.
TEST_F(LanguageFile, UnquotedCommaShiftsLaterFields) {
    auto lines = quoted(numberedTexts());
    lines[9] = "Hello, world"; // field 10 becomes two fields
    writeLanguage("Test", fileOf(lines));
    ASSERT_EQ(language.LoadLanguageFile("Test"), Result::Loaded);
    EXPECT_EQ(language.L_MAINMENU_MUSICSTYLE2, "Hello");
    EXPECT_EQ(language.L_MDI_FILE_FILEMENU, "world");
    EXPECT_EQ(language.L_MDI_FILE_BACKTOMAINMENU, "T11");
}

// A short file is accepted once it reaches past the texts the rules depend on. The first load
// fills all members, so the empty ones from field 101 on show that the second load clears them and
// does not keep the old text.
TEST_F(LanguageFile, HundredFieldsFillAHundredMembersAndLeaveTheRestEmpty) {
    writeLanguage("Full", fileOf(quoted(numberedTexts())));
    ASSERT_EQ(language.LoadLanguageFile("Full"), Result::Loaded);
    writeLanguage("Short", fileOf(quoted(numberedTexts(100))));
    ASSERT_EQ(language.LoadLanguageFile("Short"), Result::Loaded);
    const auto& order = clsLanguage::ReadingOrder();
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(language.*order[i], i < 100 ? "T" + std::to_string(i + 1) : "")
            << "field " << i + 1;
}

// A missing closing quote or characters after one cost only that field. The unclosed quote must
// not swallow the next line, or "T3" would land in the wrong member.
TEST_F(LanguageFile, AFieldThatDoesNotReadStaysEmpty) {
    auto lines = quoted(numberedTexts());
    lines[0] = "\"unclosed";
    lines[1] = "\"T2\" junk";
    writeLanguage("Test", fileOf(lines));
    ASSERT_EQ(language.LoadLanguageFile("Test"), Result::Loaded);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "");
    EXPECT_EQ(language.L_MAINMENU_JOINGAME, "");
    EXPECT_EQ(language.L_MAINMENU_OPTIONS, "T3");
}

// An empty text is allowed here because field 1 is not one of the values the rules use. The 143rd
// field has no member and is ignored.
TEST_F(LanguageFile, EmptyFieldsAndExtraFields) {
    auto lines = quoted(numberedTexts());
    lines[0] = "\"\"";
    lines.push_back("\"extra\"");
    writeLanguage("Test", fileOf(lines));
    ASSERT_EQ(language.LoadLanguageFile("Test"), Result::Loaded);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "");
    EXPECT_EQ(language.L_OPTIONS_GENERATE, "T142");
}

// A file whose texts the rules use as values are missing, empty or alike.
struct RefusedCase {
    const char* what;
    // Number of lines written. With 80 the last index is 79, before the end of the building names;
    // with 88 the names are complete but index 89 is still absent.
    int fields;
    // Indexes count from 0, so 41 is the field that normally reads "T42". An index must be below
    // the number of fields, since the test writes to it directly.
    std::vector<std::pair<size_t, const char*>> lines; // line index, its new text
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.what;
}

class LanguageRefused : public LanguageFile, public testing::WithParamInterface<RefusedCase> {};

// A good file is loaded first, so "T1" can be seen to survive. An unclosed building name is
// refused like an empty one, since it reads as empty. Building names are compared without regard
// to case, "Bank" against "BANK", and a bare Yes equals a quoted one.
TEST_P(LanguageRefused, ChangesNoText) {
    writeLanguage("Good", fileOf(quoted(numberedTexts())));
    ASSERT_EQ(language.LoadLanguageFile("Good"), Result::Loaded);
    auto lines = quoted(numberedTexts(GetParam().fields));
    for (const auto& [index, text] : GetParam().lines)
        lines[index] = text;
    writeLanguage("Test", fileOf(lines));
    EXPECT_EQ(language.LoadLanguageFile("Test"), Result::ValuesUnusable);
    EXPECT_EQ(language.L_MAINMENU_STARTGAME, "T1");
}

// Line 41 is L_MPLAYER_YES, 42 L_MPLAYER_NO, 73 L_BUILD_WOHNHAUS, 74 L_BUILD_BANK; the
// building names end with line 86, the lobby values with line 89 (L_MPLAYER_OPEN).
INSTANTIATE_TEST_SUITE_P(
    Texts, LanguageRefused,
    testing::Values(RefusedCase{"building names missing", 80, {}},
                    RefusedCase{"lobby values missing", 88, {}},
                    RefusedCase{"empty building name", 142, {{74, "\"\""}}},
                    RefusedCase{"unreadable building name", 142, {{74, "\"Bank"}}},
                    RefusedCase{"empty lobby value", 142, {{42, "\"\""}}},
                    RefusedCase{"building names equal in upper case",
                                142,
                                {{73, "\"Bank\""}, {74, "\"BANK\""}}},
                    RefusedCase{"equal lobby values", 142, {{41, "Yes"}, {42, "\"Yes\""}}}));

// Only a name that would leave the languages folder is refused; dots inside a
// name are part of it.
TEST_F(LanguageFile, NamesThatAreNotPlainBaseNamesAreMissing) {
    // The same valid content goes into each file written here, so a Missing result can only come
    // from the name.
    const std::string complete = fileOf(quoted(numberedTexts()));
    // Lies beside the languages folder, where "../secret" would find it if the name were simply
    // joined to the path.
    folder.write("secret.lng", complete);
    writeLanguage("..", complete); // "...lng": refused all the same
    const struct {
        const char* name;
        Result result;
    } cases[] = {{"Test", Result::Loaded},
                 {"my..lang", Result::Loaded},
                 {"my.lang", Result::Loaded},
                 {"..my", Result::Loaded},
                 {"my..", Result::Loaded},
                 {"Nope", Result::Missing},
                 {"", Result::Missing},
                 {"..", Result::Missing},
                 {"../secret", Result::Missing},
                 {"..\\secret", Result::Missing},
                 {"languages/Test", Result::Missing},
                 {"a\\b", Result::Missing},
                 {"Te\nst", Result::Missing},
                 {"/tmp/x", Result::Missing}};
    // All files are written before any is loaded. Names expected to be missing get none here; the
    // two whose refusal must not depend on that were written above.
    for (const auto& c : cases)
        if (c.result == Result::Loaded)
            writeLanguage(c.name, complete);
    for (const auto& c : cases)
        EXPECT_EQ(language.LoadLanguageFile(c.name), c.result) << c.name;
}

// Control bytes refuse a file only inside the fields read; past the last one
// nothing is looked at.
TEST_F(LanguageFile, ControlBytesCountOnlyInsideTheFieldsRead) {
    const std::string complete = fileOf(quoted(numberedTexts()));
    // Replaces one line of a complete file, counted from 0, and leaves the others valid, so the
    // result hangs on that field alone.
    auto withField = [](int index, const std::string& text) {
        auto lines = quoted(numberedTexts());
        lines[static_cast<size_t>(index)] = text;
        return fileOf(lines);
    };
    // The place of a byte decides, not just its value: the DOS end byte is accepted after field
    // 142 and refused inside it. A tab is accepted within a field. Texts containing NUL are built
    // with a length, as they would otherwise end there.
    const struct {
        const char* what;
        std::string bytes;
        Result result;
    } cases[] = {
        {"complete", complete, Result::Loaded},
        {"DOS end byte after the last field", complete + "\x1A", Result::Loaded},
        {"binary past the last field", complete + std::string("\x1A\0\x01\"x\0\"\r\n", 8),
         Result::Loaded},
        {"tab inside a field", withField(7, "\"T\t8\""), Result::Loaded},
        {"NUL inside the first field", withField(0, std::string("\"T\0\"", 4)), Result::NotText},
        {"DOS end byte inside the last field", withField(141, "\"T142\x1A\""), Result::NotText},
        {"escape inside an unquoted field", withField(80, "T\03381"), Result::NotText},
        {"DEL inside an unclosed field", withField(20, "\"T21\x7F"), Result::NotText},
    };
    for (const auto& c : cases) {
        writeLanguage("Test", c.bytes);
        EXPECT_EQ(language.LoadLanguageFile("Test"), c.result) << c.what;
        // Shows that reading really got as far as the last field and did not stop at the byte
        // under test.
        if (c.result == Result::Loaded) {
            EXPECT_EQ(language.L_OPTIONS_GENERATE, "T142") << c.what;
        }
    }
}

// ß has no counterpart here and stays as it is; it does not become SS, so the text keeps its
// length.
TEST(UpperCase, HandlesUmlautsAndLeavesOthers) {
    EXPECT_EQ(torvane::UpperCase("börse"), "BÖRSE");
    EXPECT_EQ(torvane::UpperCase("ölplattform"), "ÖLPLATTFORM");
    EXPECT_EQ(torvane::UpperCase("Sägewerk über"), "SÄGEWERK ÜBER");
    EXPECT_EQ(torvane::UpperCase("straße 1"), "STRAßE 1");
}

// The × lies among the capital umlauts in Latin-1 but is no letter. Shifting it like them would
// turn it into ÷.
TEST(LowerCase, HandlesUmlautsAndLeavesOthers) {
    EXPECT_EQ(torvane::LowerCase("Börse"), "börse");
    EXPECT_EQ(torvane::LowerCase("Ölplattform"), "ölplattform");
    EXPECT_EQ(torvane::LowerCase("ÄÜ Saegewerk ×"), "äü saegewerk ×");
}

} // namespace
