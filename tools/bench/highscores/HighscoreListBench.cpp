// Opening the highscore list: menu.trv only grows, so the list must fill in
// O(n log n) however many records a long-played installation has.

#include "Controls.h"
#include "Highscore.h"
#include "Shared.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <random>

namespace {

// The generator has a fixed seed, so each run at a given size works on the same text. Only 1000
// different names are drawn, so 5000 records repeat each about five times. Scores stay below 500
// and 10000, well inside int16_t.
std::string HighscoreFileText(int records) {
    std::mt19937 random(7);
    std::string text;
    for (int i = 0; i < records; ++i)
        text += torvane::HighscoreRecordLine("Player" + std::to_string(random() % 1000),
                                             static_cast<int16_t>(random() % 500),
                                             static_cast<int16_t>(random() % 10000));
    return text;
}

void BM_FillHighscoreList(benchmark::State& state) {
    std::string file = HighscoreFileText(static_cast<int>(state.range(0)));
    // Parsing, formatting and filling are all timed, and each pass starts from a new, empty list;
    // only the file text is made beforehand.
    for (auto _ : state) {
        std::vector<std::string> lines;
        for (const auto& record : torvane::ParseHighscoreRecords(file))
            lines.push_back(torvane::HighscoreListLine(record, torvane::Language()));
        torvane::forms::ListBox list(nullptr, 0, 0, 660, 210, true);
        list.AddItems(lines);
        benchmark::DoNotOptimize(list.ListCount());
    }
    // Records per second show the growth: from 5000 to 200000 records log2 n rises from about 12.3
    // to 17.6, so O(n log n) costs the rate roughly 30 percent, while quadratic work would cut it
    // fortyfold.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillHighscoreList)->Arg(5000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // Qt needs its application object before any widget exists. It also takes its own options out
    // of argv before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
