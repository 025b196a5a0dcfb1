/*
 * Checks the picture cards drawn for players from their name and colour, and the files they are
 * saved to. MakeAvatarCardText breaks the name into lines, DrawAvatarCard paints them on a 100 x
 * 100 card, and GenerateAvatar saves the card and enters its path in GameSettings. Drawing is
 * tested by single pixels and by counting white ones, so no reference picture is needed. File
 * numbers come from the counter behind AvatarCards, which all tests share and the file fixture
 * resets.
 */
#include "AvatarCard.h"

#include "ProgramFolder.h"
#include "Shared.h"
#include "TempProgramFolder.h"

#include <QImage>
#include <gtest/gtest.h>

namespace torvane {
namespace {

struct TextCase {
    const char* name;
    const char* text;
    int height;
};

// Cases print by their fields: printed as raw bytes, padding reads as uninitialised.
void PrintTo(const TextCase& textCase, std::ostream* out) {
    *out << '"' << textCase.name << '"';
}

class AvatarCardTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(AvatarCardTextTest, NameIsCutTo15CharactersInLinesOfFive) {
    auto text = MakeAvatarCardText(GetParam().name);
    EXPECT_EQ(text.text, GetParam().text);
    EXPECT_EQ(text.height, GetParam().height);
}

// The height depends on the number of lines: 30, 47 or 65. Letters with umlauts count as one
// character each, so Jörgä still fits on one line although it takes seven bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, AvatarCardTextTest,
    testing::Values(TextCase{"", "", 30}, TextCase{"Anna5", "Anna5", 30},
                    TextCase{"Annabe", "Annab\r\ne", 47},
                    TextCase{"abcdefghijklmno", "abcde\r\nfghij\r\nklmno", 65},
                    TextCase{"abcdefghijklmnopqrst", "abcde\r\nfghij\r\nklmno", 65},
                    TextCase{"Jörgä", "Jörgä", 30}, TextCase{"#CPU#", "#CPU#", 30}));

// Both row limits are included. Only pure white counts, so the grey edges of smoothed letters are
// left out, and no player colour can be mistaken for text.
int whitePixelsInRows(const QImage& card, int top, int bottom) {
    int count = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = 2; x <= 97; ++x)
            count += card.pixelColor(x, y) == QColor(Qt::white);
    return count;
}

struct ColorCase {
    int player;
    QColor color;
};

void PrintTo(const ColorCase& colorCase, std::ostream* out) {
    *out << "player " << colorCase.player;
}

class AvatarCardColorTest : public testing::TestWithParam<ColorCase> {};

TEST_P(AvatarCardColorTest, CardIsInThePlayersColourWithABlackPanelAndTheWhiteName) {
    QImage card = DrawAvatarCard(GetParam().player, "Anna");
    ASSERT_EQ(card.size(), QSize(100, 100));
    EXPECT_EQ(card.pixelColor(0, 0), QColor(Qt::black));   // border
    EXPECT_EQ(card.pixelColor(99, 50), QColor(Qt::black)); // border
    EXPECT_EQ(card.pixelColor(1, 1), GetParam().color);    // card
    EXPECT_EQ(card.pixelColor(50, 4), GetParam().color);   // above the upper rule
    EXPECT_EQ(card.pixelColor(50, 7), QColor(Qt::black));  // upper rule
    EXPECT_EQ(card.pixelColor(2, 9), GetParam().color);    // left of the rule, above the panel
    EXPECT_EQ(card.pixelColor(50, 93), QColor(Qt::black)); // lower rule
    EXPECT_EQ(card.pixelColor(98, 50), GetParam().color);  // right of the panel
    EXPECT_EQ(card.pixelColor(3, 12), QColor(Qt::black));  // panel
    EXPECT_EQ(card.pixelColor(96, 88), QColor(Qt::black)); // panel
    // A single line is 30 high and centred: (100 - 30) / 2 = 35, so it fills rows 35 to 64 and the
    // panel above stays black. The count is a lower bound because the exact shapes depend on the
    // font.
    EXPECT_GT(whitePixelsInRows(card, 35, 64), 40);        // the name
    EXPECT_EQ(whitePixelsInRows(card, 10, 34), 0);
}

INSTANTIATE_TEST_SUITE_P(Players, AvatarCardColorTest,
                         testing::Values(ColorCase{1, QColor(255, 0, 0)},
                                         ColorCase{2, QColor(0, 255, 0)},
                                         ColorCase{3, QColor(0, 0, 255)},
                                         ColorCase{4, QColor(255, 255, 0)}));

TEST(AvatarCard, LinesOfTheNameStandOneBelowTheOther) {
    // Three lines fill the text block from y 17 to 82; one line only its middle.
    QImage three = DrawAvatarCard(1, "MMMMMWWWWWHHHHH");
    EXPECT_GT(whitePixelsInRows(three, 17, 38), 40);
    EXPECT_GT(whitePixelsInRows(three, 40, 60), 40);
    EXPECT_GT(whitePixelsInRows(three, 61, 82), 40);
    QImage one = DrawAvatarCard(1, "MMMMM");
    EXPECT_EQ(whitePixelsInRows(one, 10, 34), 0);
    EXPECT_EQ(whitePixelsInRows(one, 66, 89), 0);
}

TEST(AvatarCard, TheLastLinesDescendersAreNotCut) {
    // "Hosting Party" must not read "Partv": the y hangs below the text block.
    EXPECT_GT(whitePixelsInRows(DrawAvatarCard(1, "Hosting Party"), 83, 89), 0);
    EXPECT_EQ(whitePixelsInRows(DrawAvatarCard(1, "Hosting PartA"), 83, 89), 0);
}

TEST(AvatarCard, NoCardForAnUnknownPlayer) {
    EXPECT_TRUE(DrawAvatarCard(0, "Anna").isNull());
    EXPECT_TRUE(DrawAvatarCard(5, "Anna").isNull());
}

class AvatarCardFileTest : public testing::Test {
protected:
    // The folder member already exists when this body runs. Counter and settings outlive a test,
    // so both are cleared; otherwise the first card would not reliably be number 001.
    AvatarCardFileTest() {
        SetProgramFolder(folder.path());
        AvatarCards().Reset();
        GameSettings().Last_Used_Avatar.clear();
        for (int p = 1; p <= 4; ++p)
            GameSettings().PlayerAvatarPath(p).clear();
    }
    test::TempProgramFolder folder;
};

TEST_F(AvatarCardFileTest, CardIsSavedAsABitmapInANewAvatarFolderAndBecomesThePlayersPicture) {
    ASSERT_TRUE(GenerateAvatar(3, "Anna"));
    EXPECT_EQ(GameSettings().Player3_AvatarPath, (folder / "avatare/tmpAv001.bmp").string());
    QImage saved(QString::fromStdString(GameSettings().Player3_AvatarPath), "BMP");
    ASSERT_EQ(saved.size(), QSize(100, 100));
    // Pixel (1, 1) lies just inside the border and shows the card colour, so the saved picture is
    // the one for player 3.
    EXPECT_EQ(saved.pixelColor(1, 1), QColor(0, 0, 255));

    // A second card for the same player gets the next number and does not overwrite the first.
    ASSERT_TRUE(GenerateAvatar(3, "Anna"));
    EXPECT_TRUE(folder.exists("avatare/tmpAv002.bmp"));
}

TEST_F(AvatarCardFileTest, UnknownPlayerSavesNothingAndSetsNoPath) {
    EXPECT_FALSE(GenerateAvatar(0, "Anna"));
    EXPECT_FALSE(GenerateAvatar(5, "Anna"));
    EXPECT_FALSE(folder.exists("avatare/tmpAv001.bmp"));
    for (int p = 1; p <= 4; ++p)
        EXPECT_TRUE(GameSettings().PlayerAvatarPath(p).empty());
}

TEST(AvatarCardCounter, The1000thCardOfARunIsCard001) {
    AvatarCardCounter counter;
    std::filesystem::path last;
    // Uses up 001 to 999. Numbers have three digits, so the next one starts over at 001.
    for (int i = 0; i < 999; ++i)
        last = counter.NextCard("avatare", "");
    EXPECT_EQ(last.filename(), "tmpAv999.bmp");
    EXPECT_EQ(counter.NextCard("avatare", "").filename(), "tmpAv001.bmp");
}

// The counter stands at its start and would hand out 001, but that file is the avatar last used.
// Taking it would overwrite the picture, so the card becomes 002.
TEST_F(AvatarCardFileTest, CardNumberOfTheLastUsedAvatarIsPassedOver) {
    folder.write("avatare/tmpAv001.bmp", "the player's own card");
    // Settings files may hold the path with backslashes.
    std::string stored = (folder / "avatare").string() + "\\tmpAv001.bmp";
    GameSettings().Last_Used_Avatar = stored;
    ASSERT_TRUE(GenerateAvatar(1, "Anna"));
    EXPECT_EQ(GameSettings().Player1_AvatarPath, (folder / "avatare/tmpAv002.bmp").string());
    EXPECT_EQ(folder.read("avatare/tmpAv001.bmp"), "the player's own card");
}

} // namespace
} // namespace torvane
