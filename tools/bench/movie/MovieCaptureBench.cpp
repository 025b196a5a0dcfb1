// Capture of 300 frames at the game's window size into an AVI movie, against the bare read-back
// of the same frames (clear, lock, copy), which is what capture cannot do without.
#include "world/MovieCapture.h"

#include "device/QxDevice.h"

#include "LibraryDevice.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 802;
constexpr int kHeight = 585;
constexpr int kFrames = 300;

// The device's back buffer, or null (with the reason given to the benchmark).
IDirect3DSurface8* BackBuffer(benchmark::State& state) {
    IDirect3DDevice8* device = bench::LibraryDevice(kWidth, kHeight);
    IDirect3DSurface8* back = nullptr;
    if (!device || FAILED(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)))
        state.SkipWithError("no OpenGL context for the library's device");
    return back;
}

// A different colour each frame, so no frame is the same as the one before.
void ClearFrame(int frame) {
    bench::LibraryDevice(kWidth, kHeight)
        ->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | uint32_t(frame) * 0x00010307u, 1.0f, 0);
}

void ReportFrames(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
}

void CaptureToAvi(benchmark::State& state) {
    IDirect3DSurface8* back = BackBuffer(state);
    if (!back)
        return;
    char path[] = "/tmp/movie-bench-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) {
        state.SkipWithError("no temporary file");
        back->Release();
        return;
    }
    close(file);
    for (auto _ : state) {
        System_OpenMovie(path, kWidth, kHeight, 32, 25);
        for (int frame = 0; frame < kFrames; ++frame) {
            ClearFrame(frame);
            benchmark::DoNotOptimize(System_SaveMovieFrame(&back));
        }
        System_CloseMovie();
    }
    ReportFrames(state);
    unlink(path);
    back->Release();
}
BENCHMARK(CaptureToAvi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareReadBack(benchmark::State& state) {
    IDirect3DSurface8* back = BackBuffer(state);
    if (!back)
        return;
    std::vector<uint8_t> copy;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            ClearFrame(frame);
            D3DLOCKED_RECT locked{};
            if (FAILED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
                continue;
            copy.resize(size_t(locked.Pitch) * kHeight);
            std::memcpy(copy.data(), locked.pBits, copy.size());
            back->UnlockRect();
            benchmark::DoNotOptimize(copy.data());
        }
    }
    ReportFrames(state);
    back->Release();
}
BENCHMARK(BareReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
