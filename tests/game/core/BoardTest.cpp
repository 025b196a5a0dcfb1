/*
 * Checks the live board tables, the rules for which building kind may stand on which lot, and the
 * lookups between a kind's build word, code and name. The fixture clears the game with
 * ResetForNewGame and then places the preset buildings with InitBauplaetze before each of its
 * tests. The two steps differ: the first blanks the rows completely, the second fills in lots 1 to
 * 92 and leaves some fields as they were. Tests here change the shared tables directly and rely on
 * that set-up for a fresh start.
 */
#include "Board.h"
#include "BuildingKinds.h"
#include "CoreFixtures.h"
#include "Shares.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace torvane::test {
namespace {

using BoardTables = RulesTest;

TEST_F(BoardTables, NewGameHasTheTwentyFourPresetBuildings) {
    std::map<int, int> byTyp;
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        const Bauplatz& platz = Bauplaetze[lot];
        ++byTyp[platz.Typ];
        EXPECT_EQ(platz.Besitzer, 0) << lot;
        EXPECT_EQ(platz.Stufe, 1) << lot;
        EXPECT_EQ(platz.Variante, 0) << lot;
        // State 0 goes with an empty lot and 2 with a standing building, the same pairing the
        // fixture's build helper keeps.
        EXPECT_EQ(platz.Zustand, platz.Typ == TypLeer ? 0 : 2) << lot;
        EXPECT_EQ(platz.Gebaeudename, GebaeudenameOf(Language(), platz.Typ)) << lot;
        EXPECT_EQ(platz.Land, lot <= 76) << lot;
    }
    // The whole map is compared, so a building of any other kind would fail too: 68 + 16 + 4 + 4 =
    // 92 lots.
    EXPECT_EQ(byTyp,
              (std::map<int, int>{
                  {TypLeer, 68}, {TypWohnhaus, 16}, {TypOelplattform, 4}, {TypKraftwerk, 4}}));
    for (int lot : {1, 10, 59, 68})
        EXPECT_EQ(Bauplaetze[lot].Gebaeudename, "Kraftwerk");
    for (int lot : {78, 81, 88, 91})
        EXPECT_EQ(Bauplaetze[lot].Gebaeudename, "Ölplattform");
    for (int lot : {11, 18, 19, 22, 25, 28, 31, 36, 41, 46, 49, 52, 55, 58, 60, 67})
        EXPECT_EQ(Bauplaetze[lot].Typ, TypWohnhaus) << lot;
    EXPECT_TRUE(Bauplaetze[76].Land);
    EXPECT_FALSE(Bauplaetze[77].Land);
}

TEST_F(BoardTables, NewGameLeavesOtherRowsAndCrossroadsAlone) {
    Bauplaetze[5].Variante = 3;
    Kreuzungen[7].Besitzer = 2;
    // Runs a second time, after the fixture's own call, to show what it does not touch. A changed
    // variant survives it; clearing that is the job of ResetForNewGame.
    InitBauplaetze();
    EXPECT_EQ(Bauplaetze[5].Variante, 3);
    EXPECT_EQ(Kreuzungen[7].Besitzer, 2);
    // Rows 0 and 93 to 255 belong to no lot and stay blank, with level 0 instead of the 1 that a
    // real empty lot has.
    EXPECT_EQ(Bauplaetze[0].Gebaeudename, "");
    EXPECT_EQ(Bauplaetze[93].Stufe, 0);
    EXPECT_EQ(Bauplaetze[255].Typ, 0);
}

// The lot table has 256 rows, so every uint8_t is a valid index even though only 92 are lots. The
// crossroads table ends at 131, and a larger number throws.
TEST_F(BoardTables, RowsOutsideTheTablesAreAnError) {
    EXPECT_THROW(Kreuzungen[132], std::out_of_range);
    EXPECT_THROW(Bauplaetze[256], std::out_of_range);
    EXPECT_NO_THROW(Bauplaetze[255]);
    EXPECT_NO_THROW(Kreuzungen[0]);
}

TEST(KindsOnLots, LandKindsOnLandWaterKindsOnWater) {
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        const bool land = lot <= 76;
        EXPECT_TRUE(TypFitsBauplatz(TypLeer, lot));
        // This loop and the next one count through the codes, so the land kinds and the water
        // kinds must each stay an unbroken range.
        for (uint8_t typ = TypWohnhaus; typ <= TypAutohaus; ++typ)
            EXPECT_EQ(TypFitsBauplatz(typ, lot), land) << lot << " " << int(typ);
        for (uint8_t typ = TypOelplattform; typ <= TypHelipad; ++typ)
            EXPECT_EQ(TypFitsBauplatz(typ, lot), !land) << lot << " " << int(typ);
        const bool powerLot = lot == 1 || lot == 10 || lot == 59 || lot == 68;
        // The power station is a land kind but sits outside the range above, because it fits only
        // four lots.
        EXPECT_EQ(TypFitsBauplatz(TypKraftwerk, lot), powerLot) << lot;
        EXPECT_FALSE(TypFitsBauplatz(14, lot));
    }
    EXPECT_TRUE(IsLandKreuzung(95));
    EXPECT_FALSE(IsLandKreuzung(96));
    // Being at most 95 is not enough to be a land crossroads; 0 is refused as well.
    EXPECT_FALSE(IsLandKreuzung(0));
    // An empty lot is allowed anywhere on the board, but the lot number itself is still checked.
    EXPECT_FALSE(TypFitsBauplatz(TypLeer, 0));
    EXPECT_FALSE(TypFitsBauplatz(TypLeer, 93));
}

// Every kind by its build word, its code and its name text, each way round.
TEST_F(BoardTables, KindsAreFoundByWordCodeAndName) {
    const struct {
        const char* word;
        uint8_t typ;
        const char* name;
    } kinds[] = {{"wohnhaus", TypWohnhaus, "Wohnhaus"},
                 {"bank", TypBank, "Bank"},
                 {"börse", TypBoerse, "Börse"},
                 {"solarzelle", TypSolarzelle, "Solarzelle"},
                 {"saegewerk", TypSaegewerk, "Sägewerk"},
                 {"importfirma", TypImportfirma, "Importfirma"},
                 {"bauernhof", TypBauernhof, "Bauernhof"},
                 {"autohaus", TypAutohaus, "Autohaus"},
                 {"ölplattform", TypOelplattform, "Ölplattform"},
                 {"hotel", TypHotel, "Hotel"},
                 {"docks", TypDocks, "Docks"},
                 {"helipad", TypHelipad, "Helipad"}};
    for (const auto& kind : kinds) {
        const BuildingKind* byWord = KindOfWord(kind.word);
        // Stops the test on a missing word, since the next lines read through the pointer.
        ASSERT_NE(byWord, nullptr) << kind.word;
        EXPECT_EQ(byWord->Typ, kind.typ) << kind.word;
        // The import firm is at level 3 as soon as it is built; the other kinds start at 1.
        EXPECT_EQ(byWord->levelAfterBuilding, kind.typ == TypImportfirma ? 3 : 1) << kind.word;
        EXPECT_EQ(GebaeudenameOf(Language(), kind.typ), kind.name);
        // Compares pointers, not contents: both lookups must lead to the same stored entry.
        EXPECT_EQ(FindBuildingKind(Language(), kind.name), byWord) << kind.name;
    }
    // These two have a name but no build word, so they can be shown on a lot yet not ordered.
    EXPECT_EQ(GebaeudenameOf(Language(), TypLeer), "Leer");
    EXPECT_EQ(GebaeudenameOf(Language(), TypKraftwerk), "Kraftwerk");
    EXPECT_EQ(GebaeudenameOf(Language(), 14), "");
    // Words compare byte for byte; only the twelve buildable kinds have one.
    for (const char* word : {"Wohnhaus", "oelplattform", "boerse", "kraftwerk", "leer", ""})
        EXPECT_EQ(KindOfWord(word), nullptr) << word;
    // The name lookup also covers buildable kinds only and is case-sensitive, so "wohnhaus" works
    // as a word but not as a name.
    for (const char* name : {"Leer", "Kraftwerk", "Firmensitz", "wohnhaus", ""})
        EXPECT_EQ(FindBuildingKind(Language(), name), nullptr) << name;
}

TEST_F(BoardTables, ANewGameInTheSameRunStartsClean) {
    // Gives each table a value that differs from its cleared state, so the checks after the reset
    // cannot pass by chance.
    Kreuzungen[95] = {1, 12, true};
    build(20, TypBank, 1, 3);
    Bauplaetze[20].Variante = 2;
    ShareHistory(1, 0) = 5000;
    ShareHistory(1, 9) = 7000;
    CompanyPriceHistory(3, 15) = 42;
    SharesHeld(2, 6) = 11;
    GameState().SetWinPart(3, 4);
    GameState().SetKredit(2, 900);
    GameState().currentTurn = 17;

    ResetForNewGame();

    EXPECT_EQ(Kreuzungen[95].Besitzer, 0);
    EXPECT_EQ(Kreuzungen[95].Einheiten, 0);
    // Only the reset has run here, without InitBauplaetze, so the lot's name is blank rather than
    // "Leer".
    EXPECT_EQ(Bauplaetze[20].Typ, 0);
    EXPECT_EQ(Bauplaetze[20].Variante, 0);
    EXPECT_EQ(Bauplaetze[20].Gebaeudename, "");
    EXPECT_EQ(ShareHistory(1, 0), 5000) << "entry 0 is the launch's";
    EXPECT_EQ(ShareHistory(1, 9), 0);
    EXPECT_EQ(CompanyPriceHistory(3, 15), 0);
    EXPECT_EQ(SharesHeld(2, 6), 0);
    EXPECT_EQ(GameState().GetWinPart(3), 0);
    EXPECT_EQ(GameState().GetKredit(2), 0);
    EXPECT_EQ(GameState().currentTurn, 0);
}

} // namespace
} // namespace torvane::test
