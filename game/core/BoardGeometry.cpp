#include "BoardGeometry.h"

#include <array>

namespace torvane {

namespace {

constexpr int Rows = 11;
constexpr int Columns = 15;

constexpr std::array<int, Columns> ColumnX{-361, -311, -261, -205, -155, -105, -55, 0,
                                           55,   105,  155,  205,  261,  311,  361};
constexpr std::array<int, Rows> LandRowZ{255, 205, 155, 105, 55, 0, -55, -105, -155, -205, -255};
// Water has only rows 3-9, each 5 nearer the middle line than the land row.
constexpr std::array<int, Rows> WaterRowZ{0, 0, 150, 100, 50, 0, -50, -100, -150, 0, 0};

// The board picture: the crossroads' numbers at their places, 0 for an empty place.
constexpr int Picture[Rows][Columns] = {
    {0, 0, 0, 1, 0, 21, 32, 43, 54, 65, 0, 85, 0, 0, 0},
    {0, 0, 0, 2, 12, 22, 33, 44, 55, 66, 76, 86, 0, 0, 0},
    {96, 103, 110, 3, 13, 23, 34, 45, 56, 67, 77, 87, 114, 118, 125},
    {97, 104, 111, 4, 14, 24, 35, 46, 57, 68, 78, 88, 115, 119, 126},
    {98, 105, 0, 5, 15, 25, 36, 47, 58, 69, 79, 89, 0, 120, 127},
    {99, 106, 0, 6, 16, 26, 37, 48, 59, 70, 80, 90, 0, 121, 128},
    {100, 107, 0, 7, 17, 27, 38, 49, 60, 71, 81, 91, 0, 122, 129},
    {101, 108, 112, 8, 18, 28, 39, 50, 61, 72, 82, 92, 116, 123, 130},
    {102, 109, 113, 9, 19, 29, 40, 51, 62, 73, 83, 93, 117, 124, 131},
    {0, 0, 0, 10, 20, 30, 41, 52, 63, 74, 84, 94, 0, 0, 0},
    {0, 0, 0, 11, 0, 31, 42, 53, 64, 75, 0, 95, 0, 0, 0},
};

constexpr bool isLandNumber(int kreuzung) {
    return kreuzung <= 95;
}

struct KreuzungGeometry {
    EngineVector position;
    uint8_t xMinus = 0, xPlus = 0, zPlus = 0, zMinus = 0;
};

// Steps from a place in one direction over empty places to the first crossroads.
constexpr uint8_t step(int row, int column, int dRow, int dColumn) {
    for (row += dRow, column += dColumn; row >= 0 && row < Rows && column >= 0 && column < Columns;
         row += dRow, column += dColumn)
        if (Picture[row][column] != 0)
            return static_cast<uint8_t>(Picture[row][column]);
    return 0;
}

constexpr std::array<KreuzungGeometry, 256> buildKreuzungen() {
    std::array<KreuzungGeometry, 256> table{};
    for (int number = 96; number < 256; ++number)
        table[number].position.y = WaterHeight;
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            int number = Picture[row][column];
            if (number == 0)
                continue;
            KreuzungGeometry& k = table[number];
            bool land = isLandNumber(number);
            k.position = {static_cast<float>(ColumnX[column]), land ? 0.0f : WaterHeight,
                          static_cast<float>(land ? LandRowZ[row] : WaterRowZ[row])};
            k.xMinus = step(row, column, 0, -1);
            k.xPlus = step(row, column, 0, 1);
            k.zPlus = step(row, column, -1, 0);
            k.zMinus = step(row, column, 1, 0);
        }
    }
    return table;
}

constexpr std::array<KreuzungGeometry, 256> KreuzungTable = buildKreuzungen();

// Lots field column by field column from the smallest x, each from the top down.
struct LotColumn {
    int first, last, x;
    std::array<int, 10> z;
};

constexpr std::array<LotColumn, 15> LotColumns{{
    {1, 1, -155, {230}},
    {2, 9, -180, {180, 130, 80, 30, -30, -80, -130, -180}},
    {10, 10, -155, {-230}},
    {11, 18, -130, {180, 130, 80, 30, -30, -80, -130, -180}},
    {19, 28, -80, {230, 180, 130, 80, 30, -30, -80, -130, -180, -230}},
    {29, 38, -30, {230, 180, 130, 80, 30, -30, -80, -130, -180, -230}},
    {39, 48, 30, {230, 180, 130, 80, 30, -30, -80, -130, -180, -230}},
    {49, 58, 80, {230, 180, 130, 80, 30, -30, -80, -130, -180, -230}},
    {59, 59, 155, {230}},
    {60, 67, 130, {180, 130, 80, 30, -30, -80, -130, -180}},
    {68, 68, 155, {-230}},
    {69, 76, 180, {180, 130, 80, 30, -30, -80, -130, -180}},
    {77, 82, -336, {125, 75, 25, -25, -75, -125}},
    {83, 84, -286, {125, -125}},
    {85, 86, 286, {125, -125}},
}};
constexpr LotColumn LastLotColumn{87, 92, 336, {125, 75, 25, -25, -75, -125}};

struct LotGeometry {
    EngineVector position;
    std::array<uint8_t, 5> kreuzungen{};
    uint8_t count = 0;
};

// The crossroads of lot n, by the lot's field column.
constexpr LotGeometry lotKreuzungen(int n) {
    auto four = [](int a, int b, int c, int d) {
        LotGeometry g;
        g.kreuzungen = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                        static_cast<uint8_t>(d), 0};
        g.count = 4;
        return g;
    };
    auto five = [](int a, int b, int c, int d, int e) {
        LotGeometry g;
        g.kreuzungen = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c),
                        static_cast<uint8_t>(d), static_cast<uint8_t>(e)};
        g.count = 5;
        return g;
    };
    if (n == 1)
        return five(1, 2, 12, 21, 22);
    if (n <= 9)
        return four(n, n + 1, n + 10, n + 11);
    if (n == 10)
        return five(10, 11, 20, 30, 31);
    if (n <= 18)
        return four(n + 1, n + 2, n + 11, n + 12);
    if (n <= 28)
        return four(n + 2, n + 3, n + 13, n + 14);
    if (n <= 38)
        return four(n + 3, n + 4, n + 14, n + 15);
    if (n <= 48)
        return four(n + 4, n + 5, n + 15, n + 16);
    if (n <= 58)
        return four(n + 5, n + 6, n + 16, n + 17);
    if (n == 59)
        return five(65, 66, 76, 85, 86);
    if (n <= 67)
        return four(n + 6, n + 7, n + 16, n + 17);
    if (n == 68)
        return five(74, 75, 84, 94, 95);
    if (n <= 76)
        return four(n + 7, n + 8, n + 17, n + 18);
    if (n <= 82)
        return four(n + 19, n + 20, n + 26, n + 27);
    if (n == 83)
        return four(103, 104, 110, 111);
    if (n == 84)
        return four(108, 109, 112, 113);
    if (n == 85)
        return four(114, 115, 118, 119);
    if (n == 86)
        return four(116, 117, 123, 124);
    return four(n + 31, n + 32, n + 38, n + 39);
}

constexpr std::array<LotGeometry, 256> buildLots() {
    std::array<LotGeometry, 256> table{};
    for (int number = 77; number < 256; ++number)
        table[number].position.y = WaterHeight;
    auto place = [&table](const LotColumn& column) {
        for (int n = column.first; n <= column.last; ++n) {
            LotGeometry g = lotKreuzungen(n);
            g.position = {static_cast<float>(column.x), n <= 76 ? 0.0f : WaterHeight,
                          static_cast<float>(column.z[n - column.first])};
            table[n] = g;
        }
    };
    for (const LotColumn& column : LotColumns)
        place(column);
    place(LastLotColumn);
    return table;
}

constexpr std::array<LotGeometry, 256> LotTable = buildLots();

} // namespace

EngineVector GetBauplatzPosition(uint8_t Bauplatz) {
    return LotTable[Bauplatz].position;
}

EngineVector GetKreuzungPosition(uint8_t Kreuzung) {
    return KreuzungTable[Kreuzung].position;
}

uint8_t GetKreuzungXMinus(uint8_t Kreuzung) {
    return KreuzungTable[Kreuzung].xMinus;
}

uint8_t GetKreuzungXPlus(uint8_t Kreuzung) {
    return KreuzungTable[Kreuzung].xPlus;
}

uint8_t GetKreuzungZPlus(uint8_t Kreuzung) {
    return KreuzungTable[Kreuzung].zPlus;
}

uint8_t GetKreuzungZMinus(uint8_t Kreuzung) {
    return KreuzungTable[Kreuzung].zMinus;
}

std::span<const uint8_t> GetBauplatzKreuzungen(uint8_t Bauplatz) {
    const LotGeometry& lot = LotTable[Bauplatz];
    return {lot.kreuzungen.data(), lot.count};
}

} // namespace torvane
