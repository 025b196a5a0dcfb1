/*
 * Puts the program's global state into a known game before each panel test and restores the
 * replaced hooks and services afterwards. SetUp works from the bottom up: folder and language
 * files, then settings, board and share tables, and last the message box hook and the panel
 * services. The stock helpers all go through one label store, so a test reads back the same
 * amounts that a click has changed.
 */
#include "PanelsFixture.h"

#include "Board.h"
#include "BuildingPanels.h"
#include "Form.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "Shares.h"

#include <filesystem>

namespace torvane::test {

// SetBoardObserver hands back the observer it replaces and the destructor reinstates it, so nested
// recorders must end in reverse order.
ObserverRecorder::ObserverRecorder() : previous_(SetBoardObserver(this)) {}
ObserverRecorder::~ObserverRecorder() {
    SetBoardObserver(previous_);
}

void ObserverRecorder::SetImportfirm(uint8_t player, uint8_t lot) {
    calls.push_back("SetImportfirm " + std::to_string(player) + " " + std::to_string(lot));
}

void ObserverRecorder::SetImportfirmaVisible(bool visible) {
    calls.push_back(visible ? "SetImportfirmaVisible True" : "SetImportfirmaVisible False");
}

void PanelsTest::SetUp() {
    SetProgramFolder(folder.path());
    std::filesystem::create_directories(folder / "languages");
    // copy_file throws if the target already exists, so each test needs a fresh folder.
    for (const char* name : {"English.lng", "German.lng"})
        std::filesystem::copy_file(std::filesystem::path(TORVANE_SOURCE_DIR) / "assets" /
                                       "languages" / name,
                                   folder / "languages" / name);
    loadLanguage("English");

    GameSettings() = clsGameSettings();
    GameSettings().myPlayerNumber = 1;
    GameSettings().Player1_PlayerType = 1;
    GameSettings().Player2_PlayerType = 1;
    // The argument is a text of the loaded language, so loadLanguage has to run first.
    GameSettings().SetRessourcen(Language().L_MPLAYER_NORMAL);
    GameState().Reset();
    GameState().currentPlayer = 1;
    GameState().currentTurn = 1;
    ClearBoard();
    InitBauplaetze();
    ClearShareTables();
    for (int company = 1; company <= 4; ++company)
        ShareHistory(company, 0) = ShareHistory(company, 1) = 5000;
    for (int company = 1; company <= 3; ++company)
        CompanyPriceHistory(company, 0) = CompanyPriceHistory(company, 1) = 5000;

    // The hook captures this fixture, so TearDown must clear it before the object is destroyed.
    forms::SetMessageBoxHook([this](const forms::MessageBoxRequest& request) {
        messages.push_back(request);
        return forms::MsgBoxResult::OK;
    });
    // Read before RegisterBuildingPanels, so that TearDown can put the earlier services back.
    previousPanels_ = GetPanelServices();
    RegisterBuildingPanels();
}

void PanelsTest::TearDown() {
    forms::UnloadAll();
    forms::SetMessageBoxHook({});
    SetPanelServices(previousPanels_);
}

void PanelsTest::loadLanguage(const std::string& name) {
    Language() = clsLanguage();
    // A failed ASSERT leaves this helper only; the calling function runs on.
    ASSERT_EQ(Language().LoadLanguageFile(name), clsLanguage::LoadResult::Loaded) << name;
}

void PanelsTest::setStocks(int player, const Ressourcen& value) {
    setStock(player, StockLabel::GELD, value.Geld);
    setStock(player, StockLabel::ENERGIE, value.Energie);
    setStock(player, StockLabel::HOLZ, value.Holz);
    setStock(player, StockLabel::NAHRUNG, value.Nahrung);
}

Ressourcen PanelsTest::stocksOf(int player) const {
    return {static_cast<int32_t>(stock(player, StockLabel::GELD)),
            static_cast<int32_t>(stock(player, StockLabel::ENERGIE)),
            static_cast<int32_t>(stock(player, StockLabel::HOLZ)),
            static_cast<int32_t>(stock(player, StockLabel::NAHRUNG)), 0};
}

int64_t PanelsTest::stock(int player, StockLabel label) const {
    return stocks.ReadStock(player, label);
}

void PanelsTest::setStock(int player, StockLabel label, int64_t value) {
    stocks.WriteStock(player, label, value);
}

void PanelsTest::placeBuilding(int lot, int player, std::string clsLanguage::*kind, uint8_t level) {
    Bauplatz& record = Bauplaetze[lot];
    record.Besitzer = static_cast<uint8_t>(player);
    record.Gebaeudename = Language().*kind;
    record.Stufe = level;
    record.Zustand = 2;
    // The type is found by comparing names in the current language; a name that matches none of
    // these types leaves Typ as it was.
    for (uint8_t typ = TypWohnhaus; typ <= TypKraftwerk; ++typ)
        if (GebaeudenameOf(Language(), typ) == record.Gebaeudename)
            record.Typ = typ;
}

} // namespace torvane::test
