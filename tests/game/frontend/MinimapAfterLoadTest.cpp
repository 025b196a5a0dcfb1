// The minimap after a saved game is loaded, through the main window's menu, the
// real in-game window and the 3D view over the recording engine core.

#include "ScreenFixture.h"

#include "Board.h"
#include "RecordingEngine.h"
#include "Shared.h"
#include "ViewEngine.h"
#include "frmENGINE.h"
#include "frmMAIN.h"
#include "frmMDImain.h"

#include <initializer_list>
#include <memory>
#include <string>

namespace torvane::test {
namespace {

class MinimapAfterLoad : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SetEngineMaker([this] { return engine; });
        GameSettings().Player1_PlayerType = 1;
        GameSettings().Player3_PlayerType = 2;
        GameSettings().myPlayerNumber = 1;
        GameState().currentPlayer = 1;
        GameState().currentTurn = 4;
        main().Show();
        ingame().Show(); // sets up the lots
        view().StartEngine();
        ASSERT_TRUE(view().ViewRunning());
        view().FrameTimer().stop();
        view().InputT().stop();
        view().InputT2().stop();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        SetEngineMaker({});
    }

    frmMDImain& main() { return forms::Instance<frmMDImain>(); }
    frmMAIN& ingame() { return forms::Instance<frmMAIN>(); }
    frmENGINE& view() { return forms::Instance<frmENGINE>(); }
    // The player takes the crossroads one by one, as his units' moves do.
    void take(std::initializer_list<int> crossroads, int player) {
        for (int k : crossroads) {
            Kreuzungen[k].Besitzer = static_cast<uint8_t>(player);
            view().SetKreuzungFarbe(k, player);
        }
    }
    // As "#rrggbb", so a failure reads as a colour.
    std::string marker(int lot) { return ingame().Build1[lot]->FillColor().name().toStdString(); }

    std::shared_ptr<engine::fake::RecordingEngine> engine =
        std::make_shared<engine::fake::RecordingEngine>();
};

// Lots whose crossroads are mixed keep their owner by the lot rule, so only the
// loaded table can tell their markers whose they are.
TEST_F(MinimapAfterLoad, MarkersOfLotsWithMixedCrossroadsShowTheLoadedOwners) {
    const std::string red = "#7f0000", blue = "#00007f", neutralBuilt = "#c0c0c0";
    take({5, 6, 15, 16}, 1); // lot 5 (empty) becomes player 1's
    take({16}, 3);           // and keeps him with one crossroads of player 3
    take({65}, 3);           // lot 59 (the power plant) stays neutral
    ASSERT_EQ(marker(5), red);
    ASSERT_EQ(marker(59), neutralBuilt);
    ASSERT_TRUE(main().SaveGame->isEnabled());
    main().SaveGame->trigger();

    take({5, 6, 15}, 3);
    take({66, 76, 85, 86}, 3); // the computer player takes both lots
    ASSERT_EQ(marker(5), blue);
    ASSERT_EQ(marker(59), "#0000ff");

    main().LoadGame->trigger();
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    EXPECT_EQ(Bauplaetze[5].Besitzer, 1);
    EXPECT_EQ(Bauplaetze[59].Besitzer, 0);
    EXPECT_EQ(marker(5), red);
    EXPECT_EQ(marker(59), neutralBuilt);
    EXPECT_EQ(marker(6), "#606060") << "an untouched lot stays neutral";
}

} // namespace
} // namespace torvane::test
