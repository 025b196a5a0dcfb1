// The camera and mode keys as a player presses them: the game window has the
// keyboard, and nothing in it has been clicked yet.

#include "ScreenFixture.h"

#include "RecordingEngine.h"
#include "Shared.h"
#include "ViewEngine.h"
#include "frmENGINE.h"
#include "frmMDImain.h"
#include "frmPlayer.h"

#include <QTest>
#include <QWindow>

namespace torvane::test {
namespace {

class GameKeys : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SetEngineMaker([this] { return engine; });
        GameSettings().Player1_PlayerType = 1;
        GameSettings().myPlayerNumber = 1;
        GameState().currentPlayer = 1;
        GameState().currentTurn = 1;
        main().Show();
        main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
        forms::Instance<frmPlayer1>().Show();
        view().StartEngine();
        ASSERT_TRUE(view().ViewRunning());
        // The test polls the keys itself, between the events it sends.
        view().InputT().stop();
        view().InputT2().stop();
        view().FrameTimer().stop();
    }
    void TearDown() override {
        ScreenTest::TearDown();
        SetEngineMaker({});
    }

    frmMDImain& main() { return forms::Instance<frmMDImain>(); }
    frmENGINE& view() { return forms::Instance<frmENGINE>(); }
    // One poll of the camera keys.
    EngineVector poll() {
        view().InputT2_Timer();
        return {view().CameraX, view().CameraY, view().CameraZ};
    }

    std::shared_ptr<engine::fake::RecordingEngine> engine =
        std::make_shared<engine::fake::RecordingEngine>();
};

TEST_F(GameKeys, KeysReachTheViewFromEveryWindowOfTheGameBeforeAnyClick) {
    // Through the window system, as the keyboard sends them: Qt gives them to the
    // main window's focus, which is not the view.
    QWindow* game = main().windowHandle();
    QTest::keyPress(game, Qt::Key_Up);
    EXPECT_EQ(poll(), (EngineVector{0, 120, 3}));
    QTest::keyRelease(game, Qt::Key_Up);
    EXPECT_EQ(poll(), (EngineVector{0, 120, 3}));

    // A turn panel that holds the focus.
    frmPlayer& panel = forms::Instance<frmPlayer1>();
    QTest::keyPress(&panel, Qt::Key_PageDown);
    QTest::keyPress(&panel, Qt::Key_Left);
    EXPECT_EQ(poll(), (EngineVector{-3, 119, 3}));
    QTest::keyRelease(&panel, Qt::Key_PageDown);
    QTest::keyRelease(&panel, Qt::Key_Left);
    EXPECT_FALSE(view().hasFocus());
    QTest::keyClick(&panel, Qt::Key_Tab);
    view().InputT_Timer();
    EXPECT_TRUE(view().Selector);
    EXPECT_FALSE(engine->button1) << "no click was needed";
}

TEST_F(GameKeys, AKeyHeldAsTheGameWindowLosesTheKeyboardIsLetGo) {
    QTest::keyPress(main().windowHandle(), Qt::Key_Up);
    EXPECT_EQ(poll().z, 3);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(poll().z, 3) << "the release goes to the other window";
    // Keys of another window are not the game's.
    QTest::keyPress(&other, Qt::Key_Down);
    EXPECT_EQ(poll().z, 3);
}

} // namespace
} // namespace torvane::test
