// The game server's cost per turn report and while idle, each beside its floor:
// a report applied and rebroadcast to three loopback links against the bare
// encode and decode of the board; the idle host's CPU time per wall second
// against a bare event loop with one 2-s timer.
#include "Form.h"
#include "GameMessages.h"
#include "NewGame.h"
#include "Shared.h"
#include "TcpSocket.h"
#include "frmConHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace torvane;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "link_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

template <class Done> bool runUntil(Done done, int ms = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A launched host on 127.0.0.1 with three human players on raw loopback links.
struct LaunchedHost {
    LaunchedHost() {
        application();
        ResetForNewGame();
        InitBauplaetze();
        host = &forms::Instance<frmConHost>();
        host->SetBroadcastPeriods(3600000, StateBroadcastMs);
        host->Listen(0, "127.0.0.1");
        for (auto& peer : peers) {
            peer = std::make_unique<Peer>();
            peer->socket.Connect("127.0.0.1", host->LocalPort());
            runUntil(
                [&] { return host->IsSlotConnected(static_cast<int>(&peer - &peers[0]) + 2); });
        }
        for (int player = 1; player <= 4; ++player)
            GameSettings().PlayerType(player) = 1;
        host->Launch();
        host->Timer2.SetEnabled(true);
    }
    ~LaunchedHost() { forms::UnloadAll(); }

    struct Peer {
        Peer() {
            QObject::connect(&socket, &net::TcpSocket::DataArrival,
                             [this](qint64) { received += socket.GetData().size(); });
        }
        net::TcpSocket socket;
        size_t received = 0;
    };
    frmConHost* host;
    std::unique_ptr<Peer> peers[3];
};

void BM_ReportAppliedAndRebroadcast(benchmark::State& state) {
    LaunchedHost game;
    const std::string report = WriteTurnReportMessage({CaptureBoardState(), 2, false, false});
    for (auto _ : state) {
        GameState().currentPlayer = 2;
        for (auto& peer : game.peers)
            peer->received = 0;
        game.peers[0]->socket.SendData(report);
        runUntil([] { return GameState().currentPlayer == 3; });
        emit game.host->Timer2.tick();
        runUntil([&] {
            for (auto& peer : game.peers)
                if (peer->received < GameStateMessageLength)
                    return false;
            return true;
        });
    }
}
BENCHMARK(BM_ReportAppliedAndRebroadcast)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

void BM_BoardEncodeDecode(benchmark::State& state) {
    application();
    ResetForNewGame();
    InitBauplaetze();
    for (auto _ : state) {
        const std::string message = WriteGameStateMessage({CaptureBoardState(), 2});
        auto read = ReadGameStateMessage(message);
        ApplyBoardTables(read->Board);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_BoardEncodeDecode)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Runs the event loop for one wall second and reports the CPU seconds it used.
void measureIdleSecond(benchmark::State& state) {
    for (auto _ : state) {
        const double cpu = processSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop; // sleeps between events, as the program's own loop does
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_per_wall_s"] =
            (processSeconds() - cpu) / (static_cast<double>(wall.elapsed()) / 1000.0);
    }
}

void BM_IdleHostBetweenTurns(benchmark::State& state) {
    LaunchedHost game;
    GameState().currentPlayer = 3; // a human elsewhere is thinking
    measureIdleSecond(state);
}
BENCHMARK(BM_IdleHostBetweenTurns)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleBareEventLoop(benchmark::State& state) {
    application();
    QTimer timer;
    timer.start(StateBroadcastMs);
    measureIdleSecond(state);
}
BENCHMARK(BM_IdleBareEventLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
