#include "TurnsFixture.h"

#include "Geometry.h"
#include "WindowShapes.h"
#include "frmMAIN.h"
#include "frmPlayer.h"

namespace torvane::test {
namespace {

// The main window's client area with the in-game window, a stand-in 3D view cut as
// the view cuts itself, and player 1's panel, stacked as the launch shows them.
class WindowShapesTest : public TurnsTest {
protected:
    void SetUp() override {
        TurnsTest::SetUp();
        area.resize(1024, 768);
        forms::SetChildArea(&area);
        main = &forms::Instance<frmMAIN>();
        main->Show();
        engine = new QWidget(&area);
        engine->setGeometry(195 + 1, 63 + 1, 802, 585);
        QRegion shape = forms::RectRegion(0, 0, 802, 585);
        shape -= forms::RectRegion(631, 401, 803, 585);
        shape -= forms::RectRegion(750, 379, 803, 401);
        forms::SetWindowRegion(*engine, shape);
        engine->show();
        panel = &forms::Instance<frmPlayer1>();
        area.show();
    }
    void TearDown() override {
        TurnsTest::TearDown();
        forms::SetChildArea(nullptr);
    }

    // The window of the child area that takes a click at this point of another window.
    QWidget* windowAt(QWidget* of, QPoint at) {
        QWidget* hit = area.childAt(of->mapTo(&area, at));
        while (hit && hit->parentWidget() != &area)
            hit = hit->parentWidget();
        return hit;
    }

    QWidget area;
    frmMAIN* main = nullptr;
    QWidget* engine = nullptr;
    frmPlayer* panel = nullptr;
};

TEST_F(WindowShapesTest, ClicksLandInTheWindowWhoseSkinShows) {
    EXPECT_EQ(panel->pos(), QPoint(4, 26));
    EXPECT_EQ(windowAt(engine, {700, 500}), main); // the minimap
    EXPECT_EQ(windowAt(engine, {760, 390}), main); // the mode icons
    EXPECT_EQ(windowAt(engine, {700, 390}), engine);
    EXPECT_EQ(windowAt(main, {100, 200}), panel); // the panel's left column
    EXPECT_EQ(windowAt(main, {500, 40}), panel);  // the panel's top strip
    EXPECT_EQ(windowAt(main, {100, 500}), main);  // the players' rows
    EXPECT_EQ(windowAt(panel, {500, 200}), engine);
}

TEST(WindowShapes, EdgesOfTheHolesBelongAsTheRegionsSay) {
    QWidget main, panel;
    main.resize(1000, 700);
    panel.resize(994, 329);
    QRegion mainShape = MainWindowRegion(main);
    QRegion panelShape = PanelWindowRegion(panel);
    EXPECT_FALSE(mainShape.contains(QPoint(3, 25)));
    EXPECT_FALSE(mainShape.contains(QPoint(191, 353)));
    EXPECT_TRUE(mainShape.contains(QPoint(2, 25)));
    EXPECT_TRUE(mainShape.contains(QPoint(997, 100))); // right edge outside the hole
    EXPECT_TRUE(mainShape.contains(QPoint(500, 648)));
    EXPECT_FALSE(panelShape.contains(QPoint(189, 35)));
    EXPECT_TRUE(panelShape.contains(QPoint(188, 35)));
    EXPECT_TRUE(panelShape.contains(QPoint(189, 34)));
}

} // namespace
} // namespace torvane::test
