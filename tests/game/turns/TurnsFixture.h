#pragma once

// A fresh game on one machine for the in-game windows' tests: a temporary
// program folder, a small language, start stocks, recorders for the view, the
// building panels and the link, and message boxes answered and recorded.

#include "BoardObserver.h"
#include "Form.h"
#include "MessageBox.h"
#include "NewGame.h"
#include "PlayerStocks.h"
#include "ProgramFolder.h"
#include "SeamRecorders.h"
#include "Shared.h"
#include "Shares.h"
#include "TempProgramFolder.h"
#include "TurnLinkRecorder.h"
#include "TurnPanelStocks.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace torvane::test {

class TurnsTest : public testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(folder.path());
        ResetForNewGame();
        GameSettings() = clsGameSettings{};
        clsLanguage& l = Language();
        l.L_MPLAYER_NORMAL = "Normal";
        l.L_INTERFACE_1_TURNS = "Turns";
        l.L_BTEXT_PUNKTE = "points";
        l.L_INTERFACE_2_ENDTURN = "End turn";
        l.L_MPLAYER_WAITFORPLAYER = "Waiting for player";
        l.L_BUILD_IMPORTFIRMA = "Importfirma";
        clsGameSettings& s = GameSettings();
        s.SetRessourcen("Normal"); // 3000 money, 2000 energy, wood and food
        s.Player1_PlayerType = 1;
        s.Player1_Name = "Anna";
        s.Player2_Name = "Ben";
        s.Player3_Name = "Cleo";
        s.Player4_Name = "Dan";
        s.TurnTimeLimit = 30;
        s.myPlayerNumber = 1;
        s.SelectedMap = 1;
        GameState().currentPlayer = 1;
        GameState().currentTurn = 1;
        for (int player = 1; player <= 4; ++player)
            ShareHistory(player, 0) = 5000;
        forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& box) {
            boxes.push_back(box);
            return forms::MsgBoxResult::OK;
        });
    }

    void TearDown() override {
        forms::UnloadAll();
        forms::SetMessageBoxHook({});
        SetBoardObserver(nullptr);
        SetPlayerStocks(nullptr);
    }

    TempProgramFolder folder;
    ViewRecorder view;
    PanelRecorder panels;
    TurnLinkRecorder link;
    std::vector<forms::MessageBoxRequest> boxes;
};

} // namespace torvane::test
