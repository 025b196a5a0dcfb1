// Stand-in for libFuzzer's driver when the fuzz targets are built with g++: replays every seed
// file given (files or folders), then a fixed series of truncated and bit-flipped variants of
// them, so ctest catches crashes on the inputs the real fuzzer starts from. Like libFuzzer's
// -timeout, it fails the replay on any one input that takes longer than a limit, here of the
// process's CPU time (the device's drawing threads included), which a busy machine stretches
// far less than the time on the clock:
//   fuzz_target [-timeout=<seconds>] <seed file or folder>...
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/time.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string name;
    Bytes bytes;
};

Bytes readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void collect(const std::filesystem::path& path, std::vector<Seed>& seeds) {
    if (std::filesystem::is_directory(path)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            seeds.push_back({file.string(), readFile(file)});
    } else if (std::filesystem::is_regular_file(path)) {
        seeds.push_back({path.string(), readFile(path)});
    }
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The input running, for the line the timer's signal writes.
char gInput[512];
double gLimit = 10;

extern "C" void onTimeout(int) {
    char line[700];
    const int length = std::snprintf(line, sizeof line,
                                     "fuzz replay: %s took more than %g s of CPU time: too slow\n",
                                     gInput, gLimit);
    (void)!write(STDERR_FILENO, line, size_t(std::max(length, 0)));
    _exit(70);
}

// Each input starts a fresh allowance of the process's CPU time (ITIMER_PROF).
void allow(double seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = time_t(seconds);
    timer.it_value.tv_usec = suseconds_t((seconds - double(time_t(seconds))) * 1e6);
    setitimer(ITIMER_PROF, &timer, nullptr);
}

struct Slowest {
    std::string input;
    double seconds = -1;
};

void run(const std::string& input, const Bytes& bytes, Slowest& slowest) {
    std::snprintf(gInput, sizeof gInput, "%s", input.c_str());
    allow(gLimit);
    const double start = cpuSeconds();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const double seconds = cpuSeconds() - start;
    allow(0);
    if (seconds > slowest.seconds)
        slowest = {input, seconds};
}

// Seeds past 20 KiB get fewer variants, so that a replay's time goes by the bytes it reads
// and not by its largest file (real models of hundreds of kilobytes).
int variantsOf(const Bytes& seed) {
    constexpr size_t budget = 4 << 20;
    return int(std::clamp<size_t>(budget / std::max<size_t>(seed.size(), 1), 8, 200));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Seed> seeds{{"the empty input", {}}};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-timeout=", 9) == 0)
            gLimit = std::atof(argv[i] + 9);
        else
            collect(argv[i], seeds);
    }
    std::signal(SIGPROF, onTimeout);

    Slowest slowest;
    std::mt19937 random(12345);
    for (const Seed& seed : seeds) {
        run(seed.name, seed.bytes, slowest);
        for (int variant = 0; variant < variantsOf(seed.bytes) && !seed.bytes.empty(); ++variant) {
            Bytes input = seed.bytes;
            if (variant % 4 == 0)
                input.resize(random() % input.size());
            int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips && !input.empty(); ++f)
                input[random() % input.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            run(seed.name + ", variant " + std::to_string(variant + 1), input, slowest);
        }
    }
    std::printf("fuzz replay: %zu seeds; the slowest input, %s, took %.3f s of CPU time (limit "
                "%g s)\n",
                seeds.size() - 1, slowest.input.c_str(), slowest.seconds, gLimit);
    return 0;
}
