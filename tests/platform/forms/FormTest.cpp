#include "Form.h"
#include "ControlDriver.h"
#include "Geometry.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace torvane::forms;

namespace {

int loads = 0;
int unloads = 0;

class frmProbe : public Form {
public:
    int loadedAs = 0;

protected:
    void Form_Load() override { loadedAs = ++loads; }
    void Form_Unload() override { ++unloads; }
};

class frmPicker : public Form {
public:
    frmPicker() : Form(Kind::TopLevel) {}
};

class FormLifecycle : public testing::Test {
protected:
    void SetUp() override { loads = unloads = 0; }
    void TearDown() override {
        SetModalHook({});
        SetChildArea(nullptr);
        UnloadAll();
    }
};

TEST_F(FormLifecycle, FirstUseLoadsOnceAndLaterUsesShareTheWindow) {
    EXPECT_FALSE(IsLoaded<frmProbe>());
    EXPECT_EQ(loads, 0) << "asking whether a window is loaded must not load it";
    frmProbe& first = Instance<frmProbe>();
    EXPECT_EQ(first.loadedAs, 1);
    EXPECT_EQ(&Instance<frmProbe>(), &first);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(IsLoaded<frmProbe>());
}

TEST_F(FormLifecycle, UnloadDestroysAndNextUseLoadsAfresh) {
    QPointer<frmProbe> first = &Instance<frmProbe>();
    first->Unload();
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(IsLoaded<frmProbe>());
    frmProbe& second = Instance<frmProbe>();
    EXPECT_EQ(second.loadedAs, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the unloaded window is destroyed once events run";
    EXPECT_EQ(&Instance<frmProbe>(), &second);
}

TEST_F(FormLifecycle, ClosingAWindowUnloadsIt) {
    Instance<frmProbe>().Show();
    Instance<frmProbe>().close();
    EXPECT_EQ(unloads, 1);
    EXPECT_FALSE(IsLoaded<frmProbe>());
}

TEST_F(FormLifecycle, ChildWindowsSitInTheChildAreaAtTheirPosition) {
    QWidget area;
    area.resize(1024, 768);
    SetChildArea(&area);
    frmProbe& child = Instance<frmProbe>();
    child.Place(TwipsToPixels(20), TwipsToPixels(20));
    EXPECT_EQ(child.parentWidget(), &area);
    EXPECT_EQ(child.pos(), QPoint(1, 1));
    Instance<frmPicker>();
    EXPECT_EQ(Instance<frmPicker>().parentWidget(), nullptr) << "a top-level window has no parent";
}

TEST_F(FormLifecycle, ShowModalWaitsUntilTheWindowUnloads) {
    frmPicker& picker = Instance<frmPicker>();
    QTimer::singleShot(10, &picker, [&picker] { picker.Unload(); });
    picker.ShowModal();
    EXPECT_FALSE(IsLoaded<frmPicker>());
}

TEST_F(FormLifecycle, ModalHookAnswersInsteadOfWaiting) {
    bool answered = false;
    SetModalHook([&](Form& form) {
        answered = form.isVisible();
        form.Unload();
    });
    Instance<frmPicker>().ShowModal();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(IsLoaded<frmPicker>());
}

TEST_F(FormLifecycle, MissingSkinPaintsBlack) {
    frmProbe& form = Instance<frmProbe>();
    form.resize(40, 30);
    form.SetSkin("/nonexistent/skin.png");
    QImage shot = form.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 15), QColor(Qt::black));
}

TEST(Geometry, TwipsBecomeRoundedPixels) {
    EXPECT_EQ(TwipsToPixels(0), 0);
    EXPECT_EQ(TwipsToPixels(15), 1);
    EXPECT_EQ(TwipsToPixels(20), 1);
    EXPECT_EQ(TwipsToPixels(23), 2);
    EXPECT_EQ(TwipsToPixels(15000), 1000);
}

TEST(Geometry, WindowRegionCutsTheWindowAndEmptyRestoresIt) {
    QWidget window;
    window.resize(100, 100);
    QRegion shape = RectRegion(0, 0, 100, 20) + RectRegion(0, 80, 100, 100);
    SetWindowRegion(window, shape);
    EXPECT_TRUE(window.mask().contains(QPoint(50, 10)));
    EXPECT_FALSE(window.mask().contains(QPoint(50, 50)));
    EXPECT_FALSE(window.mask().contains(QPoint(50, 20))) << "right and bottom edges are excluded";
    SetWindowRegion(window, QRegion());
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
