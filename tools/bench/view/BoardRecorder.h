#pragma once

// Stands between the view and the real engine core and notes what the board is made
// of (models and their placement, billboards, the water grid, texture files), so the
// raw OpenGL side can draw the same data. It can also keep the landscapes from drawing.

#include "EngineCore.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct BoardMesh {
    std::string model;
    torvane::EngineVector position, scale{1, 1, 1}, rotation;
    int32_t texture = 0;
    bool billboard = false;
    float width = 0, height = 0;
    bool water = false;
    torvane::EngineVector corner;
    int32_t cells = 0;
};

struct BoardRecord {
    std::vector<std::shared_ptr<BoardMesh>> meshes;
    std::map<int32_t, std::string> textureFiles; // texture id -> file
    std::map<std::string, uint32_t>
        colourKeys; // file -> its colour key (0xAARRGGBB), when it has one
    bool drawLandscapes = true;
};

std::shared_ptr<torvane::engine::EngineFactory>
RecordBoard(std::shared_ptr<torvane::engine::EngineFactory> real,
            std::shared_ptr<BoardRecord> record);

} // namespace bench
