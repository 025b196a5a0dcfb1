/*
 * Looks up player colours in two tables of packed numbers and fills engine vectors. Both lookups
 * check the index against their table first, so a player above 4 gives an empty optional instead
 * of a read past the end.
 */
#include "PlayerColors.h"

#include <array>

namespace torvane {

namespace {

// Red sits in the low byte: rgb(255, 255, 0) gives 255 + 65280 = 65535.
constexpr int32_t rgb(int32_t red, int32_t green, int32_t blue) {
    return red + 256 * green + 65536 * blue;
}

constexpr std::array<int32_t, 5> Bright{rgb(192, 192, 192), rgb(255, 0, 0), rgb(0, 255, 0),
                                        rgb(0, 0, 255), rgb(255, 255, 0)};
constexpr std::array<int32_t, 5> Dark{rgb(96, 96, 96), rgb(127, 0, 0), rgb(0, 127, 0),
                                      rgb(0, 0, 127), rgb(127, 127, 0)};

} // namespace

std::optional<int32_t> GetPlayerColor(uint8_t player) {
    if (player >= Bright.size())
        return std::nullopt;
    return Bright[player];
}

std::optional<int32_t> GetPlayerColorDark(uint8_t player) {
    if (player >= Dark.size())
        return std::nullopt;
    return Dark[player];
}

EngineVector MakeVector(float x, float y, float z) {
    return {x, y, z};
}

} // namespace torvane
