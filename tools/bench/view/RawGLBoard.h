#pragma once

// The board of a running game drawn in plain OpenGL from the same files and
// placements the view gave the engine core: every model, the billboards and the
// water grid, lit and textured, then read back as the core's frame is.

#include "BoardRecorder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

class RawGLBoard {
public:
    RawGLBoard(const BoardRecord& record, int width, int height);
    ~RawGLBoard();
    bool Ready() const;
    // One frame from the eye towards the target; the picture lands in pixels.
    void DrawFrame(const torvane::EngineVector& eye, const torvane::EngineVector& target,
                   std::vector<uint32_t>& pixels);
    int Triangles() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace bench
