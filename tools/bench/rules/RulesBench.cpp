// A turn start of four players and the board's trip over the wire.
#include "Board.h"
#include "BoardStateText.h"
#include "GameMessages.h"
#include "Income.h"
#include "MessageFramer.h"
#include "NewGame.h"
#include "Ownership.h"
#include "Shared.h"
#include "Shares.h"

#include <benchmark/benchmark.h>

namespace {

using namespace torvane;

// A late-game board: every lot built and owned, crossroads spread over the players.
void setUpBoard() {
    ResetForNewGame();
    clsLanguage& l = Language();
    const char* names[] = {"Leer",     "Wohnhaus",    "Bank",      "Börse",    "Solarzelle",
                           "Sägewerk", "Importfirma", "Bauernhof", "Autohaus", "Ölplattform",
                           "Hotel",    "Docks",       "Helipad",   "Kraftwerk"};
    std::string* texts[] = {&l.L_BUILD_LEER,         &l.L_BUILD_WOHNHAUS,   &l.L_BUILD_BANK,
                            &l.L_BUILD_BOERSE,       &l.L_BUILD_SOLARZELLE, &l.L_BUILD_SAEGEWERK,
                            &l.L_BUILD_IMPORTFIRMA,  &l.L_BUILD_BAUERNHOF,  &l.L_BUILD_AUTOHAUS,
                            &l.L_BUILD_OELPLATTFORM, &l.L_BUILD_HOTEL,      &l.L_BUILD_DOCKS,
                            &l.L_BUILD_HELIPAD,      &l.L_BUILD_KRAFTWERK};
    for (int i = 0; i < 14; ++i)
        *texts[i] = names[i];
    InitBauplaetze();
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        Bauplatz& platz = Bauplaetze[lot];
        if (platz.Typ == TypLeer)
            platz.Typ = static_cast<uint8_t>(lot <= 76 ? 1 + lot % 8 : 9 + lot % 4);
        platz.Gebaeudename = GebaeudenameOf(l, platz.Typ);
        platz.Besitzer = static_cast<uint8_t>(1 + lot % 4);
        platz.Stufe = static_cast<uint8_t>(1 + lot % 3);
    }
    for (int k = 1; k <= KreuzungCount; ++k)
        Kreuzungen[k] = {static_cast<uint8_t>(k % 5), static_cast<uint8_t>(k % 7), k <= 95};
    GameSettings().Player3_PlayerType = 1;
    GameSettings().Player4_PlayerType = 2;
    for (int player = 1; player <= 4; ++player)
        ShareHistory(player, 0) = 5000;
    GameState().currentTurn = 20;
}

void TurnStartFourPlayers(benchmark::State& state) {
    setUpBoard();
    for (auto _ : state) {
        for (uint8_t player = 1; player <= 4; ++player) {
            // The turn panel asks once for each field it adds.
            for (int field = 0; field < 4; ++field)
                benchmark::DoNotOptimize(CalculateIncome(player, 20000, 20000));
            UpdateShareValues();
            UpdateCompanyPrices();
        }
    }
}
BENCHMARK(TurnStartFourPlayers);

void OneIncome(benchmark::State& state) {
    setUpBoard();
    for (auto _ : state)
        benchmark::DoNotOptimize(CalculateIncome(2, 20000, 20000));
}
BENCHMARK(OneIncome);

void BoardRefreshOwnership(benchmark::State& state) {
    setUpBoard();
    for (auto _ : state)
        for (int k = 0; k < KreuzungCount; ++k)
            UpdateGebaeudeBesitzer();
}
BENCHMARK(BoardRefreshOwnership);

void EncodeBoard(benchmark::State& state) {
    setUpBoard();
    for (auto _ : state)
        benchmark::DoNotOptimize(WriteGameStateMessage({CaptureBoardState(), 2}));
}
BENCHMARK(EncodeBoard);

void DecodeBoard(benchmark::State& state) {
    setUpBoard();
    const std::string message = WriteGameStateMessage({CaptureBoardState(), 2});
    for (auto _ : state) {
        auto read = ReadGameStateMessage(message);
        ApplyBoardTables(read->Board);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(DecodeBoard);

void FrameAndDecodeSplitBoard(benchmark::State& state) {
    setUpBoard();
    const std::string message = WriteGameStateMessage({CaptureBoardState(), 2});
    MessageFramer framer(LinkSide::Player);
    for (auto _ : state) {
        framer.Feed(message.substr(0, 400));
        auto out = framer.Feed(std::string_view(message).substr(400));
        benchmark::DoNotOptimize(ReadGameStateMessage(out.Messages.front().Bytes));
    }
}
BENCHMARK(FrameAndDecodeSplitBoard);

} // namespace
