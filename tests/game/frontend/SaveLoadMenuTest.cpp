/*
 * Runs the main window's save and load commands against savegame.trv in the test folder. The
 * fixture sets up player 3 to move in turn 7 and a marked entry in Kreuzungen, and the tests then
 * change that state between saving and loading. Refusals are counted through the recorded
 * messages, and the recording view shows whether a load got through to it.
 */
#include "SetupFixture.h"

#include "Board.h"
#include "SaveGame.h"
#include "frmMDImain.h"

#include <filesystem>

namespace torvane::test {
namespace {

class SaveLoadMenu : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        GameSettings().Player1_PlayerType = 1;
        // Player 3 must take part, because a save whose player to move has type 0 is refused on
        // loading.
        GameSettings().Player3_PlayerType = 1;
        GameState().currentPlayer = 3;
        GameState().currentTurn = 7;
        InitBauplaetze();
        Kreuzungen[5].Besitzer = 2;
        Kreuzungen[5].Einheiten = 5;
    }
    frmMDImain& main() { return forms::Instance<frmMDImain>(); }
};

TEST_F(SaveLoadMenu, SavesAndLoadsTheBoardPlayerAndTurn) {
    view.running = true;
    main().SaveGame_Click();
    // The streamed text is evaluated only when the assertion fails, so messages[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    GameState().currentPlayer = 1;
    GameState().currentTurn = 9;
    Kreuzungen[5].Einheiten = 1;
    main().LoadGame_Click();
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_EQ(GameState().currentPlayer, 3);
    EXPECT_EQ(GameState().currentTurn, 7);
    EXPECT_EQ(Kreuzungen[5].Einheiten, 5);
    EXPECT_EQ(view.calls.back(), "UpdateSettings False");
}

TEST_F(SaveLoadMenu, RefusalsSayWhyAndChangeNothing) {
    folder.write("savegame.trv", "\"12\"\r\n");
    main().LoadGame_Click();
    EXPECT_EQ(messages.size(), 1u);

    main().SaveGame_Click();
    GameSettings().Player3_PlayerType = 0; // the player to move is not in this game
    // The save holds turn 7, so a refused load that still changed something would show here as 7
    // instead of 2.
    GameState().currentTurn = 2;
    main().LoadGame_Click();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(GameState().currentTurn, 2);

    GameState().currentPlayer = 0; // after a win
    main().SaveGame_Click();
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(view.calls.empty());
}

TEST_F(SaveLoadMenu, ASaveThatCannotBeWrittenSaysSoAndKeepsWhatIsThere) {
    // A folder where the file goes cannot be replaced, even by root, unlike a read-only folder.
    std::filesystem::create_directory(folder / "savegame.trv");
    // A file inside keeps the folder from being empty, so it cannot simply be removed to make room
    // for the save.
    folder.write("savegame.trv/kept", "x");
    main().SaveGame_Click();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder / "savegame.trv" / "kept"));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

} // namespace
} // namespace torvane::test
