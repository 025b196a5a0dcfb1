// Shapes of .3ds file whose import filed each object or material into a list by walking it
// from its start, imported at n elements and at 10 n (GrowthRatio.h): objects of rising names,
// objects of one name, and materials that as many material groups name. A load that grows in
// a straight line shows a ratio of about 10; one that walked the list, about 100.
#include "GrowthRatio.h"
#include "models/Import3ds.h"

#include "Writer3ds.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace test3ds;

std::string fileOf(const std::string& shape, int64_t n, const Bytes& editorParts) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "models3ds_bench";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / (shape + std::to_string(n) + ".3ds")).string();
    std::ofstream(path, std::ios::binary) << file3ds(editorParts);
    return path;
}

std::string numbered(const char* prefix, int64_t i) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%07lld", prefix, static_cast<long long>(i));
    return text;
}

Object triangle(const std::string& objectName) {
    Object o;
    o.Name = objectName;
    o.Points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    o.Faces = {0, 1, 2};
    return o;
}

// Imports the file; true when it made a mesh with `records` material records.
bool imported(const std::string& path, int32_t records) {
    MAT3DSC* materials = nullptr;
    int32_t count = 0;
    D3DXVECTOR3 centre;
    float radius;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXMesh* mesh = nullptr;
    const bool made = Load3DS_C(0, 0, path.c_str(), &materials, &count, &centre, &radius, &adjacency, &mesh) == 0 &&
                      mesh && count == records;
    std::free(materials);
    if (adjacency)
        adjacency->Release();
    if (mesh)
        mesh->Release();
    return made;
}

// n objects without points, of rising names, then a triangle.
void BM_Import3dsObjectsOfRisingNames(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            Bytes parts;
            for (int64_t i = 0; i < n; ++i) {
                Object empty;
                empty.Name = numbered("o", i);
                parts += objectChunk(empty);
            }
            return fileOf("rising", n, parts + objectChunk(triangle("t")));
        },
        [](const std::string& path) { return imported(path, 0); });
}
BENCHMARK(BM_Import3dsObjectsOfRisingNames)->Arg(3000)->Unit(benchmark::kMillisecond);

// n objects without points, all of one name, then a triangle.
void BM_Import3dsObjectsOfOneName(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            Object empty;
            empty.Name = "o";
            Bytes parts;
            for (int64_t i = 0; i < n; ++i)
                parts += objectChunk(empty);
            return fileOf("onename", n, parts + objectChunk(triangle("t")));
        },
        [](const std::string& path) { return imported(path, 0); });
}
BENCHMARK(BM_Import3dsObjectsOfOneName)->Arg(3000)->Unit(benchmark::kMillisecond);

// n materials of rising names, and a triangle with a material group naming each.
void BM_Import3dsMaterialsNamedByGroups(benchmark::State& state) {
    bench::GrowthRatio(
        state, state.range(0),
        [](int64_t n) {
            Bytes parts;
            for (int64_t i = 0; i < n; ++i)
                parts += materialChunk(numbered("m", i));
            Object t = triangle("t");
            for (int64_t i = 0; i < n; ++i)
                t.Groups.push_back(Group{numbered("m", i), {}});
            return std::make_pair(n, fileOf("materials", n, parts + objectChunk(t)));
        },
        [](const std::pair<int64_t, std::string>& input) {
            return imported(input.second, int32_t(input.first + 1));
        });
}
BENCHMARK(BM_Import3dsMaterialsNamedByGroups)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
