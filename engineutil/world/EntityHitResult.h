#pragma once

#include <cstdint>

// The engine's hit record of ray tests on entities and terrains (17 fields).
struct EntityHitResult {
    float Normal[3]; // unit, world
    float Point[3];  // world
    float Distance;  // world, from the segment's start
    float BaryU, BaryV;
    int32_t FaceIndex;
    int32_t FaceValue; // terrains: the chunk index
    int32_t Hit;
    int32_t Kind; // 1 entity, 2 terrain
    int32_t Entity;
    int32_t Reserved;
    int32_t TerrainId;
    int32_t Bone;
};
static_assert(sizeof(EntityHitResult) == 68);
