#include "world/Terrain.h"

#include "device/QxDevice.h"

#include "Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {
namespace {

// File names of 256 characters or more are refused.
constexpr size_t kMaxLayerFileName = 255;

// The library's own generator of integers from 0 to 32767, seeded anew for every generation
// so that the same layers give the same texture.
class BandRandom {
public:
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return int32_t((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_ = 1;
};

struct LoadedLayer {
    const TexGenLayer* Layer;
    d3dx::Image Picture;
};

bool LoadPicture(const std::string& file, d3dx::Image& out) {
    d3dx::Bytes bytes;
    return d3dx::readFileBytes(file, bytes) && d3dx::decodeImage(bytes, out) && !out.empty();
}

// The height map scaled to size x size with point sampling; the blue byte is the height.
std::vector<uint8_t> ScaledHeights(const d3dx::Image& map, int32_t size) {
    std::vector<uint8_t> heights(size_t(size) * size_t(size));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const uint32_t sx = uint32_t(uint64_t(x) * map.width / uint32_t(size));
            const uint32_t sy = uint32_t(uint64_t(y) * map.height / uint32_t(size));
            heights[size_t(y) * size_t(size) + size_t(x)] = uint8_t(map.at(sx, sy) & 0xFF);
        }
    return heights;
}

uint32_t MixPixel(const std::vector<LoadedLayer>& layers, int32_t x, int32_t y, int32_t h, BandRandom& random,
                  std::vector<float>& weights) {
    float total = 0;
    for (size_t l = 0; l < layers.size(); ++l) {
        const TexGenLayer& layer = *layers[l].Layer;
        const float r = float(layer.High - layer.Low) * layer.Spread + float(random.Next()) / 32767.0f * layer.Random;
        const float mid = float(layer.Low + layer.High) / 2;
        weights[l] = std::fabs(r) < 0.01f ? 0 : std::clamp((r - std::fabs(mid - float(h))) / r, 0.0f, 1.0f);
        total += weights[l];
    }
    if (total == 0)
        return 0; // transparent black where no layer counts
    float sums[3] = {0, 0, 0};
    for (size_t l = 0; l < layers.size(); ++l) {
        const TexGenLayer& layer = *layers[l].Layer;
        const d3dx::Image& picture = layers[l].Picture;
        const int64_t px = std::max<int64_t>(0, int64_t(std::floor(float(x) * layer.TileU)) % picture.width);
        const int64_t py = std::max<int64_t>(0, int64_t(std::floor(float(y) * layer.TileV)) % picture.height);
        const uint32_t pixel = picture.at(uint32_t(px), uint32_t(py));
        for (int b = 0; b < 3; ++b)
            sums[b] += weights[l] / total * float((pixel >> (8 * b)) & 0xFF);
    }
    uint32_t out = 0xFF000000u;
    for (int b = 0; b < 3; ++b)
        out |= uint32_t(std::clamp(int32_t(sums[b]), 0, 255)) << (8 * b);
    return out;
}

} // namespace
} // namespace qx

using namespace qx;

int32_t Terrain_TexGenAddLayer(int32_t id, const char* file, int32_t low, int32_t high, float spread, float tileU,
                               float tileV, float random) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain)
        return 0;
    if (!file) {
        AddLog("LANDSCAPE TEXGEN MANAGER : You didn't specify a picture filename for this layer");
        return 0;
    }
    if (std::strlen(file) > kMaxLayerFileName) {
        AddLog("LANDSCAPE TEXGEN MANAGER : The picture filename of this layer is too long");
        return 0;
    }
    AddLog("TERRAIN TEXTURE MANAGER : Add Layer %s", file);
    terrain->TexGenLayers.push_back({file, std::max(low, 0), std::min(high, 255), spread, tileU, tileV, random});
    return int32_t(terrain->TexGenLayers.size() - 1);
}

int32_t Terrain_TexGenClearLayers(int32_t id) {
    if (TerrainSlot* terrain = TerrainById(id)) {
        AddLog("LANDSCAPE TEXGEN MANAGER : Clearing layers.");
        terrain->TexGenLayers.clear();
    }
    return 0;
}

int32_t Terrain_TexGenGenerate(int32_t id, const char* heightmap, const char* output, int32_t size) {
    TerrainSlot* terrain = TerrainById(id);
    if (!terrain || !heightmap || !output || size <= 0 || !d3dx::imageSizeAllowed(uint64_t(size), uint64_t(size))) {
        AddLog("LANDSCAPE TEXGEN MANAGER : Couldn't create the heightmap image surface. hr : %d",
               int32_t(D3DERR_INVALIDCALL));
        return 0;
    }
    d3dx::Image map;
    if (!LoadPicture(heightmap, map)) {
        AddLog("LANDSCAPE TEXGEN MANAGER : Couldn't load the heightmap. hr : %d", int32_t(D3DERR_INVALIDCALL));
        return 0;
    }
    std::vector<LoadedLayer> layers;
    for (const TexGenLayer& layer : terrain->TexGenLayers) {
        LoadedLayer loaded{&layer, {}};
        if (!LoadPicture(layer.FileName, loaded.Picture)) {
            AddLog("LANDSCAPE TEXGEN MANAGER : Couldn't load the layer file %s", layer.FileName.c_str());
            continue;
        }
        layers.push_back(std::move(loaded));
    }
    const std::vector<uint8_t> heights = ScaledHeights(map, size);
    d3dx::Image texture{uint32_t(size), uint32_t(size)};
    BandRandom random;
    std::vector<float> weights(layers.size());
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            texture.at(uint32_t(x), uint32_t(y)) =
                MixPixel(layers, x, y, heights[size_t(y) * size_t(size) + size_t(x)], random, weights);
    if (!d3dx::writeFileBytes(output, d3dx::encodeBmp(texture, true))) {
        AddLog("LANDSCAPE TEXGEN MANAGER : Couldn't save %s.", output);
        return 0;
    }
    AddLog("LANDSCAPE TEXGEN MANAGER : %s successfully created.", output);
    return 1;
}
