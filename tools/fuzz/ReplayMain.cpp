// Stand-in for libFuzzer's driver when the fuzz targets are built with g++:
// replays every seed file given (files or folders), then a fixed series of
// truncated and bit-flipped variants of them, so ctest catches crashes on
// the inputs the real fuzzer starts from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void collect(const std::filesystem::path& path, std::vector<Bytes>& seeds) {
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                seeds.push_back(readFile(entry.path()));
    } else if (std::filesystem::is_regular_file(path)) {
        seeds.push_back(readFile(path));
    }
}

void run(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// Seeds past 20 KiB get fewer variants, so that a replay's time goes by the bytes it reads
// and not by its largest file (real models of hundreds of kilobytes).
int variantsOf(const Bytes& seed) {
    constexpr size_t budget = 4 << 20;
    return int(std::clamp<size_t>(budget / std::max<size_t>(seed.size(), 1), 8, 200));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Bytes> seeds{Bytes{}};
    for (int i = 1; i < argc; ++i)
        collect(argv[i], seeds);

    std::mt19937 random(12345);
    for (const Bytes& seed : seeds) {
        run(seed);
        for (int variant = 0; variant < variantsOf(seed) && !seed.empty(); ++variant) {
            Bytes input = seed;
            if (variant % 4 == 0)
                input.resize(random() % input.size());
            int flips = 1 + static_cast<int>(random() % 8);
            for (int f = 0; f < flips && !input.empty(); ++f)
                input[random() % input.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
            run(input);
        }
    }
    return 0;
}
