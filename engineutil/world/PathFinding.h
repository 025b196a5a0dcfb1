#pragma once

// Path finding: weighted node graphs searched with Dijkstra's algorithm (AI_) and ten square
// cost grids searched with A* over eight neighbours (AStar_) (PathFinding.cpp).
#include "device/Export.h"

#include <cstdint>
#include <vector>

// One input node of AI_AddGraph (1040 bytes).
struct AIGraphNodeRecord {
    float Position[3];
    int32_t Links[128];
    float LinkCosts[128];
    int32_t LinkCount;
};
static_assert(sizeof(AIGraphNodeRecord) == 1040);

QX_EXPORT int32_t AI_Create(int32_t id);
QX_EXPORT int32_t AI_Unload(int32_t id);
QX_EXPORT int32_t AI_UnloadAll();
QX_EXPORT int32_t AI_AddGraph(int32_t id, const AIGraphNodeRecord* nodes, int32_t count);
QX_EXPORT int32_t AI_CheckPath(int32_t id, int32_t start, int32_t goal, int32_t* ids, int32_t* count);
QX_EXPORT int32_t AStar_Init(int32_t id, int32_t size, int32_t* costs);
QX_EXPORT int32_t AStar_Load(int32_t id, const char* file);
QX_EXPORT int32_t AStar_Draw(int32_t id);
QX_EXPORT int32_t AStar_FindPath(int32_t id, int32_t startX, int32_t startY, int32_t goalX, int32_t goalY,
                                 int32_t* xs, int32_t* ys);

namespace qx {

// Frees every graph and forgets every grid's arrays (ReleaseAll).
void ReleasePathFinding();

} // namespace qx
