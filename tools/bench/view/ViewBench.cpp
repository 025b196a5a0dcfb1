// The 3D view over the real core, headless: frames per second per map with every
// option on, and the processor time a running game takes per second of play.
// LP_NUM_THREADS=2 tools/bench/run.sh view_bench

#include "Board.h"
#include "MessageBox.h"
#include "ProgramFolder.h"
#include "Shared.h"
#include "BoardRecorder.h"
#include "RawGLBoard.h"
#include "ViewEngine.h"
#include "frmENGINE.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

void UseQt() {
    static int argc = 1;
    static char name[] = "view_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    torvane::forms::SetMessageBoxHook([](const torvane::forms::MessageBoxRequest&) {
        return torvane::forms::MsgBoxResult::OK;
    });
}

// A game on the map with every option on, seen from the start camera; what the view
// builds the board from is noted in the record.
torvane::frmENGINE* StartGame(int map, std::shared_ptr<bench::BoardRecord> record = std::make_shared<bench::BoardRecord>()) {
    UseQt();
    torvane::SetProgramFolder(TORVANE_PROGRAM_DIR);
    torvane::SetEngineMaker([record] {
        return bench::RecordBoard(torvane::engine::MakeQxEngineFactory(TORVANE_PROGRAM_DIR), record);
    });
    torvane::clsGameSettings& settings = torvane::GameSettings();
    settings.SelectedMap = map, settings.Trees = 1, settings.EnvMapping = 1, settings.DynWater = 1;
    settings.TexQuali = "32 Bit", settings.myPlayerNumber = 1;
    for (int player = 1; player <= 4; ++player) settings.PlayerType(player) = player == 1 ? 1 : 2;
    torvane::GameState().currentPlayer = 1;
    torvane::InitBauplaetze();
    torvane::frmENGINE& view = torvane::forms::Instance<torvane::frmENGINE>();
    view.StartEngine();
    return view.ViewRunning() ? &view : nullptr;
}

void EndGame(torvane::frmENGINE& view) {
    view.EndView();
    view.FramePass();
    QCoreApplication::processEvents();
    torvane::SetEngineMaker({});
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ViewFrame(benchmark::State& state) {
    torvane::frmENGINE* view = StartGame(static_cast<int>(state.range(0)));
    if (!view) return state.SkipWithError("the 3D view did not start");
    view->FrameTimer().stop();
    for (auto _ : state) view->FramePass();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    EndGame(*view);
}
BENCHMARK(BM_ViewFrame)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rocky Mountain's frame without its landscapes: the core's pass against the same
// models, billboards and water drawn in plain OpenGL, both read back.
void BM_CoreBoardFrame(benchmark::State& state) {
    auto record = std::make_shared<bench::BoardRecord>();
    torvane::frmENGINE* view = StartGame(2, record);
    if (!view) return state.SkipWithError("the 3D view did not start");
    view->FrameTimer().stop();
    record->drawLandscapes = false;
    for (auto _ : state) view->FramePass();
    EndGame(*view);
}
// CPU time is the process's, llvmpipe's drawing threads included, here and for the raw frame.
BENCHMARK(BM_CoreBoardFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_RawGLBoardFrame(benchmark::State& state) {
    auto record = std::make_shared<bench::BoardRecord>();
    torvane::frmENGINE* view = StartGame(2, record);
    if (!view) return state.SkipWithError("the 3D view did not start");
    EndGame(*view);
    bench::RawGLBoard board(*record, torvane::frmENGINE::Width, torvane::frmENGINE::Height);
    if (!board.Ready()) return state.SkipWithError("no OpenGL context of our own");
    std::vector<uint32_t> pixels;
    for (auto _ : state) board.DrawFrame({0, 120, 0}, {0, 60, 20}, pixels);
    state.counters["triangles"] = board.Triangles();
}
BENCHMARK(BM_RawGLBoardFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// Processor seconds per second while the game runs on the event loop, frames paced
// by its timer at the given frames per second (60: the game's own 16 ms).
void BM_HeadlessGameCpu(benchmark::State& state) {
    torvane::frmENGINE* view = StartGame(2);
    if (!view) return state.SkipWithError("the 3D view did not start");
    view->FrameTimer().setInterval(static_cast<int>(1000 / state.range(0)));
    double cpu = 0, wall = 0;
    int frames = 0;
    QObject counter;
    QObject::connect(&view->FrameTimer(), &QTimer::timeout, &counter, [&] { ++frames; });
    for (auto _ : state) {
        const double before = CpuSeconds();
        QElapsedTimer clock;
        clock.start();
        // The program's own event loop: processEvents with a time limit never waits.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        cpu += CpuSeconds() - before;
        wall += clock.elapsed() / 1000.0;
    }
    state.counters["cpu_per_second"] = cpu / wall;
    state.counters["fps"] = frames / wall;
    EndGame(*view);
}
BENCHMARK(BM_HeadlessGameCpu)->Arg(60)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
