// The window art generator, run into a fresh folder as the build runs it.

#include "TempProgramFolder.h"

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct ExpectedPicture {
    const char* fileName;
    int width;
    int height;
};

const ExpectedPicture expectedPictures[] = {
    {"mainmenu.png", 1000, 700},
    {"screen.png", 1000, 700},
    {"button_selected.png", 150, 23},
    {"button_unselected.png", 150, 23},
    {"startup.png", 198, 108},
    {"startup_ok.png", 142, 36},
    {"icon.png", 64, 64},
    {"ingame.png", 1000, 700},
    {"panel.png", 994, 329},
    {"icon_money.png", 16, 15},
    {"icon_energy.png", 16, 15},
    {"icon_wood.png", 16, 15},
    {"icon_food.png", 16, 15},
    {"icon_delta.png", 16, 15},
    {"icon_shares.png", 16, 15},
    {"icon_soldier.png", 16, 16},
    {"icon_ship.png", 16, 16},
    {"icon_mode_units.png", 15, 15},
    {"icon_mode_buildings.png", 15, 15},
    {"icon_importfirm.png", 19, 16},
    {"marker.png", 30, 20},
    // The building panels.
    {"buildmenu.png", 631, 81},
    {"buildmenu2.png", 632, 81},
    {"create.png", 632, 81},
    {"gebaeudeinfo.png", 740, 341},
    {"quickinfo.png", 71, 28},
    {"create_selected.png", 131, 58},
    {"create_unselected.png", 131, 58},
    {"plus_selected.png", 16, 16},
    {"plus_unselected.png", 16, 16},
    {"minus_selected.png", 16, 16},
    {"minus_unselected.png", 16, 16},
    {"ok_selected.png", 23, 23},
    {"ok_unselected.png", 23, 23},
    {"arrow.png", 16, 8},
    {"icon_geld.png", 16, 16},
    {"icon_energie.png", 16, 16},
    {"icon_holz.png", 16, 16},
    {"icon_nahrung.png", 16, 16},
    {"building_00.png", 100, 112},
    {"building_01.png", 100, 112},
    {"building_02.png", 100, 112},
    {"building_03.png", 100, 112},
    {"building_04.png", 100, 112},
    {"building_05.png", 100, 112},
    {"building_06.png", 100, 112},
    {"building_07.png", 100, 112},
    {"building_08.png", 100, 112},
    {"building_09.png", 100, 112},
    {"building_10.png", 100, 112},
    {"building_11.png", 100, 112},
    {"building_12.png", 100, 112},
    {"building_13.png", 100, 112},
    {"building_hq.png", 100, 112},
};

double meanLightness(const QImage& image, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / (area.width() * area.height());
}

int saturatedPixels(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).hsvSaturationF() > 0.6 &&
                QColor(image.pixel(x, y)).valueF() > 0.5)
                ++count;
    return count;
}

class WindowArt : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new torvane::test::TempProgramFolder;
        QProcess generator;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        generator.setProcessEnvironment(environment);
        generator.start(TORVANE_MEDIAGEN, {QString::fromStdString(folder->path().string())});
        finished = generator.waitForFinished(60000);
        exitCode = generator.exitCode();
        errors = generator.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(finished) << "the generator did not finish";
        ASSERT_EQ(exitCode, 0) << errors;
    }

    static QImage picture(const char* fileName) {
        return QImage(QString::fromStdString((folder->path() / "skins" / fileName).string()));
    }

    inline static torvane::test::TempProgramFolder* folder = nullptr;
    inline static bool finished = false;
    inline static int exitCode = -1;
    inline static std::string errors;
};

TEST_F(WindowArt, WritesEveryPictureAtItsSize) {
    for (const auto& expected : expectedPictures) {
        const QImage image = picture(expected.fileName);
        ASSERT_FALSE(image.isNull()) << expected.fileName << " is missing or unreadable";
        EXPECT_EQ(image.width(), expected.width) << expected.fileName;
        EXPECT_EQ(image.height(), expected.height) << expected.fileName;
    }
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(folder->path() / "skins"))
        ++files;
    EXPECT_EQ(files, static_cast<int>(std::size(expectedPictures)));
}

TEST_F(WindowArt, SelectedButtonStandsOutFromTheNormalOne) {
    const QImage selected = picture("button_selected.png");
    const QImage normal = picture("button_unselected.png");
    ASSERT_FALSE(selected.isNull());
    ASSERT_FALSE(normal.isNull());
    EXPECT_GT(meanLightness(selected, selected.rect()),
              meanLightness(normal, normal.rect()) + 0.08);
}

TEST_F(WindowArt, MainMenuKeepsItsButtonColumnCalmAndShowsTheLogo) {
    const QImage menu = picture("mainmenu.png");
    ASSERT_FALSE(menu.isNull());
    // Light blue and white captions stay readable only on a dark, quiet ground.
    for (const QRect& column :
         {QRect(24, 200, 186, 146), QRect(24, 528, 186, 24), QRect(0, 597, 480, 13)}) {
        EXPECT_LT(meanLightness(menu, column), 0.15);
        EXPECT_EQ(saturatedPixels(menu, column), 0);
    }
    EXPECT_GT(saturatedPixels(menu, QRect(0, 20, 1000, 170)), 2000) << "no coloured logo";
}

TEST_F(WindowArt, ScreenSkinLeavesItsPanelPlain) {
    const QImage screen = picture("screen.png");
    ASSERT_FALSE(screen.isNull());
    // The manual's page, the lobbies and the lists sit inside the panel.
    const QRect inside(160, 140, 680, 410);
    EXPECT_LT(meanLightness(screen, inside), 0.1);
    EXPECT_EQ(saturatedPixels(screen, inside), 0);
}

} // namespace
