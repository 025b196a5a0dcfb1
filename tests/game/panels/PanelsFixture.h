#pragma once

// A game in progress for the building panels: the real language files, a fresh
// board, player 1 on the move at this machine, a plain label store, the view's
// recorder applying its board effects, and the panels registered.

#include "BoardObserver.h"
#include "ControlDriver.h"
#include "Language.h"
#include "MessageBox.h"
#include "Ressourcen.h"
#include "SeamRecorders.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace torvane::test {

class ObserverRecorder : public BoardObserver {
public:
    ObserverRecorder();
    ~ObserverRecorder() override;
    void SetGebaeudeFarbe(uint8_t, uint8_t) override {}
    void SetImportfirm(uint8_t player, uint8_t lot) override;
    void SetImportfirmaVisible(bool visible) override;
    std::vector<std::string> calls;

private:
    BoardObserver* previous_;
};

class PanelsTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads English or German from the project's language files.
    void loadLanguage(const std::string& name);

    void setStocks(int player, const Ressourcen& stocks);
    Ressourcen stocksOf(int player) const;
    int64_t stock(int player, StockLabel label) const;
    void setStock(int player, StockLabel label, int64_t value);

    // Gives player the lot with a building of the kind named by the text at a level.
    void placeBuilding(int lot, int player, std::string clsLanguage::*kind, uint8_t level);

    TempProgramFolder folder;
    PlainPlayerStocks stocks;
    ViewRecorder view{true};
    ObserverRecorder observer;
    std::vector<forms::MessageBoxRequest> messages;

private:
    PanelServices* previousPanels_ = nullptr;
};

} // namespace torvane::test
