#include "world/PathFinding.h"

#include "device/DebugFiles.h"

#include "Image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qx {
namespace {

constexpr float kUnreached = 999999.0f;
constexpr float kSelectable = 100000000.0f;
constexpr int32_t kMaxGraphId = 65535;
constexpr int32_t kGridCount = 10;
constexpr int32_t kMaxGridSide = 4096;
constexpr int32_t kMaxWalkBack = 300; // cells appended after the goal

struct AINode {
    float Cost = -1;
    int32_t Links[128] = {};
    float LinkCosts[128] = {};
    int32_t LinkCount = 0;
    int32_t VisitOrder = -1;
    float Tentative = kUnreached;
};

struct AIGraph {
    bool Used = false;
    std::vector<AINode> Nodes;
};

struct HeapEntry {
    int32_t X, Y;
    int64_t Priority;
};

struct AStarGrid {
    int32_t* Costs = nullptr; // the caller's array, Size x Size
    int32_t Size = 0;
    std::vector<HeapEntry> Heap; // from position 1; grows as needed
    std::vector<int64_t> GCost;  // 0: not reached yet
};

std::vector<AIGraph> graphs;
AStarGrid grids[kGridCount];

AIGraph* GraphById(int32_t id) {
    return id >= 0 && size_t(id) < graphs.size() && graphs[size_t(id)].Used ? &graphs[size_t(id)] : nullptr;
}

AStarGrid* GridById(int32_t id) {
    return id >= 0 && id < kGridCount && grids[id].Costs && grids[id].Size > 0 ? &grids[id] : nullptr;
}

void Push(AStarGrid& grid, int32_t x, int32_t y, int64_t priority) {
    grid.Heap.push_back({x, y, priority});
    size_t at = grid.Heap.size() - 1;
    while (at > 1 && grid.Heap[at / 2].Priority > grid.Heap[at].Priority) {
        std::swap(grid.Heap[at / 2], grid.Heap[at]);
        at /= 2;
    }
}

HeapEntry Pop(AStarGrid& grid) {
    HeapEntry top = grid.Heap[1];
    grid.Heap[1] = grid.Heap.back();
    grid.Heap.pop_back();
    const size_t count = grid.Heap.size() - 1;
    size_t at = 1;
    while (2 * at <= count) {
        size_t child = 2 * at;
        if (child + 1 <= count && grid.Heap[child + 1].Priority < grid.Heap[child].Priority)
            ++child;
        if (grid.Heap[child].Priority > grid.Heap[at].Priority)
            break;
        std::swap(grid.Heap[child], grid.Heap[at]);
        at = child;
    }
    return top;
}

bool Inside(const AStarGrid& grid, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < grid.Size && y < grid.Size;
}

size_t CellIndex(const AStarGrid& grid, int32_t x, int32_t y) {
    return size_t(y) * size_t(grid.Size) + size_t(x);
}

void Search(AStarGrid& grid, int32_t sx, int32_t sy, int32_t gx, int32_t gy) {
    grid.GCost.assign(size_t(grid.Size) * size_t(grid.Size), 0);
    grid.Heap.assign(1, HeapEntry{0, 0, 0});
    grid.GCost[CellIndex(grid, sx, sy)] = 1;
    Push(grid, sx, sy, std::abs(gx - sx) + std::abs(gy - sy));
    while (grid.Heap.size() > 1) {
        const HeapEntry c = Pop(grid);
        const size_t from = CellIndex(grid, c.X, c.Y);
        for (int32_t i = c.X - 1; i <= c.X + 1; ++i)
            for (int32_t j = c.Y - 1; j <= c.Y + 1; ++j) {
                if (!Inside(grid, i, j) || (i == c.X && j == c.Y) || grid.Costs[CellIndex(grid, i, j)] == -1)
                    continue;
                const int64_t g = grid.GCost[from] + grid.Costs[from] + std::abs(i - c.X) + std::abs(j - c.Y);
                int64_t& known = grid.GCost[CellIndex(grid, i, j)];
                if (known != 0 && known <= g)
                    continue;
                known = g;
                Push(grid, i, j, g + std::abs(gx - i) + std::abs(gy - j));
                if (i == gx && j == gy)
                    return;
            }
    }
}

} // namespace

void ReleasePathFinding() {
    graphs.clear();
    for (AStarGrid& grid : grids)
        grid = {};
}

} // namespace qx

using namespace qx;

int32_t AI_Create(int32_t id) {
    if (id < 0 || id > kMaxGraphId)
        return 0;
    if (size_t(id) >= graphs.size())
        graphs.resize(size_t(id) + 1);
    graphs[size_t(id)] = {true, {}};
    return 1;
}

int32_t AI_Unload(int32_t id) {
    if (id < 0 || size_t(id) >= graphs.size())
        return 0;
    graphs[size_t(id)] = {};
    return 1;
}

int32_t AI_UnloadAll() {
    graphs.clear();
    return 1;
}

int32_t AI_AddGraph(int32_t id, const AIGraphNodeRecord* nodes, int32_t count) {
    AIGraph* graph = GraphById(id);
    if (!graph || !nodes || count <= 0)
        return 0;
    // Every link count and target is checked before anything is replaced.
    for (int32_t i = 0; i < count; ++i) {
        if (nodes[i].LinkCount < 0 || nodes[i].LinkCount > 128)
            return 0;
        for (int32_t j = 0; j < nodes[i].LinkCount; ++j)
            if (nodes[i].Links[j] < 0 || nodes[i].Links[j] >= count)
                return 0;
    }
    graph->Nodes.assign(size_t(count), AINode{});
    for (int32_t i = 0; i < count; ++i) {
        AINode& node = graph->Nodes[size_t(i)];
        node.LinkCount = nodes[i].LinkCount;
        for (int32_t j = 0; j < node.LinkCount; ++j) {
            node.Links[j] = nodes[i].Links[j];
            node.LinkCosts[j] = nodes[i].LinkCosts[j];
        }
    }
    return 1;
}

int32_t AI_CheckPath(int32_t id, int32_t start, int32_t goal, int32_t* ids, int32_t* count) {
    AIGraph* graph = GraphById(id);
    if (!graph || !count)
        return 0;
    *count = 0;
    std::vector<AINode>& nodes = graph->Nodes;
    const int32_t total = int32_t(nodes.size());
    if (start < 0 || goal < 0 || start >= total || goal >= total)
        return 0;
    for (AINode& node : nodes) {
        node.Tentative = kUnreached;
        node.Cost = -1;
        node.VisitOrder = -1;
    }
    int32_t current = start, order = 1;
    nodes[size_t(start)].Cost = nodes[size_t(start)].Tentative = 0;
    nodes[size_t(start)].VisitOrder = 1;
    while (current != goal) {
        const AINode& here = nodes[size_t(current)];
        for (int32_t l = 0; l < here.LinkCount; ++l) {
            AINode& target = nodes[size_t(here.Links[l])];
            target.Tentative = std::min(target.Tentative, here.Cost + here.LinkCosts[l]);
        }
        int32_t next = -1;
        for (int32_t i = 0; i < total; ++i) {
            const AINode& node = nodes[size_t(i)];
            if (node.VisitOrder == -1 && node.Tentative >= 0 && node.Tentative < kSelectable &&
                (next < 0 || node.Tentative < nodes[size_t(next)].Tentative))
                next = i;
        }
        if (next < 0)
            return 0;
        nodes[size_t(next)].Cost = nodes[size_t(next)].Tentative;
        nodes[size_t(next)].VisitOrder = ++order;
        current = next;
    }
    // Walk back; a step that finds no qualifying link, or more steps than nodes, fails at once.
    std::vector<int32_t> path;
    while (current != start) {
        const AINode& here = nodes[size_t(current)];
        int32_t previous = -1;
        for (int32_t l = 0; l < here.LinkCount && previous < 0; ++l) {
            const AINode& target = nodes[size_t(here.Links[l])];
            if (target.VisitOrder >= 0 && std::fabs(here.Cost - target.Cost - here.LinkCosts[l]) < 1.0f)
                previous = here.Links[l];
        }
        if (previous < 0 || int32_t(path.size()) >= total) {
            *count = int32_t(path.size());
            return 0;
        }
        path.push_back(previous);
        current = previous;
    }
    *count = int32_t(path.size());
    if (ids)
        for (size_t k = 0; k < path.size(); ++k)
            ids[k] = path[path.size() - 1 - k];
    return 1;
}

int32_t AStar_Init(int32_t id, int32_t size, int32_t* costs) {
    if (id < 0 || id >= kGridCount || size <= 0 || size > kMaxGridSide || !costs)
        return 0;
    grids[id] = {};
    grids[id].Costs = costs;
    grids[id].Size = size;
    grids[id].GCost.assign(size_t(size) * size_t(size), 0);
    return 1;
}

int32_t AStar_Load(int32_t id, const char* file) {
    AStarGrid* grid = GridById(id);
    d3dx::Bytes bytes;
    d3dx::Image image;
    if (!grid || !file || !d3dx::readFileBytes(file, bytes) || !d3dx::decodeImage(bytes, image))
        return 0;
    // Unscaled: the picture's pixels inside the grid; the rest of the grid stays as it was.
    for (int32_t y = 0; y < grid->Size && uint32_t(y) < image.height; ++y)
        for (int32_t x = 0; x < grid->Size && uint32_t(x) < image.width; ++x) {
            const uint32_t pixel = image.at(uint32_t(x), uint32_t(y));
            grid->Costs[CellIndex(*grid, x, y)] = pixel == 0xFFFF0000u ? -1 : int32_t(pixel & 0xFF);
        }
    return 1;
}

int32_t AStar_Draw(int32_t id) {
    AStarGrid* grid = GridById(id);
    if (!grid)
        return 0;
    d3dx::Image image(uint32_t(grid->Size), uint32_t(grid->Size));
    for (int32_t y = 0; y < grid->Size; ++y)
        for (int32_t x = 0; x < grid->Size; ++x) {
            const int32_t cost = grid->Costs[CellIndex(*grid, x, y)];
            const uint32_t grey = uint32_t(cost) & 0xFF;
            image.at(uint32_t(x), uint32_t(y)) = cost == -1 ? 0xFFFF0000u : 0xFF000000u | grey * 0x010101u;
        }
    return d3dx::writeFileBytes(DebugFilePath("path.bmp"), d3dx::encodeBmp(image, false)) ? 1 : 0;
}

int32_t AStar_FindPath(int32_t id, int32_t sx, int32_t sy, int32_t gx, int32_t gy, int32_t* xs, int32_t* ys) {
    AStarGrid* grid = GridById(id);
    if (!grid || !xs || !ys || !Inside(*grid, sx, sy) || !Inside(*grid, gx, gy))
        return 0;
    Search(*grid, sx, sy, gx, gy);
    const int64_t goalCost = grid->GCost[CellIndex(*grid, gx, gy)];
    if (goalCost == 0)
        return 0;
    xs[0] = gx;
    ys[0] = gy;
    int32_t n = 1, cx = gx, cy = gy;
    while (true) {
        int32_t bestX = -1, bestY = -1;
        int64_t best = goalCost;
        for (int32_t i = cx - 1; i <= cx + 1; ++i)
            for (int32_t j = cy - 1; j <= cy + 1; ++j) {
                if (!Inside(*grid, i, j) || (i == cx && j == cy))
                    continue;
                const size_t k = CellIndex(*grid, i, j);
                if (grid->GCost[k] != 0 && grid->Costs[k] != -1 && grid->GCost[k] < best) {
                    best = grid->GCost[k];
                    bestX = i;
                    bestY = j;
                }
            }
        if (bestX < 0)
            return 0;
        xs[n] = bestX;
        ys[n] = bestY;
        ++n;
        if ((bestX == sx && bestY == sy) || n > kMaxWalkBack)
            return n;
        cx = bestX;
        cy = bestY;
    }
}
