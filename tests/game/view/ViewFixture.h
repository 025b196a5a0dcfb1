#pragma once

// A 3D view over the recording engine, with recorders for its neighbours and a
// fresh board, settings and state for each test.

#include "Board.h"
#include "BoardObserver.h"
#include "Form.h"
#include "MessageBox.h"
#include "RecordingEngine.h"
#include "SeamRecorders.h"
#include "Shared.h"
#include "ViewEngine.h"
#include "frmENGINE.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace torvane::test {

// The in-game window's writes, as text ("stage 2 3").
class WindowRecorder : public BoardObserver {
public:
    // Takes the observer's place for its lifetime and puts the former one back at the end, so
    // recorders must be destroyed in reverse order of creation.
    WindowRecorder() : previous_(SetBoardObserver(this)) {}
    ~WindowRecorder() override { SetBoardObserver(previous_); }
    void SetGebaeudeFarbe(uint8_t lot, uint8_t owner) override { colours[lot] = owner; }
    void SetImportfirm(uint8_t, uint8_t) override {}
    void SetImportfirmaVisible(bool) override {}
    void SetCameraMarker(double l, double t) override { left = l, top = t; }
    void SetStageBar(int player, int stage) override { calls.push_back("stage " + std::to_string(player) + " " + std::to_string(stage)); }
    // The array is indexed without a check, so player must be 0 to 4; the lot number above cannot
    // overrun, since its array covers all 8-bit values.
    void SetUnitsOnField(int player, int units) override { unitsOnField[player] = units; }
    void SetTurnLabel(int turn) override { calls.push_back("turn " + std::to_string(turn)); }
    void SetSelectionMode(bool buildings) override { calls.push_back(buildings ? "buildings" : "crossroads"); }

    std::vector<std::string> calls;
    std::array<int, 256> colours{}; // any 8-bit number: 255 is the headquarters
    std::array<int, 5> unitsOnField{};
    double left = 0, top = 0;

private:
    BoardObserver* previous_;
};

class ViewTest : public testing::Test {
protected:
    void SetUp() override {
        ClearBoard();
        GameState().Reset();
        clsLanguage& l = Language();
        l.L_BUILD_WOHNHAUS = "Wohnhaus", l.L_BUILD_BANK = "Bank", l.L_BUILD_BOERSE = "Börse";
        l.L_BUILD_SOLARZELLE = "Solarzellen", l.L_BUILD_KRAFTWERK = "Kraftwerk", l.L_BUILD_IMPORTFIRMA = "Importfirma";
        l.L_BUILD_OELPLATTFORM = "Ölplattform", l.L_BUILD_DOCKS = "Docks", l.L_BUILD_HELIPAD = "Helipad";
        InitBauplaetze();
        clsGameSettings& s = GameSettings();
        // Player 3 has a different type from the rest; the unit tests use that player for moves
        // made by the computer.
        s.Player1_PlayerType = 1, s.Player2_PlayerType = 1, s.Player3_PlayerType = 2, s.Player4_PlayerType = 1;
        s.SelectedMap = 1, s.myPlayerNumber = 1, s.EnvMapping = 1, s.Trees = 1, s.DynWater = 1;
        s.TexQuali = "32 Bit";
        GameState().currentPlayer = 1;
        SetEngineMaker([this] { return fakeEngine; });
        // Answers each message box with OK at once and keeps its text, so no test waits for a
        // user.
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& box) {
            messages.push_back(box.text);
            return forms::MsgBoxResult::OK;
        });
    }
    void TearDown() override {
        forms::UnloadAll();
        // Events still queued by the unloaded forms run now, while the engine maker, hook and
        // recorders are still in place.
        QCoreApplication::processEvents();
        SetEngineMaker({});
        forms::SetMessageBoxHook({});
    }

    frmENGINE& Start() {
        frmENGINE& view = forms::Instance<frmENGINE>();
        view.StartEngine();
        return view;
    }
    // Mesh numbers in the order the view makes them.
    engine::fake::MeshState& CrossroadsMesh(int c) { return fakeEngine->MeshAt(c); }
    // The offsets follow from the creation order: lot 1 is mesh 132, lot 92 is mesh 223 and
    // headquarters 1 comes next at 224. A mesh added earlier in that order shifts the numbers
    // after it.
    engine::fake::MeshState& LotMesh(int b) { return fakeEngine->MeshAt(131 + b); }
    engine::fake::MeshState& HeadquartersMesh(int h) { return fakeEngine->MeshAt(223 + h); }
    engine::fake::MeshState& AvatarMesh(int a) { return fakeEngine->MeshAt(227 + a); }
    engine::fake::MeshState& Marker() { return fakeEngine->MeshAt(232); }
    engine::fake::MeshState& Water() { return fakeEngine->MeshAt(240); }

    std::shared_ptr<engine::fake::RecordingEngine> fakeEngine = std::make_shared<engine::fake::RecordingEngine>();
    PlainPlayerStocks stocks;
    PanelRecorder panels;
    LifecycleRecorder lifecycle;
    WindowRecorder window;
    std::vector<std::string> messages;
};

} // namespace torvane::test
