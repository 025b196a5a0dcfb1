// The shipped language files, read the way the game reads them.

#include "FieldFile.h"
#include "Language.h"
#include "ProgramFolder.h"
#include "TempProgramFolder.h"
#include "Text.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using torvane::clsLanguage;

namespace {

const std::filesystem::path languagesDir =
    std::filesystem::path(TORVANE_SOURCE_DIR) / "assets" / "languages";

std::string fileBytes(const std::string& name) {
    auto bytes = torvane::readWholeFile(languagesDir / (name + ".lng"));
    return bytes ? *bytes : std::string();
}

bool validUtf8(std::string_view text) {
    return !QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                .contains(QChar::ReplacementCharacter);
}

class ShippedLanguage : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        bytes = fileBytes(GetParam());
        ASSERT_FALSE(bytes.empty()) << "no file for " << GetParam();
        folder.write("languages/" + GetParam() + ".lng", bytes);
        torvane::SetProgramFolder(folder.path());
        ASSERT_EQ(language.LoadLanguageFile(GetParam()), clsLanguage::LoadResult::Loaded);
    }

    std::string bytes;
    torvane::test::TempProgramFolder folder;
    clsLanguage language;
};

TEST_P(ShippedLanguage, HoldsOneQuotedTextPerLineWithWindowsLineEnds) {
    EXPECT_TRUE(validUtf8(bytes));
    int lines = 0;
    for (size_t pos = 0; pos < bytes.size(); ++lines) {
        const size_t end = bytes.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "line " << lines + 1 << " lacks its CR LF";
        const std::string_view line(bytes.data() + pos, end - pos);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << "line " << lines + 1;
        pos = end + 2;
    }
    EXPECT_EQ(lines, clsLanguage::TextCount);

    torvane::FieldReader reader(bytes);
    for (int n = 1; n <= clsLanguage::TextCount; ++n) {
        const auto record = reader.nextRecord();
        ASSERT_EQ(record.size(), 1u) << "line " << n << " must hold exactly one field";
        EXPECT_TRUE(record[0].quoted) << "line " << n;
        EXPECT_TRUE(record[0].ok) << "line " << n;
        EXPECT_FALSE(record[0].text.empty()) << "line " << n;
    }
    EXPECT_TRUE(reader.atEnd());
}

TEST_P(ShippedLanguage, FillsEveryText) {
    for (size_t i = 0; i < clsLanguage::ReadingOrder().size(); ++i)
        EXPECT_FALSE((language.*clsLanguage::ReadingOrder()[i]).empty()) << "text " << i + 1;
}

// Old DOS editors end a file with 0x1A, some without the last line end, so the
// byte follows the last closing quote straight away.
TEST_P(ShippedLanguage, ADosEndByteKeepsEveryText) {
    ASSERT_TRUE(bytes.ends_with("\r\n"));
    const std::string withoutLastLineEnd = bytes.substr(0, bytes.size() - 2);
    for (const std::string& ended : {withoutLastLineEnd + "\x1A", bytes + "\x1A"}) {
        folder.write("languages/Ended.lng", ended);
        clsLanguage read;
        ASSERT_EQ(read.LoadLanguageFile("Ended"), clsLanguage::LoadResult::Loaded);
        for (auto member : clsLanguage::ReadingOrder())
            EXPECT_EQ(read.*member, language.*member);
    }
}

// The rules find a lot's kind by its name, and the price list by its name in
// upper case; two kinds that share a name would be mistaken for each other.
TEST_P(ShippedLanguage, BuildingNamesDifferEvenInUpperCase) {
    std::set<std::string> seen;
    for (auto member :
         {&clsLanguage::L_BUILD_LEER, &clsLanguage::L_BUILD_WOHNHAUS, &clsLanguage::L_BUILD_BANK,
          &clsLanguage::L_BUILD_BOERSE, &clsLanguage::L_BUILD_SOLARZELLE,
          &clsLanguage::L_BUILD_SAEGEWERK, &clsLanguage::L_BUILD_IMPORTFIRMA,
          &clsLanguage::L_BUILD_BAUERNHOF, &clsLanguage::L_BUILD_AUTOHAUS,
          &clsLanguage::L_BUILD_KRAFTWERK, &clsLanguage::L_BUILD_OELPLATTFORM,
          &clsLanguage::L_BUILD_HOTEL, &clsLanguage::L_BUILD_DOCKS, &clsLanguage::L_BUILD_HELIPAD,
          &clsLanguage::L_BUILD_FIRMENSITZ})
        EXPECT_TRUE(seen.insert(torvane::UpperCase(language.*member)).second) << language.*member;
}

// The lobby recognises a choice by comparing the chosen entry with these texts,
// so each must differ from the others and from the entries built around them.
TEST_P(ShippedLanguage, LobbyChoicesCanBeToldApart) {
    const std::vector<std::string> values = {language.L_MPLAYER_YES,  language.L_MPLAYER_NO,
                                             language.L_MPLAYER_LESS, language.L_MPLAYER_NORMAL,
                                             language.L_MPLAYER_MANY, language.L_MPLAYER_NOTHING,
                                             language.L_MPLAYER_OPEN, language.L_OPTIONS_SECONDS};
    EXPECT_EQ(std::set<std::string>(values.begin(), values.end()).size(), values.size());

    // A computer entry must fall through every comparison to the computer branch,
    // the seconds test included, which looks at the entry past its first four characters.
    for (const auto& colour :
         {language.L_COLOR_GREEN, language.L_COLOR_BLUE, language.L_COLOR_YELLOW}) {
        const std::string entry = language.L_MPLAYER_CPU + " " + colour;
        for (const auto& value : values)
            EXPECT_NE(entry, value);
        EXPECT_NE(entry.substr(std::min<size_t>(4, entry.size())), language.L_OPTIONS_SECONDS);
    }
    for (const auto* turnTime : {"030 ", "060 ", "090 ", "120 "})
        for (const auto& value : values)
            EXPECT_NE(turnTime + language.L_OPTIONS_SECONDS, value);
}

// Captions are drawn in Tahoma bold over fixed button pictures; a translation
// that runs past its picture is cut off or spills onto the skin. Widths are
// measured with the regular face and widened to the bold face's proportions.
class CaptionWidth : public ShippedLanguage {
protected:
    void SetUp() override {
        ShippedLanguage::SetUp();
        const int id = QFontDatabase::addApplicationFont(tahomaFile);
        if (id < 0)
            GTEST_SKIP() << "Tahoma is missing (" << tahomaFile.toStdString()
                         << ", package fonts-wine)";
        family = QFontDatabase::applicationFontFamilies(id).value(0);
    }

    double boldWidth(const std::string& text, int pixelSize) const {
        QFont font(family);
        font.setPixelSize(pixelSize);
        return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text)) * boldWidening;
    }

    void expectFits(const std::string& text, int pixelSize, double room) const {
        EXPECT_LE(boldWidth(text, pixelSize), room)
            << '"' << text << "\" in " << GetParam() << " needs " << boldWidth(text, pixelSize)
            << " pixels, has " << room;
    }

    static constexpr double boldWidening = 1.15;
    inline static const QString tahomaFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    QString family;
};

// Tahoma 8.25 points is 11 pixels, 6 points 8 pixels, on a 96 dpi screen.
constexpr int captionPixels = 11;
constexpr int buildMenuPixels = 8;

TEST_P(CaptionWidth, MenuAndLobbyCaptionsFitTheirButtons) {
    // A 150-pixel button picture with its caption set about 36 pixels in.
    constexpr double room = 150 - 36;
    const auto& l = language;
    for (const auto& caption :
         {l.L_MAINMENU_STARTGAME,  l.L_MAINMENU_JOINGAME, l.L_MAINMENU_OPTIONS,
          l.L_MAINMENU_HIGHSCORES, l.L_MAINMENU_MANUAL,   l.L_MAINMENU_CREDITS,
          l.L_MAINMENU_QUIT,       l.L_MPLAYER_YOURNAME,  l.L_MPLAYER_PLAYERS,
          l.L_MPLAYER_TURNTIME,    l.L_MPLAYER_HIGHSCORE, l.L_MPLAYER_RESSOURCES,
          l.L_MPLAYER_WINPART,     l.L_MPLAYER_MAP,       l.L_MPLAYER_CANCEL,
          l.L_MPLAYER_LAUNCH,      l.L_JOIN_SERVER,       l.L_JOIN_HOST,
          l.L_JOIN_PLAYERS,        l.L_JOIN_MAP,          l.L_JOIN_DCONNECT,
          l.L_JOIN_FINDGAMES,      l.L_JOIN_CANCEL,       l.L_JOIN_BUTTON,
          l.L_OPTIONS_GENERATE,    l.L_OPTIONS_BROWSE})
        expectFits(caption, captionPixels, room);
}

TEST_P(CaptionWidth, PopupEntriesFitThePopup) {
    // Entry labels start 33 pixels into the 150-pixel popup.
    constexpr double room = 150 - 33;
    const auto& l = language;
    for (const auto& entry :
         {l.L_MPLAYER_YES, l.L_MPLAYER_NO, l.L_MPLAYER_LESS, l.L_MPLAYER_NORMAL, l.L_MPLAYER_MANY,
          l.L_MPLAYER_NOTHING, l.L_MPLAYER_OPEN, "120 " + l.L_OPTIONS_SECONDS,
          l.L_MPLAYER_CPU + " " + l.L_COLOR_GREEN, l.L_MPLAYER_CPU + " " + l.L_COLOR_BLUE,
          l.L_MPLAYER_CPU + " " + l.L_COLOR_YELLOW})
        expectFits(entry, captionPixels, room);
}

TEST_P(CaptionWidth, TurnPanelCaptionsFitTheLeftColumn) {
    // The captions start 56 to 80 pixels in; the column ends at pixel 180.
    const auto& l = language;
    expectFits(l.L_INTERFACE_2_BUYUNIT, captionPixels, 180 - 80);
    expectFits(l.L_INTERFACE_2_ENDTURN, captionPixels, 180 - 80);
    expectFits(l.L_INTERFACE_2_INCREASE, captionPixels, 180 - 56);
    for (const auto& label : {l.L_INTERFACE_2_MOVED, l.L_INTERFACE_2_MOVABLE,
                              l.L_INTERFACE_2_MOVELIMIT_A, l.L_INTERFACE_2_MOVELIMIT_B})
        expectFits(label, captionPixels, 186 - 48);
}

TEST_P(CaptionWidth, BuildMenuNamesFitTheirTiles) {
    // Upper-case names under 73-pixel tiles; two lines, so each word must fit.
    const auto& l = language;
    for (const auto& name :
         {l.L_BUILD_WOHNHAUS, l.L_BUILD_BANK, l.L_BUILD_BOERSE, l.L_BUILD_SOLARZELLE,
          l.L_BUILD_SAEGEWERK, l.L_BUILD_IMPORTFIRMA, l.L_BUILD_BAUERNHOF, l.L_BUILD_AUTOHAUS,
          l.L_BUILD_OELPLATTFORM, l.L_BUILD_HOTEL, l.L_BUILD_DOCKS, l.L_BUILD_HELIPAD}) {
        const QStringList words = QString::fromStdString(torvane::UpperCase(name)).split(' ');
        EXPECT_LE(words.size(), 2) << name;
        for (const auto& word : words)
            expectFits(word.toStdString(), buildMenuPixels, 73);
    }
    // The create and upgrade captions are centred in 79 pixels.
    expectFits(torvane::UpperCase(l.L_INTERFACE3_BUILD), captionPixels, 79);
    expectFits(torvane::UpperCase(l.L_INTERFACE3_UPGRADE), captionPixels, 79);
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguage, testing::Values("English", "German"));
INSTANTIATE_TEST_SUITE_P(Languages, CaptionWidth, testing::Values("English", "German"));

} // namespace
