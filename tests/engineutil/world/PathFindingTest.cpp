// Shortest paths on node graphs and A* walks on cost grids.
#include "world/PathFinding.h"

#include "device/Log.h"
#include "device/QxDevice.h"

#include "Image.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

struct Link {
    int32_t From, To;
    float Cost;
};

std::vector<AIGraphNodeRecord> Graph(int32_t nodes, std::initializer_list<Link> bothWays) {
    std::vector<AIGraphNodeRecord> records(size_t(nodes), AIGraphNodeRecord{});
    auto add = [&](int32_t from, int32_t to, float cost) {
        AIGraphNodeRecord& r = records[size_t(from)];
        r.Links[r.LinkCount] = to;
        r.LinkCosts[r.LinkCount++] = cost;
    };
    for (Link l : bothWays) {
        add(l.From, l.To, l.Cost);
        add(l.To, l.From, l.Cost);
    }
    return records;
}

class PathFinding : public ::testing::Test {
protected:
    void TearDown() override { qx::ReleasePathFinding(); }
};

TEST_F(PathFinding, GraphSearchWalksBackTheCheapestLinks) {
    ASSERT_EQ(AI_Create(2), 1);
    auto abc = Graph(4, {{0, 1, 1}, {1, 2, 1}, {0, 2, 5}}); // node 3 stands alone
    ASSERT_EQ(AI_AddGraph(2, abc.data(), 4), 1);
    int32_t ids[4] = {-7, -7, -7, -7}, count = -1;
    ASSERT_EQ(AI_CheckPath(2, 0, 2, ids, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);

    ids[0] = -7;
    EXPECT_EQ(AI_CheckPath(2, 1, 1, ids, &count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids[0], -7);

    // An unreachable goal fails at once instead of spinning for a second.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AI_CheckPath(2, 0, 3, ids, &count), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(PathFinding, GraphInputIsChecked) {
    EXPECT_EQ(AI_Create(-1), 0);
    auto good = Graph(2, {{0, 1, 1}});
    EXPECT_EQ(AI_AddGraph(0, good.data(), 2), 0); // never created
    ASSERT_EQ(AI_Create(0), 1);
    auto tooMany = good, badTarget = good;
    tooMany[0].LinkCount = 129;
    badTarget[1].Links[0] = 2;
    EXPECT_EQ(AI_AddGraph(0, tooMany.data(), 2), 0);
    EXPECT_EQ(AI_AddGraph(0, badTarget.data(), 2), 0);
    ASSERT_EQ(AI_AddGraph(0, good.data(), 2), 1);
    int32_t ids[2], count;
    EXPECT_EQ(AI_CheckPath(0, 0, 2, ids, &count), 0);
    EXPECT_EQ(AI_CheckPath(0, -1, 1, ids, &count), 0);
    EXPECT_EQ(AI_Unload(5), 0);
    EXPECT_EQ(AI_Unload(0), 1);
    EXPECT_EQ(AI_CheckPath(0, 0, 1, ids, &count), 0);
}

using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells Walk(int32_t id, int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    std::vector<int32_t> xs(301), ys(301);
    const int32_t n = AStar_FindPath(id, sx, sy, gx, gy, xs.data(), ys.data());
    Cells cells;
    for (int32_t i = 0; i < n; ++i)
        cells.emplace_back(xs[size_t(i)], ys[size_t(i)]);
    return cells;
}

TEST_F(PathFinding, AStarWalksBackFromTheGoal) {
    std::vector<int32_t> costs(100, 0);
    ASSERT_EQ(AStar_Init(3, 10, costs.data()), 1);
    struct Case {
        const char* Name;
        int32_t Blocked;
        int32_t Sx, Sy, Gx, Gy;
        Cells Expected;
    };
    const Case cases[] = {
        {"straight", -1, 0, 0, 3, 0, {{3, 0}, {2, 0}, {1, 0}, {0, 0}}},
        // Ties go to the first neighbour in column-then-row order.
        {"diagonal", -1, 0, 0, 2, 2, {{2, 2}, {1, 1}, {0, 0}}},
        {"blocked goal", 0 * 10 + 3, 0, 0, 3, 0, {}},
        {"start is goal", -1, 4, 4, 4, 4, {}},
    };
    for (const Case& c : cases) {
        std::fill(costs.begin(), costs.end(), 0);
        if (c.Blocked >= 0)
            costs[size_t(c.Blocked)] = -1;
        EXPECT_EQ(Walk(3, c.Sx, c.Sy, c.Gx, c.Gy), c.Expected) << c.Name;
    }
    // A wall cell between start and goal is stepped around.
    std::fill(costs.begin(), costs.end(), 0);
    costs[1 * 10 + 1] = -1;
    Cells around = Walk(3, 0, 1, 2, 1);
    ASSERT_EQ(around.size(), 3u);
    EXPECT_EQ(around.back(), std::make_pair(0, 1));
    EXPECT_NE(around[1], std::make_pair(1, 1));
    EXPECT_TRUE(Walk(3, -1, 0, 3, 0).empty());
    EXPECT_TRUE(Walk(10, 0, 0, 3, 0).empty());
    EXPECT_TRUE(Walk(4, 0, 0, 3, 0).empty()); // never set up
}

TEST_F(PathFinding, LongPathsStopAfterThreeHundredCells) {
    std::vector<int32_t> costs(400 * 400, 0);
    ASSERT_EQ(AStar_Init(0, 400, costs.data()), 1);
    Cells walked = Walk(0, 0, 0, 399, 0);
    ASSERT_EQ(walked.size(), 301u);
    EXPECT_EQ(walked.front(), std::make_pair(399, 0));
    EXPECT_NE(walked.back(), std::make_pair(0, 0));
}

TEST_F(PathFinding, GridPicturesLoadAndDrawIntoTheLogFolder) {
    torvane::test::TempProgramFolder folder;
    qx::TheLog = qx::LogState{};
    StartLog((folder / "log.txt").string().c_str());
    d3dx::Image picture(4, 4, 0xFF0000C8u);
    picture.at(1, 2) = 0xFFFF0000u;
    picture.at(2, 2) = 0xFF7F10C8u;
    auto bytes = d3dx::encodeBmp(picture, false);
    folder.write("grid.bmp", std::string(bytes.begin(), bytes.end()));
    std::vector<int32_t> costs(16, 9);
    ASSERT_EQ(AStar_Init(1, 4, costs.data()), 1);
    ASSERT_EQ(AStar_Load(1, (folder / "grid.bmp").string().c_str()), 1);
    EXPECT_EQ(costs[2 * 4 + 1], -1);
    EXPECT_EQ(costs[2 * 4 + 2], 200);
    EXPECT_EQ(costs[0], 200);
    ASSERT_EQ(AStar_Draw(1), 1);
    ASSERT_TRUE(folder.exists("path.bmp"));
    d3dx::Image drawn;
    std::string written = folder.read("path.bmp");
    ASSERT_TRUE(d3dx::decodeImage({reinterpret_cast<const uint8_t*>(written.data()), written.size()}, drawn));
    EXPECT_EQ(drawn.at(1, 2), 0xFFFF0000u);
    EXPECT_EQ(drawn.at(0, 0), 0xFFC8C8C8u);
    qx::TheLog = qx::LogState{};
}

} // namespace
