#include "MinimapLayout.h"

#include <array>

namespace torvane {

namespace {

// The ten rows of the land columns; eight-lot columns use the second to ninth.
constexpr std::array<int, 10> LandRows = {511, 521, 531, 541, 551, 563, 573, 583, 593, 603};
constexpr std::array<int, 6> WaterRows = {532, 542, 552, 563, 573, 583};

struct Column {
    int firstLot, lastLot, x;
    const int* rows; // the row of the column's first lot, the others follow
};

constexpr std::array<int, 2> WaterPair = {532, 583};

const std::array<Column, 12> Columns = {{
    {1, 10, 872, &LandRows[0]},
    {11, 18, 882, &LandRows[1]},
    {19, 28, 892, &LandRows[0]},
    {29, 38, 902, &LandRows[0]},
    {39, 48, 914, &LandRows[0]},
    {49, 58, 924, &LandRows[0]},
    {59, 68, 934, &LandRows[0]},
    {69, 76, 944, &LandRows[1]},
    {77, 82, 843, &WaterRows[0]},
    {83, 84, 853, &WaterPair[0]},
    {85, 86, 963, &WaterPair[0]},
    {87, 92, 973, &WaterRows[0]},
}};

// The lots with five crossroads have a wide marker.
bool wide(int lot) {
    return lot == 1 || lot == 10 || lot == 59 || lot == 68;
}

} // namespace

QRect MinimapMarker(int lot) {
    for (const Column& column : Columns)
        if (lot >= column.firstLot && lot <= column.lastLot)
            return QRect(column.x, column.rows[lot - column.firstLot], wide(lot) ? 19 : 9, 9);
    return {};
}

} // namespace torvane
