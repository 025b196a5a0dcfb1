// Start-up, frame pump, shut-down and level loading of the 3D view.

#include "ViewFixture.h"

#include "BoardGeometry.h"
#include "MediaPaths.h"
#include "ViewEntry.h"

#include <QElapsedTimer>

namespace torvane::test {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(ViewTest, StartsAGameOfPlayersOneAndThree) {
    GameSettings().Player2_PlayerType = 0, GameSettings().Player4_PlayerType = 0;
    GameState().SetWinPart(2, 3);
    GameState().SetWinPart(3, 2);
    frmENGINE& view = Start();

    EXPECT_TRUE(view.ViewRunning());
    EXPECT_EQ(GetViewServices(), &view);
    EXPECT_EQ(lifecycle.calls, std::vector<std::string>{"ViewStarted"});
    EXPECT_EQ(fakeEngine->frames, 0) << "StartEngine returns before the first frame";
    EXPECT_EQ(view.CameraY, 120);
    EXPECT_EQ(fakeEngine->textureMode, 1);

    EXPECT_EQ(Kreuzungen[95].Besitzer, 1);
    EXPECT_EQ(Kreuzungen[85].Besitzer, 3);
    EXPECT_EQ(Kreuzungen[1].Besitzer, 0);
    EXPECT_EQ(Kreuzungen[11].Besitzer, 0);
    EXPECT_EQ(CrossroadsMesh(1).texture, fakeEngine->textures.at("grey"));
    EXPECT_EQ(CrossroadsMesh(85).texture, fakeEngine->textures.at("blue"));
    EXPECT_EQ(GameState().GetWinPart(2), 0);
    EXPECT_TRUE(HeadquartersMesh(2).model.empty());
    EXPECT_TRUE(AvatarMesh(4).model.empty());
    EXPECT_TRUE(EndsWith(HeadquartersMesh(3).model, "firmensitz_stufe2.x"));
    // Without an avatar picture the board shows the player's colour.
    EXPECT_EQ(AvatarMesh(3).texture, fakeEngine->textures.at("blue"));
    EXPECT_EQ(AvatarMesh(3).rotation.y, std::numbers::pi_v<float>);

    EXPECT_TRUE(Kreuzungen[95].Land);
    EXPECT_FALSE(Kreuzungen[96].Land);
    EXPECT_EQ(CrossroadsMesh(96).position.y, -3);
    EXPECT_EQ(CrossroadsMesh(48).scale, (EngineVector{1.5f, 0.25f, 1.5f}));
    EXPECT_EQ(LotMesh(1).scale, (EngineVector{0.46f, 0.4f, 0.44f}));
    EXPECT_TRUE(EndsWith(LotMesh(78).model, "oelplattform_stufe1.x"));
    for (int lot : {11, 67}) {
        const int v = Bauplaetze[lot].Variante;
        EXPECT_TRUE(v >= 1 && v <= 4);
        EXPECT_TRUE(EndsWith(LotMesh(lot).model, "haus" + std::to_string(v) + "_stufe1.x"));
    }
    EXPECT_EQ(HeadquartersMesh(4).position, (EngineVector{-300, 5, -280}));
    EXPECT_EQ(Marker().material, fakeEngine->materials.at("pink"));
    EXPECT_EQ(fakeEngine->lights.at(0).name, "ambiente");
}

TEST_F(ViewTest, TextureQualityPicksAModeOnlyForItsFourTexts) {
    struct Case {
        const char* text;
        int mode;
    } cases[] = {{"32 Bit", 1}, {"16 Bit", 0}, {"Better", 3}, {"Compressed", 2}, {"better", -1}};
    for (const Case& c : cases) {
        fakeEngine = std::make_shared<engine::fake::RecordingEngine>();
        GameSettings().TexQuali = c.text;
        Start().EndView();
        forms::Instance<frmENGINE>().FramePass();
        QCoreApplication::processEvents();
        EXPECT_EQ(fakeEngine->textureMode, c.mode) << c.text;
    }
}

TEST_F(ViewTest, EndedBeforeTheLoopRunsOnePassWithoutPresentingThenShutsDown) {
    frmENGINE& view = Start();
    view.Ended = 1;
    view.FramePass();
    EXPECT_EQ(fakeEngine->clears, 1);
    EXPECT_EQ(fakeEngine->frames, 0);
    EXPECT_TRUE(fakeEngine->coreReleased);
    EXPECT_EQ(lifecycle.calls, (std::vector<std::string>{"ViewStarted", "ViewEnded"}));
    EXPECT_FALSE(view.FrameTimer().isActive());
    EXPECT_FALSE(view.InputT().isActive());
    QCoreApplication::processEvents();
    EXPECT_FALSE(forms::IsLoaded<frmENGINE>());
    EXPECT_EQ(GetViewServices(), nullptr);
}

TEST_F(ViewTest, EachPassPicksAndDrawsOnce) {
    // Ripples come at random, after the drawing: none here, so the drawing is last.
    GameSettings().DynWater = 0;
    frmENGINE& view = Start();
    for (int k = 1; k <= 3; ++k) view.FramePass();
    EXPECT_EQ(fakeEngine->frames, 3);
    EXPECT_EQ(fakeEngine->CountCalls("Scene.Pick"), 3u);
    EXPECT_EQ(fakeEngine->calls.back(), "Scene.RenderAll()");
    EXPECT_NEAR(window.left, 897.54, 0.01);
    EXPECT_NEAR(window.top, 550, 0.01);
}

TEST_F(ViewTest, FrameTimerRunsPassesOnTheEventLoop) {
    frmENGINE& view = Start();
    EXPECT_TRUE(view.FrameTimer().isActive());
    EXPECT_EQ(view.FrameTimer().interval(), 16);
    // Waits for the passes, not for a time: a loaded machine may be slow, never wrong.
    QElapsedTimer clock;
    clock.start();
    while (fakeEngine->frames <= 2 && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_GT(fakeEngine->frames, 2);
}

TEST_F(ViewTest, ClosingTheViewOnlySetsEnded) {
    frmENGINE& view = Start();
    view.close();
    EXPECT_EQ(view.Ended, 1);
    EXPECT_TRUE(forms::IsLoaded<frmENGINE>());
}

TEST_F(ViewTest, MethodsDoNothingWithoutAnEngine) {
    frmENGINE& view = forms::Instance<frmENGINE>();
    view.CreateBuilding(42, "bank");
    view.SendUnit(94, 1);
    view.UpdateSettings(false);
    EXPECT_EQ(Bauplaetze[42].Typ, TypLeer);
    EXPECT_TRUE(fakeEngine->calls.empty());
}

TEST_F(ViewTest, MissingLibraryEndsCleanlyWithAMessage) {
    SetEngineMaker([]() -> std::shared_ptr<engine::EngineFactory> { throw engine::EngineError("no library"); });
    frmENGINE& view = Start();
    EXPECT_FALSE(view.ViewRunning());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(lifecycle.calls, std::vector<std::string>{"ViewEnded"});
}

TEST_F(ViewTest, FailingModelsLeaveTheirMeshesEmpty) {
    fakeEngine->failingModel = "kreuz.x";
    Start();
    EXPECT_TRUE(CrossroadsMesh(5).model.empty());
    EXPECT_EQ(CrossroadsMesh(5).texture, fakeEngine->textures.at("grey"));
    EXPECT_TRUE(forms::Instance<frmENGINE>().ViewRunning());
}

TEST_F(ViewTest, LoadsEachMapsScenery) {
    struct Case {
        int map;
        bool waterGrid, cubeMap;
        size_t landscapes, trees;
        EngineVector sunColour;
    } cases[] = {
        {1, true, true, 0, 100, {0.075f, 0.04f, 0}},
        {2, true, true, 4, 190, {0.075f, 0.04f, 0}},
        {3, true, false, 4, 190, {0, 0.02f, 0.05f}},
        {4, false, false, 0, 100, {0, 0.02f, 0.05f}},
    };
    for (const Case& c : cases) {
        fakeEngine = std::make_shared<engine::fake::RecordingEngine>();
        GameSettings().SelectedMap = c.map;
        Start();
        SCOPED_TRACE(c.map);
        EXPECT_EQ(Water().waterGrid, c.waterGrid);
        EXPECT_EQ(Water().cubeMap, c.cubeMap);
        EXPECT_EQ(fakeEngine->landscapes.size(), c.landscapes);
        size_t trees = 0;
        for (const auto& mesh : fakeEngine->meshes) trees += mesh.billboard;
        EXPECT_EQ(trees, c.trees);
        ASSERT_EQ(fakeEngine->lights.size(), 2u);
        EXPECT_EQ(fakeEngine->lights[1].name, "sonnenlicht");
        EXPECT_TRUE(fakeEngine->lights[1].enabled);
        EXPECT_EQ((EngineVector{fakeEngine->lights[1].r, fakeEngine->lights[1].g, fakeEngine->lights[1].b}), c.sunColour);
        EXPECT_TRUE(fakeEngine->textures.count("Wasser"));
        EXPECT_EQ(fakeEngine->backgroundColour, (EngineVector{0, 0.6f, 1}));
        // The pointer meets the ground, roads and decoration only: no board mesh, no tree.
        size_t pickable = 0;
        for (const auto& mesh : fakeEngine->meshes) pickable += mesh.pickable;
        EXPECT_EQ(pickable, c.map == 4 ? 9u : 7u);
        EXPECT_FALSE(Marker().pickable || LotMesh(42).pickable || CrossroadsMesh(1).pickable);
        forms::Instance<frmENGINE>().EndView();
        forms::Instance<frmENGINE>().FramePass();
        QCoreApplication::processEvents();
    }
}

TEST_F(ViewTest, WaterGridLiesFlatAtItsCorner) {
    GameSettings().SelectedMap = 2;
    Start();
    EXPECT_EQ(Water().waterCorner, (EngineVector{-472, -3, -270}));
    EXPECT_EQ(Water().scale, (EngineVector{15, 0, 15}));
    EXPECT_EQ(fakeEngine->landscapes[0].chunksX, 10);
    EXPECT_EQ(fakeEngine->landscapes[3].z, -550);
}

TEST_F(ViewTest, GlassCityGetsGlassAndNoTreesOnLandscapes) {
    GameSettings().SelectedMap = 4;
    GameSettings().Trees = 0;
    Start();
    EXPECT_TRUE(fakeEngine->materials.count("glass"));
    EXPECT_EQ(fakeEngine->MeshAt(233).material, fakeEngine->materials.at("glass"));
    EXPECT_EQ(fakeEngine->MeshAt(234).position.y, 4);
    EXPECT_EQ(fakeEngine->lights[1].position.y, -50);
}

TEST_F(ViewTest, SnowyHillsWaterNeverMovesAndGlassCityHasNone) {
    for (int map : {1, 3}) {
        fakeEngine = std::make_shared<engine::fake::RecordingEngine>();
        GameSettings().SelectedMap = map;
        GameSettings().DynWater = 0;
        frmENGINE& view = Start();
        view.FramePass();
        view.FramePass();
        EXPECT_EQ(Water().waterUpdates, map == 1 ? 2 : 0);
        EXPECT_EQ(Water().disturbs, 0);
        if (map == 3) {
            EXPECT_EQ(fakeEngine->landscapes[0].renders, 2);
        }
        view.EndView();
        view.FramePass();
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace torvane::test

namespace torvane::test {
namespace {

TEST_F(ViewTest, TheEntryLoadsTheViewForAGameAndIsBackAfterIt) {
    ViewServices* before = GetViewServices();
    RegisterView();
    ViewServices* entry = GetViewServices();
    entry->SendUnit(94, 1);
    EXPECT_FALSE(forms::IsLoaded<frmENGINE>()) << "only a game start loads the view";
    entry->StartEngine();
    ASSERT_TRUE(forms::IsLoaded<frmENGINE>());
    frmENGINE& view = forms::Instance<frmENGINE>();
    EXPECT_EQ(GetViewServices(), &view);
    view.EndView();
    view.FramePass();
    QCoreApplication::processEvents();
    EXPECT_EQ(GetViewServices(), entry);
    SetViewServices(before);
}

} // namespace
} // namespace torvane::test
