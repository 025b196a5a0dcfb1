// A full refresh's ownership pass (131 recomputations of every lot's owner) with
// the in-game window's minimap markers as the board's observer, against none.

#include "Board.h"
#include "BoardObserver.h"
#include "Form.h"
#include "NewGame.h"
#include "Ownership.h"
#include "Shared.h"
#include "frmMAIN.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace torvane;

// Crossroads spread over the players; shift moves every owner on by one.
void setUpBoard(int shift = 0) {
    for (int k = 1; k <= KreuzungCount; ++k)
        Kreuzungen[k] = {static_cast<uint8_t>((k / 6 + shift) % 5), 1, k <= 95};
}

void refresh() {
    for (int k = 0; k < KreuzungCount; ++k)
        UpdateGebaeudeBesitzer();
}

void OwnershipWithoutObserver(benchmark::State& state) {
    ResetForNewGame();
    InitBauplaetze();
    setUpBoard();
    SetBoardObserver(nullptr);
    for (auto _ : state)
        refresh();
}
BENCHMARK(OwnershipWithoutObserver);

// The board as it stands: the markers keep their colours and are not repainted.
void OwnershipWithMinimap(benchmark::State& state) {
    ResetForNewGame();
    frmMAIN& window = forms::Instance<frmMAIN>();
    setUpBoard();
    refresh();
    for (auto _ : state)
        refresh();
    window.Unload();
}
BENCHMARK(OwnershipWithMinimap);

// Every pass moves the owners on, so every lot's marker changes colour once.
void OwnershipWithMinimapChanging(benchmark::State& state) {
    ResetForNewGame();
    frmMAIN& window = forms::Instance<frmMAIN>();
    int shift = 0;
    for (auto _ : state) {
        setUpBoard(++shift);
        refresh();
    }
    window.Unload();
}
BENCHMARK(OwnershipWithMinimapChanging);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
