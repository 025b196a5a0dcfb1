// The view over the real engine core and libqxutil32.so, headless: frames, the
// sky, picking, device loss and two games in one process.

#include "ViewFixture.h"

#include "BoardGeometry.h"
#include "ProgramFolder.h"
#include "TempProgramFolder.h"
#include "WindowRegistry.h"

#include <array>
#include <filesystem>

namespace torvane::test {
namespace {

class RealCoreTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        const std::filesystem::path built = std::filesystem::path(TORVANE_PROGRAM_DIR);
        if (!std::filesystem::exists(built / "libqxutil32.so")) GTEST_SKIP() << "no built engine library";
        IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        if (!direct3d) GTEST_SKIP() << "no OpenGL context for the Direct3D-8-style layer";
        direct3d->Release();
        std::filesystem::copy_file(built / "libqxutil32.so", folder / "libqxutil32.so");
        std::filesystem::copy_file(std::filesystem::path(TORVANE_SOURCE_DIR) / "assets/shaders/common.shader",
                                   folder / "common.shader");
        // The board's own media, as the build writes them into the program folder.
        if (std::filesystem::exists(built / "objekte")) {
            std::filesystem::create_directory_symlink(built / "objekte", folder / "objekte");
            media = true;
        }
        previousFolder = ProgramFolder();
        SetProgramFolder(folder.path());
        SetEngineMaker({});
        GameSettings().Trees = 0;
    }
    void TearDown() override {
        ViewTest::TearDown();
        if (!previousFolder.empty()) SetProgramFolder(previousFolder);
    }
    // Places the camera so that the middle pixel looks at (x, height, z), and draws twice:
    // a pass picks with the camera the pass before it placed.
    void LookAt(frmENGINE& view, const EngineVector& at, float height) {
        view.CameraY = 60;
        view.CameraX = at.x;
        view.CameraZ = at.z - (60 - height) * 20 / 30;
        view.SetPointer({401, 292});
        view.FramePass();
        view.FramePass();
    }
    uint32_t Pixel(const frmENGINE& view, int x, int y) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!d3d8gl::GetLastFrame(view.WindowHandle(), pixels, width, height)) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    }
    void EndGame(frmENGINE& view) {
        view.EndView();
        view.FramePass();
        QCoreApplication::processEvents();
    }

    TempProgramFolder folder;
    std::filesystem::path previousFolder;
    bool media = false;
};

bool Near(uint32_t colour, uint32_t want, int tolerance = 3) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(colour >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(RealCoreTest, FirstFrameShowsTheSkyAtTheViewsSize) {
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning()) << (messages.empty() ? "" : messages.front());
    view.CameraY = 14;
    view.FramePass();
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(d3d8gl::GetLastFrame(view.WindowHandle(), pixels, width, height));
    EXPECT_EQ(width, 802);
    EXPECT_EQ(height, 585);
    for (int x : {10, 401, 790}) EXPECT_TRUE(Near(Pixel(view, x, 2), 0x0099FF)) << std::hex << Pixel(view, x, 2);
    EXPECT_FALSE(view.LastFrame().isNull());
    // The view's picture is the newest frame, also after frames that looked elsewhere.
    view.CameraY = 60;
    view.FramePass();
    view.CameraY = 14;
    view.FramePass();
    for (int x : {10, 401, 790})
        for (int y : {2, 292, 580})
            EXPECT_EQ(view.LastFrame().pixel(x, y) & 0xFFFFFF, Pixel(view, x, y)) << x << ", " << y;
    EXPECT_TRUE(std::filesystem::exists(folder / "qx3d_debug.txt"));
    EndGame(view);
}

TEST_F(RealCoreTest, PointerOnTheBoardPicksALotAndOnTheSkyMisses) {
    if (!media) GTEST_SKIP() << "no board media in the program folder";
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning());
    view.Selector = true;
    view.SetPointer({401, 292});
    // A pass picks with the camera the pass before it placed.
    view.FramePass();
    view.FramePass();
    // The camera at (0, 120, 0) looks at (0, 60, 20): the middle pixel meets the ground at z 38.
    EXPECT_EQ(view.tempSelK, 0);
    const EngineVector marker = view.MarkerPosition();
    EXPECT_NEAR(marker.x, 30, 0.01);
    EXPECT_NEAR(marker.y, 5, 0.01);
    EXPECT_NEAR(marker.z, 30, 0.01);
    EXPECT_EQ(panels.calls.empty(), false);
    const std::string hover = panels.calls.back();
    EXPECT_EQ(hover.rfind("SetQuickInfo", 0), 0u) << hover;

    view.Selector = false;
    view.CameraY = 14;
    view.SetPointer({401, 1});
    view.FramePass();
    const size_t calls = panels.calls.size();
    view.FramePass();
    EXPECT_EQ(panels.calls.size(), calls) << "a pick into the sky changes nothing";
    EndGame(view);
}

// The pick meets the level's own triangles: the asphalt on a crossroads stands
// above the ground of a lot, and the water fills the basins below the board.
TEST_F(RealCoreTest, PickMeetsTheRoadsAboveTheGround) {
    if (!media) GTEST_SKIP() << "no board media in the program folder";
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning());
    struct Case {
        const char* what;
        EngineVector at;
        float height;
    };
    const EngineVector crossroads = GetKreuzungPosition(24), lot = GetBauplatzPosition(42);
    for (const Case& c : {Case{"asphalt on crossroads 24", crossroads, 5.2f}, Case{"ground of lot 42", lot, 4.8f},
                          Case{"water in front of the board", {0, 0, -360}, -3.0f}}) {
        LookAt(view, c.at, c.height);
        ASSERT_TRUE(view.LastPick() && view.LastPick()->Hit()) << c.what;
        const EngineVector impact = view.LastPick()->GetImpactPoint();
        EXPECT_NEAR(impact.y, c.height, 0.05) << c.what;
        EXPECT_NEAR(impact.x, c.at.x, 0.5) << c.what;
        EXPECT_NEAR(impact.z, c.at.z, 0.5) << c.what;
    }
    EndGame(view);
}

bool Differs(uint32_t a, uint32_t b) { return !Near(a, b, 24); }

TEST_F(RealCoreTest, ABankRisesOnTheEmptyGroundOfLot42) {
    if (!media) GTEST_SKIP() << "no board media in the program folder";
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning());
    ASSERT_EQ(Bauplaetze[42].Typ, TypLeer);
    const EngineVector lot = GetBauplatzPosition(42);
    LookAt(view, lot, 4.8f);
    const uint32_t ground = Pixel(view, 401, 292);
    EXPECT_TRUE(Differs(ground, 0x0099FF) && Differs(ground, 0)) << std::hex << ground;
    // The same ground all round the lot's centre.
    for (auto [dx, dy] : {std::pair{-6, 0}, {6, 0}, {0, -4}, {0, 4}})
        EXPECT_TRUE(Near(Pixel(view, 401 + dx, 292 + dy), ground, 12)) << dx << " " << dy;

    view.CreateBuilding(42, "bank");
    LookAt(view, lot, 4.8f);
    int changed = 0;
    for (int dy = -40; dy <= 0; dy += 8)
        for (int dx = -24; dx <= 24; dx += 8) changed += Differs(Pixel(view, 401 + dx, 292 + dy), ground);
    EXPECT_GT(changed, 10) << "the bank covers the ground at the lot's centre";
    EndGame(view);
}

// Glass City's ground is glass: the roads below it show through, while an empty lot
// has nothing under its glass.
TEST_F(RealCoreTest, GlassCityShowsItsRoadsThroughTheGround) {
    if (!media) GTEST_SKIP() << "no board media in the program folder";
    GameSettings().SelectedMap = 4;
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning()) << (messages.empty() ? "" : messages.front());
    ASSERT_EQ(Bauplaetze[42].Typ, TypLeer);
    // Halfway along the road east of crossroads 24, beside its middle line.
    const EngineVector a = GetKreuzungPosition(24), b = GetKreuzungPosition(GetKreuzungXPlus(24));
    LookAt(view, {(a.x + b.x) / 2, 0, a.z + 2.5f}, 4.8f);
    const uint32_t road = Pixel(view, 401, 292);
    LookAt(view, GetBauplatzPosition(42), 4.8f);
    const uint32_t lot = Pixel(view, 401, 292);
    EXPECT_TRUE(Differs(road, lot)) << std::hex << road << " " << lot;
    EndGame(view);
}

// The water mirrors its cube map: seen from above it shows the sky the faces hold.
TEST_F(RealCoreTest, WaterMirrorsTheSkyOfItsCubeMap) {
    if (!media) GTEST_SKIP() << "no board media in the program folder";
    auto distanceToSky = [](uint32_t colour) {
        int sum = 0;
        for (int shift : {0, 8, 16})
            sum += std::abs(static_cast<int>(colour >> shift & 0xFF) - static_cast<int>(0x0099FF >> shift & 0xFF));
        return sum;
    };
    std::array<uint32_t, 2> water{};
    for (int mapping : {0, 1}) {
        GameSettings().EnvMapping = static_cast<uint8_t>(mapping);
        GameSettings().DynWater = 0;
        frmENGINE& view = Start();
        ASSERT_TRUE(view.ViewRunning());
        LookAt(view, {0, 0, -360}, -3);
        water[mapping] = Pixel(view, 401, 292);
        if (mapping == 1) {
            // A reset device gives the cube map back empty: its faces are drawn again.
            ASSERT_TRUE(view.InjectDeviceLossForTest());
            for (int pass = 0; pass < 3; ++pass) view.FramePass();
            EXPECT_TRUE(Near(Pixel(view, 401, 292), water[1], 12)) << std::hex << Pixel(view, 401, 292);
        }
        EndGame(view);
    }
    EXPECT_LT(distanceToSky(water[1]) + 30, distanceToSky(water[0]))
        << std::hex << water[0] << " " << water[1];
}

TEST_F(RealCoreTest, TheBoardComesBackAfterADeviceLoss) {
    frmENGINE& view = Start();
    ASSERT_TRUE(view.ViewRunning());
    view.CameraY = 14;
    view.FramePass();
    view.FramePass();
    const uint32_t board = Pixel(view, 401, 500);
    d3d8gl::SetFrameSink(view.WindowHandle(), {});
    ASSERT_TRUE(view.InjectDeviceLossForTest());
    for (int pass = 0; pass < 3; ++pass) view.FramePass();
    EXPECT_TRUE(view.ViewRunning());
    EXPECT_TRUE(Near(Pixel(view, 401, 2), 0x0099FF)) << std::hex << Pixel(view, 401, 2);
    if (media) {
        EXPECT_TRUE(Near(Pixel(view, 401, 500), board, 6)) << std::hex << Pixel(view, 401, 500) << " " << board;
    }
    EndGame(view);
}

TEST_F(RealCoreTest, TwoGamesInOneProcess) {
    for (int map : {1, 2}) {
        GameSettings().SelectedMap = map;
        frmENGINE& view = Start();
        ASSERT_TRUE(view.ViewRunning()) << map;
        view.CameraY = 14;
        view.FramePass();
        EXPECT_TRUE(Near(Pixel(view, 401, 2), 0x0099FF)) << map;
        EndGame(view);
        EXPECT_FALSE(forms::IsLoaded<frmENGINE>());
    }
    EXPECT_EQ(lifecycle.calls, (std::vector<std::string>{"ViewStarted", "ViewEnded", "ViewStarted", "ViewEnded"}));
    const std::string log = folder.read("qx3d_debug.txt");
    EXPECT_NE(log.find("Successfully unloaded"), std::string::npos);
}

} // namespace
} // namespace torvane::test
