/*
 * Checks the board's fixed geometry: where crossroads and lots stand, which crossroads a road
 * reaches in each direction, and which crossroads ring a lot. Small tables of cases pin single
 * values first. The later tests then start from the positions alone, work out numbering,
 * neighbours and lot outlines again, and compare these with the lookups. The position tables are
 * therefore the base on which the other checks rest. Crossroads 1 to 95 and lots 1 to 76 are on
 * land, higher numbers are on water, and 0 stands for no crossroads.
 */
#include "BoardGeometry.h"
#include "Board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace torvane {
namespace {

struct PositionCase {
    int number;
    float x, y, z;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; otherwise a failing case is printed as raw bytes.
void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << "number " << c.number;
}

class KreuzungPositions : public testing::TestWithParam<PositionCase> {};
TEST_P(KreuzungPositions, StandOnThePicture) {
    const auto& c = GetParam();
    EXPECT_EQ(GetKreuzungPosition(c.number), (EngineVector{c.x, c.y, c.z}));
}
// The last three cases are off the board: 0 gives the origin at land height, 132 and 255 give it
// at water height. Crossroads 48 really stands at the origin, so a zero position does not prove
// that a number is invalid.
INSTANTIATE_TEST_SUITE_P(
    Board, KreuzungPositions,
    testing::Values(PositionCase{1, -205, 0, 255}, PositionCase{48, 0, 0, 0},
                    PositionCase{12, -155, 0, 205}, PositionCase{95, 205, 0, -255},
                    PositionCase{96, -361, -10.2f, 150}, PositionCase{112, -261, -10.2f, -100},
                    PositionCase{131, 361, -10.2f, -150}, PositionCase{0, 0, 0, 0},
                    PositionCase{132, 0, -10.2f, 0}, PositionCase{255, 0, -10.2f, 0}));

class BauplatzPositions : public testing::TestWithParam<PositionCase> {};
TEST_P(BauplatzPositions, StandInTheirFields) {
    const auto& c = GetParam();
    EXPECT_EQ(GetBauplatzPosition(c.number), (EngineVector{c.x, c.y, c.z}));
}
// Lots 76 and 77 sit on either side of the change from land to water. Lot 1 is centred on x -155,
// halfway between crossroads 1 at -205 and crossroads 21 at -105, because it is twice as wide as
// an ordinary lot.
INSTANTIATE_TEST_SUITE_P(
    Board, BauplatzPositions,
    testing::Values(PositionCase{1, -155, 0, 230}, PositionCase{5, -180, 0, 30},
                    PositionCase{10, -155, 0, -230}, PositionCase{39, 30, 0, 230},
                    PositionCase{59, 155, 0, 230}, PositionCase{68, 155, 0, -230},
                    PositionCase{76, 180, 0, -180}, PositionCase{77, -336, -10.2f, 125},
                    PositionCase{84, -286, -10.2f, -125}, PositionCase{92, 336, -10.2f, -125},
                    PositionCase{0, 0, 0, 0}, PositionCase{93, 0, -10.2f, 0}));

// Holding the lookup as a function pointer lets one suite cover all four directions. An expected
// value of 0 means that no road leaves that way.
struct NeighbourCase {
    uint8_t (*look)(uint8_t);
    int from, to;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.from << " to " << c.to;
}

class Neighbours : public testing::TestWithParam<NeighbourCase> {};
TEST_P(Neighbours, FollowTheRoads) {
    EXPECT_EQ(GetParam().look(GetParam().from), GetParam().to);
}
// Some cases are read both ways, such as 1 to 21 and back, and 5 to 105 and back across the coast.
// Crossroads 12 is the top of its column, so going up from 13 ends there.
INSTANTIATE_TEST_SUITE_P(
    Board, Neighbours,
    testing::Values(NeighbourCase{GetKreuzungXPlus, 1, 21}, NeighbourCase{GetKreuzungXMinus, 21, 1},
                    NeighbourCase{GetKreuzungZPlus, 12, 0}, NeighbourCase{GetKreuzungZPlus, 13, 12},
                    NeighbourCase{GetKreuzungZMinus, 111, 112},
                    NeighbourCase{GetKreuzungXMinus, 5, 105},
                    NeighbourCase{GetKreuzungXMinus, 3, 110},
                    NeighbourCase{GetKreuzungXMinus, 2, 0}, NeighbourCase{GetKreuzungXPlus, 105, 5},
                    NeighbourCase{GetKreuzungXPlus, 89, 120},
                    NeighbourCase{GetKreuzungXPlus, 85, 0}, NeighbourCase{GetKreuzungZMinus, 11, 0},
                    NeighbourCase{GetKreuzungXPlus, 131, 0}));

using Look = uint8_t (*)(uint8_t);
const Look AllDirections[] = {GetKreuzungXMinus, GetKreuzungXPlus, GetKreuzungZPlus,
                              GetKreuzungZMinus};

// Because 0 itself has no neighbours, following a missing road further stays at 0.
TEST(BoardGeometry, NumbersOffTheBoardHaveNoNeighbours) {
    for (int number : {0, 132, 200, 255})
        for (Look look : AllDirections)
            EXPECT_EQ(look(number), 0) << number;
}

// The row of the picture a crossroads stands in, from its z alone.
int rowOf(const EngineVector& p) {
    // Height picks the row table, since land and water crossroads of one row differ slightly in z.
    const bool water = p.y < 0;
    const int z = static_cast<int>(p.z);
    // The index is the row, counted from the top. Land z 155 and water z 150 both give row 2,
    // which lets crossroads 3 and 110 count as standing in one row.
    const std::vector<int> land{255, 205, 155, 105, 55, 0, -55, -105, -155, -205, -255};
    // Water has rows 2 to 8 only; the zeros at both ends are padding that keeps the indexes in
    // step with the land table.
    const std::vector<int> sea{0, 0, 150, 100, 50, 0, -50, -100, -150, 0, 0};
    // The range check keeps the padding from matching. Without it a water crossroads at z 0 would
    // be reported in row 0 instead of row 5.
    for (int row = 0; row < 11; ++row)
        if ((water ? sea[row] : land[row]) == z && (!water || (row >= 2 && row <= 8)))
            return row;
    // A z that is in neither table gives -1, which the numbering test rejects for every
    // crossroads.
    return -1;
}

TEST(BoardGeometry, NumberedColumnByColumnLandFirstTopDown) {
    std::vector<std::pair<std::tuple<bool, float, float>, int>> order;
    for (int k = 1; k <= KreuzungCount; ++k) {
        EngineVector p = GetKreuzungPosition(k);
        EXPECT_EQ(p.y, k <= 95 ? 0.0f : WaterHeight) << k;
        EXPECT_NE(rowOf(p), -1) << k;
        // The key sorts land before water because false precedes true, then by rising x, then by
        // falling z through the minus sign. Crossroads 1 at x -205, z 255 gets (false, -205, -255)
        // and comes first.
        order.push_back({{k > 95, p.x, -p.z}, k});
    }
    std::sort(order.begin(), order.end());
    // After sorting, the number at index i has to be i + 1, so a gap or a swap in the numbering
    // shows up here.
    for (int i = 0; i < KreuzungCount; ++i)
        EXPECT_EQ(order[i].second, i + 1);
}

// Neighbours worked out from the positions: the nearest crossroads in the same row or column.
int nearest(int from, int dx, int dz) {
    // One of dx and dz is 0 and the other is 1 or -1, giving the axis and the direction to search.
    const EngineVector a = GetKreuzungPosition(from);
    // Stays 0 when nothing lies that way, matching what the lookups return.
    int best = 0;
    float bestDistance = 1e9f;
    for (int k = 1; k <= KreuzungCount; ++k) {
        const EngineVector b = GetKreuzungPosition(k);
        float distance;
        if (dx != 0) {
            // The product is positive only for crossroads ahead, so those behind and the start
            // itself drop out. From 1 to 21 with dx 1 it is (-105 + 205) * 1 = 100, which passes.
            if (rowOf(b) != rowOf(a) || (b.x - a.x) * dx <= 0)
                continue;
            distance = std::abs(b.x - a.x);
        } else {
            // Columns need an exactly equal x; rows are compared by index instead because of the
            // land and water offset.
            if (b.x != a.x || (b.z - a.z) * dz <= 0)
                continue;
            distance = std::abs(b.z - a.z);
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

TEST(BoardGeometry, RoadsJoinTheNearestCrossroadsBothWays) {
    for (int k = 1; k <= KreuzungCount; ++k) {
        EXPECT_EQ(GetKreuzungXMinus(k), nearest(k, -1, 0)) << k;
        EXPECT_EQ(GetKreuzungXPlus(k), nearest(k, 1, 0)) << k;
        EXPECT_EQ(GetKreuzungZPlus(k), nearest(k, 0, 1)) << k;
        EXPECT_EQ(GetKreuzungZMinus(k), nearest(k, 0, -1)) << k;
        // Skips 0, because a missing road has no way back: the lookup on 0 would return 0 and not
        // k.
        if (int b = GetKreuzungXPlus(k)) {
            EXPECT_EQ(GetKreuzungXMinus(b), k);
        }
        if (int b = GetKreuzungZMinus(k)) {
            EXPECT_EQ(GetKreuzungZPlus(b), k);
        }
    }
}

TEST(BoardGeometry, RoadCountsAndDegrees) {
    std::set<std::pair<int, int>> roads;
    std::map<int, int> degreeCount;
    std::vector<int> twoWay;
    for (int k = 1; k <= KreuzungCount; ++k) {
        int degree = 0;
        for (Look look : AllDirections) {
            if (int b = look(k)) {
                ++degree;
                // Putting the smaller number first makes both ends of a road produce the same
                // pair, so 1 to 21 and 21 to 1 are stored once.
                roads.insert({std::min(k, b), std::max(k, b)});
            }
        }
        ++degreeCount[degree];
        if (degree == 2)
            twoWay.push_back(k);
    }
    EXPECT_EQ(roads.size(), 236u);
    // The degrees agree with the road count: 8 * 2 + 36 * 3 + 87 * 4 = 472, twice 236, as each
    // road is met from both ends.
    EXPECT_EQ(degreeCount, (std::map<int, int>{{2, 8}, {3, 36}, {4, 87}}));
    // These are the corners of the board, in rising order because the loop runs upwards.
    EXPECT_EQ(twoWay, (std::vector<int>{1, 11, 85, 95, 96, 102, 125, 131}));

    std::set<std::pair<int, int>> landToWater, long100, long200;
    for (auto [a, b] : roads) {
        const EngineVector pa = GetKreuzungPosition(a), pb = GetKreuzungPosition(b);
        // True when exactly one end is on land. Such roads are taken out first, so the length
        // checks below see land roads and water roads only.
        if ((a <= 95) != (b <= 95))
            landToWater.insert({a, b});
        else if (std::abs(pa.x - pb.x) + std::abs(pa.z - pb.z) == 100)
            long100.insert({a, b});
        else if (std::abs(pa.x - pb.x) + std::abs(pa.z - pb.z) == 200)
            long200.insert({a, b});
    }
    EXPECT_EQ(landToWater, (std::set<std::pair<int, int>>{{3, 110},
                                                          {4, 111},
                                                          {8, 112},
                                                          {9, 113},
                                                          {5, 105},
                                                          {6, 106},
                                                          {7, 107},
                                                          {87, 114},
                                                          {88, 115},
                                                          {92, 116},
                                                          {93, 117},
                                                          {89, 120},
                                                          {90, 121},
                                                          {91, 122}}));
    // A gap of 100 arises where the column between is shorter: crossroads 12 starts at z 205, so
    // the top row runs straight from 1 to 21.
    EXPECT_EQ(long100, (std::set<std::pair<int, int>>{{1, 21}, {11, 31}, {65, 85}, {75, 95}}));
    // On the water, 111 at z 100 joins 112 at z -100 with no crossroads between them.
    EXPECT_EQ(long200, (std::set<std::pair<int, int>>{{111, 112}, {115, 116}}));
}

TEST(BoardGeometry, EveryLotIsRingedByItsOwnCrossroads) {
    std::set<std::vector<uint8_t>> seen;
    for (int lot = 1; lot <= BauplatzCount; ++lot) {
        auto corners = GetBauplatzKreuzungen(lot);
        // These four lots are 100 wide and have a fifth crossroads in the middle of one long side.
        const bool merged = lot == 1 || lot == 10 || lot == 59 || lot == 68;
        ASSERT_EQ(corners.size(), merged ? 5u : 4u) << lot;
        // The insert reports false when an earlier lot already had the same list of crossroads.
        EXPECT_TRUE(seen.insert({corners.begin(), corners.end()}).second) << lot;

        const EngineVector p = GetBauplatzPosition(lot);
        EXPECT_EQ(p.y, lot <= 76 ? 0.0f : WaterHeight) << lot;
        // The limits start far outside the board, so the first corner replaces them all.
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
        for (uint8_t k : corners) {
            EXPECT_EQ(k <= 95, lot <= 76) << "lot " << lot << " crossroads " << int(k);
            const EngineVector c = GetKreuzungPosition(k);
            minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
            minZ = std::min(minZ, c.z), maxZ = std::max(maxZ, c.z);
        }
        EXPECT_TRUE(p.x > minX && p.x < maxX && p.z > minZ && p.z < maxZ) << lot;
        // The limit is 55 rather than 50 because the land rows next to z 0 are 55 away from it.
        EXPECT_LE(maxX - minX, merged ? 100 : 55) << lot;
        EXPECT_LE(maxZ - minZ, 55) << lot;
        // The field holds no crossroads of its kind but its own.
        int inside = 0;
        // The bounds are inclusive, so the corners count themselves; a larger total would mean
        // that the lot spans a foreign crossroads.
        for (int k = 1; k <= KreuzungCount; ++k) {
            const EngineVector c = GetKreuzungPosition(k);
            if ((k <= 95) == (lot <= 76) && c.x >= minX && c.x <= maxX && c.z >= minZ &&
                c.z <= maxZ)
                ++inside;
        }
        EXPECT_EQ(inside, static_cast<int>(corners.size())) << lot;
    }
    // Begin and end come from two separate calls, which relies on both results viewing the same
    // stored list.
    EXPECT_EQ(
        std::vector<uint8_t>(GetBauplatzKreuzungen(2).begin(), GetBauplatzKreuzungen(2).end()),
        (std::vector<uint8_t>{2, 3, 12, 13}));
    EXPECT_EQ(
        std::vector<uint8_t>(GetBauplatzKreuzungen(77).begin(), GetBauplatzKreuzungen(77).end()),
        (std::vector<uint8_t>{96, 97, 103, 104}));
    EXPECT_TRUE(GetBauplatzKreuzungen(0).empty());
    EXPECT_TRUE(GetBauplatzKreuzungen(255).empty());
}

} // namespace
} // namespace torvane
